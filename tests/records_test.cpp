// Parameter records: values, defaults, type checks and cut-offs of the fields
// filled from parameter blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fixtures.h"
#include "opus/opus.h"
#include "opus_writer.h"
#include "state/state.h"

namespace {

using namespace opusw;

struct mem_stream {
    opus_file* fp = nullptr;
    explicit mem_stream(const file& f) {
        const bytes data = build(f);
        opus_open_image(&fp, data.data(), data.size());
    }
    ~mem_stream() {
        opus_close(fp);
    }
    mem_stream(const mem_stream&) = delete;
    mem_stream& operator=(const mem_stream&) = delete;
};

file one_block(block b) {
    file f;
    f.blocks.push_back(std::move(b));
    return f;
}

// A record full of 0xA5 bytes, so a default that is not written shows.
template <class R> R scribbled() {
    R r;
    std::memset(&r, 0xA5, sizeof r);
    return r;
}

// The 4 bytes of a code field: the characters and zeros behind them.
std::string code(const char* field) {
    return std::string(field, 4);
}
std::string code_of(const char* text) {
    std::string s(text);
    s.resize(4, '\0');
    return s;
}

// A whole text field: the text and zeros up to its 255 bytes.
bool text_is(const char* field, const std::string& want) {
    std::string w = want;
    w.resize(text_field, '\0');
    return std::memcmp(field, w.data(), text_field) == 0;
}

TEST(records, solar_measurement_in_both_byte_orders) {
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "other byte order, swap flag set" : "machine order");
        fixture::measurement m;
        m.swapped = swapped;
        mem_stream s(fixture::solar_measurement(m));
        const int swap = swapped ? 1 : 0;

        auto aq = scribbled<aq_params>();
        ASSERT_EQ(read_AQPAR_block(s.fp, &aq, swap, nullptr), 1);
        EXPECT_EQ(code(aq.SGN), code_of("0"));
        EXPECT_EQ(code(aq.RGN), code_of("0"));
        EXPECT_EQ(aq.GSW, 1);
        EXPECT_TRUE(text_is(aq.GSG, "1"));
        EXPECT_EQ(aq.NSS, 2);
        EXPECT_EQ(aq.HFW, 15798.0);
        EXPECT_EQ(aq.LFW, 0.0);
        EXPECT_EQ(aq.RES, 0.02);

        auto ft = scribbled<ft_params>();
        ASSERT_EQ(read_FTPAR_block(s.fp, &ft, swap, nullptr), 1);
        EXPECT_EQ(code(ft.APF), code_of("BX"));
        EXPECT_EQ(ft.HFQ, 11000.0);
        EXPECT_EQ(ft.LFQ, 3800.0);
        EXPECT_EQ(code(ft.PHZ), code_of("ML"));
        EXPECT_EQ(ft.PHR, 1.0);
        EXPECT_EQ(code(ft.ZFF), code_of("2"));

        auto op = scribbled<optic_params>();
        ASSERT_EQ(read_OPPAR_block(s.fp, &op, swap, nullptr), 1);
        EXPECT_TRUE(text_is(op.APT, "1.0 mm")); // ENUM_CHAR items fill text fields
        EXPECT_TRUE(text_is(op.BMS, "CaF2"));
        EXPECT_TRUE(text_is(op.DTC, "RT-InGaAs [Internal]"));
        EXPECT_TRUE(text_is(op.OPF, "Filter 3"));
        EXPECT_EQ(code(op.PGN), code_of("3"));
        EXPECT_TRUE(text_is(op.SRC, "Sun"));
        EXPECT_EQ(code(op.VEL), "10.0"); // 4 characters, no zero
        EXPECT_EQ(code(op.HPF), code_of("0"));
        EXPECT_EQ(code(op.LPF), code_of("10"));

        auto in = scribbled<instr_params>();
        ASSERT_EQ(read_INPAR_block(s.fp, &in, swap, nullptr), 1);
        EXPECT_EQ(in.HFL, 15798.0);
        EXPECT_EQ(in.LFL, 0.0);
        EXPECT_EQ(in.ASS, 0);
        EXPECT_EQ(in.DUR, 56.4);
        EXPECT_EQ(in.RSN, 10);
        EXPECT_EQ(in.PKA, 2048);
        EXPECT_EQ(in.PKL, 114256);
        EXPECT_EQ(in.SSP, 1);
        EXPECT_TRUE(text_is(in.INS, "IFS 125HR"));
        EXPECT_EQ(in.FOC, 418.0);
        EXPECT_EQ(in.ABP, 0);
        EXPECT_EQ(in.LWN, 15798.0);
        EXPECT_EQ(code(in.RDY), code_of("1"));
        EXPECT_EQ(in.SSM, 1);
        EXPECT_EQ(in.SGP, 0);
        EXPECT_EQ(in.SGW, 0);
        EXPECT_EQ(in.DFC, 1);
        EXPECT_EQ(in.DFR, 1);
        EXPECT_EQ(in.HFF, 11000.0);
        EXPECT_EQ(in.LFF, 3800.0);
        EXPECT_EQ(in.GFW, 1);
        EXPECT_EQ(in.GBW, 0);
        EXPECT_EQ(in.PRA, 0);
        EXPECT_EQ(in.PRL, 0);
        EXPECT_EQ(in.ASG, 0);
        EXPECT_EQ(in.ARS, 0);

        auto sp = scribbled<spec_params>();
        ASSERT_EQ(read_SPPAR_block(s.fp, 1047, &sp, swap, nullptr), 1);
        EXPECT_EQ(sp.DPF, 1);
        EXPECT_EQ(sp.NPT, 16);
        EXPECT_EQ(sp.FXV, 4000.0);
        EXPECT_EQ(sp.LXV, 3985.0);
        EXPECT_EQ(sp.CSF, 1.0);
        EXPECT_EQ(sp.MXY, 0.8125);
        EXPECT_EQ(sp.MNY, 0.0125);
        EXPECT_STREQ(sp.DAT, "21/06/2010");
        EXPECT_STREQ(sp.TIM, "19:00:00");
        EXPECT_EQ(code(sp.DXU), code_of("WN"));
        EXPECT_EQ(sp.SN1, 1250.5);
        EXPECT_EQ(sp.SN2, 0.0);
        EXPECT_EQ(sp.SN3, 0.0);
        EXPECT_EQ(sp.SN4, 0.0);
        EXPECT_EQ(sp.NF1, 0.0021);
        EXPECT_EQ(sp.NF2, 0.0034);

        // The phase block's own values, by the type code the caller gives.
        ASSERT_EQ(read_SPPAR_block(s.fp, 3095, &sp, swap, nullptr), 1);
        EXPECT_EQ(sp.NPT, 512);
        EXPECT_EQ(sp.FXV, 15797.0);
    }
}

TEST(records, missing_and_mistyped_fields_take_defaults) {
    // Only four fields of the acquisition record are present.
    {
        mem_stream s(
            one_block(params(48, {real64("RES", 0.5), int32("NSS", 7), string("GSG", "gain"),
                                  enumeration("SGN", "A"), end()})));
        auto aq = scribbled<aq_params>();
        ASSERT_EQ(read_AQPAR_block(s.fp, &aq, 0, nullptr), 1);
        EXPECT_EQ(aq.RES, 0.5);
        EXPECT_EQ(aq.NSS, 7);
        EXPECT_TRUE(text_is(aq.GSG, "gain"));
        EXPECT_EQ(code(aq.SGN), code_of("A"));
        EXPECT_EQ(code(aq.RGN), code_of(""));
        EXPECT_EQ(aq.GSW, 0);
        EXPECT_EQ(aq.HFW, 0.0);
        EXPECT_EQ(aq.LFW, 0.0);
    }
    // Each of these is stored with the wrong item type and reads as the default.
    {
        mem_stream s(
            one_block(params(48, {int32("RES", 5), real64("NSS", 7.0), enumeration("GSG", "gain"),
                                  string("SGN", "A"), end()})));
        auto aq = scribbled<aq_params>();
        ASSERT_EQ(read_AQPAR_block(s.fp, &aq, 0, nullptr), 1);
        EXPECT_EQ(aq.RES, 0.0);
        EXPECT_EQ(aq.NSS, 0);
        EXPECT_TRUE(text_is(aq.GSG, ""));
        EXPECT_EQ(code(aq.SGN), code_of(""));
    }
    // A text stored as ENUM leaves the text field empty; a code stored as
    // ENUM_CHAR leaves the code field empty.
    {
        mem_stream s(one_block(params(96, {enumeration("APT", "1 mm"), enum_char("VEL", "10.0"),
                                           enum_char("SRC", "Sun"), end()})));
        auto op = scribbled<optic_params>();
        ASSERT_EQ(read_OPPAR_block(s.fp, &op, 0, nullptr), 1);
        EXPECT_TRUE(text_is(op.APT, ""));
        EXPECT_EQ(code(op.VEL), code_of(""));
        EXPECT_TRUE(text_is(op.SRC, "Sun"));
    }
}

TEST(records, code_fields_keep_at_most_four_characters) {
    struct dxu_case {
        const char* what;
        bool present;
        const char* text;
        std::string want;
    };
    const dxu_case cases[] = {
        {"no DXU item: four blanks", false, "", "    "},
        {"two characters and zeros", true, "WN", code_of("WN")},
        {"six characters keep their first four", true, "ABCDEF", "ABCD"},
        {"exactly four, no zero stored", true, "PNTS", "PNTS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<item> items = {int32("NPT", 3)};
        if (c.present) items.push_back(enumeration("DXU", c.text));
        items.push_back(real64("SN1", 2.5));
        items.push_back(end());
        mem_stream s(one_block(params(1047, items)));
        auto sp = scribbled<spec_params>();
        ASSERT_EQ(read_SPPAR_block(s.fp, 1047, &sp, 0, nullptr), 1);
        EXPECT_EQ(code(sp.DXU), c.want);
        EXPECT_EQ(sp.NPT, 3);
        EXPECT_EQ(sp.SN1, 2.5); // the field behind DXU is not overrun
    }
}

TEST(records, long_texts_are_cut_and_stay_terminated) {
    struct text_case {
        size_t length;
        size_t kept;
    };
    const text_case cases[] = {{254, 254}, {255, 254}, {300, 254}, {2000, 254}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        mem_stream s(one_block(params(32, {string("INS", text), real64("FOC", 418.0), end()})));
        auto in = scribbled<instr_params>();
        ASSERT_EQ(read_INPAR_block(s.fp, &in, 0, nullptr), 1);
        EXPECT_TRUE(text_is(in.INS, text.substr(0, c.kept)));
        EXPECT_EQ(in.INS[text_field - 1], '\0');
        EXPECT_EQ(in.FOC, 418.0);
    }
}

TEST(records, failed_reads_leave_the_record_alone) {
    // No block 96 at all.
    {
        fixture::measurement m;
        auto f = fixture::solar_measurement(m);
        fixture::drop_block(f, 96);
        mem_stream s(f);
        auto op = scribbled<optic_params>();
        const auto before = op;
        opus_failure why{};
        ASSERT_EQ(read_OPPAR_block(s.fp, &op, 0, &why), 0);
        EXPECT_EQ(std::memcmp(&op, &before, sizeof op), 0);
        EXPECT_STREQ(why.reason, "*Could not find blocktype 60");
    }
    // A block cut by the end of the file in the middle of a value.
    {
        auto f = one_block(params(64, {enumeration("APF", "BX"), real64("HFQ", 1.0), end()}));
        f.truncate = 24 + 24 + 12 + 8 + 3;
        mem_stream s(f);
        auto ft = scribbled<ft_params>();
        const auto before = ft;
        opus_failure why{};
        ASSERT_EQ(read_FTPAR_block(s.fp, &ft, 0, &why), 0);
        EXPECT_EQ(std::memcmp(&ft, &before, sizeof ft), 0);
        EXPECT_STREQ(why.reason, "*Could not read value of HFQ");
    }
}

TEST(records, every_read_overwrites_the_fields) {
    mem_stream first(
        one_block(params(32, {int32("SSM", 11), int32("SGP", 12), int32("SGW", 13),
                              int32("DFC", 14), int32("DFR", 15), real64("FOC", 418.0), end()})));
    mem_stream second(one_block(params(32, {int32("SSM", 21), end()})));
    instr_params in{};
    ASSERT_EQ(read_INPAR_block(first.fp, &in, 0, nullptr), 1);
    EXPECT_EQ(in.SSM, 11);
    EXPECT_EQ(in.SGP, 12);
    EXPECT_EQ(in.SGW, 13);
    EXPECT_EQ(in.DFC, 14);
    EXPECT_EQ(in.DFR, 15);
    EXPECT_EQ(in.FOC, 418.0);
    const auto once = in;
    ASSERT_EQ(read_INPAR_block(first.fp, &in, 0, nullptr), 1);
    EXPECT_EQ(std::memcmp(&in, &once, sizeof in), 0);
    ASSERT_EQ(read_INPAR_block(second.fp, &in, 0, nullptr), 1);
    EXPECT_EQ(in.SSM, 21);
    EXPECT_EQ(in.SGP, 0);
    EXPECT_EQ(in.DFR, 0);
    EXPECT_EQ(in.FOC, 0.0);
}

// DAT and TIM that a block lacks read as empty texts, never as the texts of the
// block read before it; the read still succeeds and its failure record says
// what was missing.
TEST(records, spectrum_texts_are_empty_when_missing) {
    mem_stream with(one_block(
        params(1047, {string("DAT", "21/06/2010"), string("TIM", "19:00:00.000 (GMT+0)"), end()})));
    spec_params sp{};
    ASSERT_EQ(read_SPPAR_block(with.fp, 1047, &sp, 0, nullptr), 1);
    EXPECT_STREQ(sp.DAT, "21/06/2010");
    EXPECT_STREQ(sp.TIM, "19:00:00");

    struct missing_case {
        const char* what;
        block b;
        const char *error, *dat, *tim;
    };
    const missing_case cases[] = {
        {"no DAT", params(1047, {int32("NPT", 4), string("TIM", "20:15:00"), end()}),
         "*Could not find DAT in block", "", ""},
        {"DAT not a text", params(1047, {enumeration("DAT", "01/07/2011"), end()}),
         "DAT not string type", "", ""},
        {"no TIM", params(1047, {string("DAT", "01/07/2011"), end()}),
         "*Could not find TIM in block", "01/07/2011", ""},
        {"TIM not a text", params(1047, {string("DAT", "01/07/2011"), int32("TIM", 5), end()}),
         "TIM not string type", "01/07/2011", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(read_SPPAR_block(with.fp, 1047, &sp, 0, nullptr), 1); // the full texts first
        mem_stream lacking(one_block(c.b));
        opus_failure why{};
        ASSERT_EQ(read_SPPAR_block(lacking.fp, 1047, &sp, 0, &why), 1);
        EXPECT_STREQ(why.reason, c.error);
        EXPECT_EQ(std::string(sp.DAT, sizeof sp.DAT),
                  std::string(c.dat).append(11 - std::strlen(c.dat), '\0'));
        EXPECT_EQ(std::string(sp.TIM, sizeof sp.TIM),
                  std::string(c.tim).append(9 - std::strlen(c.tim), '\0'));
        EXPECT_EQ(code(sp.DXU), "    ");
    }
}

} // namespace
