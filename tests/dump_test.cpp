// The -L job, run as the built tool: standard output, standard error and exit
// status compared byte for byte with the listing worked out from each file's
// layout. File layout as the writer lays it out: a 24-byte header, the directory
// at 24 with room for one entry per block plus its own, then the blocks in order,
// each padded to whole 4-byte words.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "opus_writer.h"
#include "run_quorix.h"

namespace {

using namespace opusw;

const std::string zero_word(4, '\0');
const std::string eq = std::string(57, '=') + "\n";
const std::string hy = std::string(57, '-') + "\n";

// The same file with its header and directory in the machine's order and its
// blocks in the other order: the walk needs no -s, the items need it, so no
// run lists it whole.
bytes other_order_blocks(const file& f) {
    file g = f;
    g.swapped = true;
    bytes native = build(f);
    bytes swapped = build(g);
    const size_t blocks_at = 24 + 12 * (f.blocks.size() + 1);
    std::copy(swapped.begin() + static_cast<long>(blocks_at), swapped.end(),
              native.begin() + static_cast<long>(blocks_at));
    return native;
}

// Acquisition block (entry 1, at 72, 56 bytes), a single-channel data block
// (at 128, 16 bytes) and its parameters (at 144, 68 bytes, ending the file).
file small_file() {
    file f;
    f.blocks.push_back(params(48, {enumeration("SGN", "0"), int32("NSS", 2), real64("RES", 0.02),
                                   string("GSG", "1"), end()}));
    f.blocks.push_back(data(1031, {1.0f, 2.0f, 3.0f, 4.0f}));
    f.blocks.push_back(params(1047, {int32("NPT", 4), string("DAT", "21/06/2010"),
                                     enumeration("DXU", "WN"), real64("FXV", 4000.0), end()}));
    return f;
}

const std::string dir_header_small = eq +
                                     "Block Type = 3400 hex (13312) \n"
                                     "      Directory block\n"
                                     "   Length: 12 4-byte-words\n"
                                     "   Pointer: 18 hex\n" +
                                     hy;
const std::string header_48_small = eq +
                                    "Block Type = 30 hex (48) \n"
                                    "      Acquisition parameters\n"
                                    "   Length: 14 4-byte-words\n"
                                    "   Pointer: 48 hex\n" +
                                    hy;
const std::string header_1031_small = eq +
                                      "Block Type = 407 hex (1031) \n"
                                      "      Amplitude data\n"
                                      "      Sample data\n"
                                      "      Spectrum, undefined y-units\n"
                                      "   Length: 4 4-byte-words\n"
                                      "   Pointer: 80 hex\n" +
                                      hy;
const std::string header_1047_small = eq +
                                      "Block Type = 417 hex (1047) \n"
                                      "      Amplitude data\n"
                                      "      Sample data\n"
                                      "      Data status parameters\n"
                                      "      Spectrum, undefined y-units\n"
                                      "   Length: 17 4-byte-words\n"
                                      "   Pointer: 90 hex\n" +
                                      hy;

// Items read in the file's own order. The END of block 48 is an INT32 and shows
// the 4 bytes behind its header: the float 1.0 (0x3F800000) that starts the data
// block. The last END ends the file: its value cannot be read and shows as 0.
const std::string small_out = zero_word + dir_header_small + header_48_small +
                              "     SGN(ENUM): 0\n"
                              "     NSS(INT32): 2\n"
                              "     RES(REAL64): 0.020000\n"
                              "     GSG(STRING): 1\n"
                              "     END(INT32): 1065353216\n" +
                              header_1031_small + header_1047_small +
                              "     NPT(INT32): 4\n"
                              "     DAT(STRING): 21/06/2010\n"
                              "     DXU(ENUM): WN\n"
                              "     FXV(REAL64): 4000.000000\n"
                              "     END(INT32): 0\n"
                              "&&&&\n";
const std::string small_err = "number of blocks : 4\n";

// Items read in the wrong order: SGN's type 3 reads as 0x0300 = 768, an unknown
// type whose length 1 reads as 256, so the count (56 - 520) is used up after it
// and its name stays unfinished. NPT's type 0 reads as 0, its value 4 as
// 0x04000000, and its length 2 as 512 ends the count.
const std::string wrong_order_out = zero_word + dir_header_small + header_48_small + "     SGN" +
                                    header_1031_small + header_1047_small +
                                    "     NPT(INT32): 67108864\n"
                                    "&&&&\n";
const std::string wrong_order_err = "number of blocks : 4\n"
                                    "Unexpected item type 768 ignored\n"
                                    "in blocktype 30 HEX at i=56\n";

struct order_case {
    const char* what;
    bytes content;
    bool swap_flag;
    std::string out, err;
    int status;
};

TEST(listParams, byte_orders_with_and_without_swap) {
    file f = small_file();
    file be = f;
    be.swapped = true;
    // The directory is read in the order -s gives: read in the other one, the
    // directory offset 24 reads as 0x18000000, so there is no directory; the
    // file's first word and directory read in the right order, so a second line
    // says so.
    const std::string no_dir =
        "*Could not get OPUS Dir block in a.0\n"
        "*a.0 is an OPUS file of the other byte order (the option -s swaps)\n";
    // With -s the hint says to leave the option out.
    const std::string no_dir_s =
        "*Could not get OPUS Dir block in a.0\n"
        "*a.0 is an OPUS file of this machine's byte order (leave out the option -s)\n";
    const order_case cases[] = {
        {"machine order", build(f), false, small_out, small_err, 0},
        {"machine order read with -s", build(f), true, "", no_dir_s, 2},
        {"items in the other order read with -s", other_order_blocks(f), true, "", no_dir_s, 2},
        {"items in the other order read without -s", other_order_blocks(f), false, wrong_order_out,
         wrong_order_err, 0},
        {"whole file in the other order", build(be), false, "", no_dir, 2},
        {"whole file in the other order read with -s", build(be), true, small_out, small_err, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        ASSERT_TRUE(write_file(dir.file("a.0"), c.content));
        std::vector<std::string> args;
        if (c.swap_flag) args.push_back("-s");
        args.push_back("-L");
        args.push_back("a.0");
        const auto r = qtest::run_quorix(args, dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// The realistic solar measurement. Blocks: 48 at 120 (110 bytes + 2 padding),
// 64 at 232 (90 + 2), 96 at 324 (144), 32 at 468 (352), 1031 at 820 (64),
// 1047 at 884 (270 + 2), 3095 at 1156 (270 + 2, ending the file at 1428).
// The INT32 ENDs show the 4 bytes behind their headers: two padding zeros and
// "AP" (0x50410000) after 48 and 64, "HFL\0" (0x004C4648) after 96, the float
// 1.0 after 32, two zeros and "DP" (0x50440000) after 1047; after 3095 only the
// two padding bytes are left, so that value cannot be read and shows as 0.
TEST(listParams, solar_measurement) {
    const std::string spectrum_items_head = "     DPF(INT32): 1\n";
    const std::string spectrum_items_tail = "     CSF(REAL64): 1.000000\n"
                                            "     MXY(REAL64): 0.812500\n"
                                            "     MNY(REAL64): 0.012500\n"
                                            "     DAT(STRING): 21/06/2010\n"
                                            "     TIM(STRING): 19:00:00.000 (GMT+0)\n"
                                            "     DXU(ENUM): WN\n"
                                            "     SN1(REAL64): 1250.500000\n"
                                            "     SN2(REAL64): 0.000000\n"
                                            "     SN3(REAL64): 0.000000\n"
                                            "     SN4(REAL64): 0.000000\n"
                                            "     NF1(REAL64): 0.002100\n"
                                            "     NF2(REAL64): 0.003400\n";
    const std::string want = zero_word + eq +
                             "Block Type = 3400 hex (13312) \n"
                             "      Directory block\n"
                             "   Length: 24 4-byte-words\n"
                             "   Pointer: 18 hex\n" +
                             hy + eq +
                             "Block Type = 30 hex (48) \n"
                             "      Acquisition parameters\n"
                             "   Length: 28 4-byte-words\n"
                             "   Pointer: 78 hex\n" +
                             hy +
                             "     SGN(ENUM): 0\n"
                             "     RGN(ENUM): 0\n"
                             "     GSW(INT32): 1\n"
                             "     GSG(STRING): 1\n"
                             "     NSS(INT32): 2\n"
                             "     HFW(REAL64): 15798.000000\n"
                             "     LFW(REAL64): 0.000000\n"
                             "     RES(REAL64): 0.020000\n"
                             "     END(INT32): 1346437120\n" +
                             eq +
                             "Block Type = 40 hex (64) \n"
                             "      FT-parameters\n"
                             "   Length: 23 4-byte-words\n"
                             "   Pointer: E8 hex\n" +
                             hy +
                             "     APF(ENUM): BX\n"
                             "     HFQ(REAL64): 11000.000000\n"
                             "     LFQ(REAL64): 3800.000000\n"
                             "     PHZ(ENUM): ML\n"
                             "     PHR(REAL64): 1.000000\n"
                             "     ZFF(ENUM): 2\n"
                             "     END(INT32): 1346437120\n" +
                             eq +
                             "Block Type = 60 hex (96) \n"
                             "      Optic parameters\n"
                             "   Length: 36 4-byte-words\n"
                             "   Pointer: 144 hex\n" +
                             hy +
                             "     APT(ENUM_CHAR): 1.0 mm\n"
                             "     BMS(ENUM_CHAR): CaF2\n"
                             "     DTC(ENUM_CHAR): RT-InGaAs [Internal]\n"
                             "     OPF(ENUM_CHAR): Filter 3\n"
                             "     PGN(ENUM): 3\n"
                             "     SRC(ENUM_CHAR): Sun\n"
                             "     VEL(ENUM): 10.0\n"
                             "     HPF(ENUM): 0\n"
                             "     LPF(ENUM): 10\n"
                             "     END(INT32): 4998728\n" +
                             eq +
                             "Block Type = 20 hex (32) \n"
                             "      Instrument status parameters\n"
                             "   Length: 88 4-byte-words\n"
                             "   Pointer: 1D4 hex\n" +
                             hy +
                             "     HFL(REAL64): 15798.000000\n"
                             "     LFL(REAL64): 0.000000\n"
                             "     ASS(INT32): 0\n"
                             "     DUR(REAL64): 56.400000\n"
                             "     RSN(INT32): 10\n"
                             "     PKA(INT32): 2048\n"
                             "     PKL(INT32): 114256\n"
                             "     SSP(INT32): 1\n"
                             "     INS(STRING): IFS 125HR\n"
                             "     FOC(REAL64): 418.000000\n"
                             "     ABP(INT32): 0\n"
                             "     LWN(REAL64): 15798.000000\n"
                             "     RDY(ENUM): 1\n"
                             "     SSM(INT32): 1\n"
                             "     SGP(INT32): 0\n"
                             "     SGW(INT32): 0\n"
                             "     DFC(INT32): 1\n"
                             "     DFR(INT32): 1\n"
                             "     HFF(REAL64): 11000.000000\n"
                             "     LFF(REAL64): 3800.000000\n"
                             "     GFW(INT32): 1\n"
                             "     GBW(INT32): 0\n"
                             "     PRA(INT32): 0\n"
                             "     PRL(INT32): 0\n"
                             "     ASG(INT32): 0\n"
                             "     ARS(INT32): 0\n"
                             "     END(INT32): 1065353216\n" +
                             eq +
                             "Block Type = 407 hex (1031) \n"
                             "      Amplitude data\n"
                             "      Sample data\n"
                             "      Spectrum, undefined y-units\n"
                             "   Length: 16 4-byte-words\n"
                             "   Pointer: 334 hex\n" +
                             hy + eq +
                             "Block Type = 417 hex (1047) \n"
                             "      Amplitude data\n"
                             "      Sample data\n"
                             "      Data status parameters\n"
                             "      Spectrum, undefined y-units\n"
                             "   Length: 68 4-byte-words\n"
                             "   Pointer: 374 hex\n" +
                             hy + spectrum_items_head +
                             "     NPT(INT32): 16\n"
                             "     FXV(REAL64): 4000.000000\n"
                             "     LXV(REAL64): 3985.000000\n" +
                             spectrum_items_tail + "     END(INT32): 1346633728\n" + eq +
                             "Block Type = C17 hex (3095) \n"
                             "      Amplitude data\n"
                             "      Sample data\n"
                             "      Data status parameters\n"
                             "      Phase spectrum\n"
                             "   Length: 68 4-byte-words\n"
                             "   Pointer: 484 hex\n" +
                             hy + spectrum_items_head +
                             "     NPT(INT32): 512\n"
                             "     FXV(REAL64): 15797.000000\n"
                             "     LXV(REAL64): 0.000000\n" +
                             spectrum_items_tail + "     END(INT32): 0\n" + "&&&&\n";

    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("s.0"), fixture::solar_measurement()));
    fixture::measurement m;
    m.swapped = true;
    ASSERT_TRUE(fixture::write(dir.file("be.0"), fixture::solar_measurement(m)));
    const auto r = qtest::run_quorix({"-L", "s.0"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, "number of blocks : 8\n");
    // The same measurement in the other byte order lists as its twin with -s
    // (but for the INT32 ENDs, whose padding bytes read in the other order);
    // without it the walk cannot read its directory, and the reason is followed
    // by the hint.
    const auto b = qtest::run_quorix({"-sL", "be.0"}, dir.path);
    EXPECT_EQ(b.status, 0);
    const auto without_ends = [](std::string text) {
        for (size_t at = text.find("END(INT32): "); at != std::string::npos;
             at = text.find("END(INT32): ", at + 1))
            text.erase(at, text.find('\n', at) - at);
        return text;
    };
    EXPECT_EQ(without_ends(b.out), without_ends(want));
    EXPECT_EQ(b.err, "number of blocks : 8\n");
    const auto w = qtest::run_quorix({"-L", "be.0"}, dir.path);
    EXPECT_EQ(w.status, 2);
    EXPECT_EQ(w.out, "");
    EXPECT_EQ(w.err, "*Could not get OPUS Dir block in be.0\n"
                     "*be.0 is an OPUS file of the other byte order (the option -s swaps)\n");
}

// Blocks that stop early or oddly, one after the other in one file. Offsets:
// 160 at 120 (62 bytes + 2), 64 at 184, 48 at 212, 32 at 248, 96 at 272,
// 1047 at 300, 2071 at 320 (28 bytes, ending the file at 348).
file edge_file() {
    file f;
    // Unknown type 7 of length 0: nothing read, its name left unfinished. Type
    // 11822 prints "(END)". The item named END ends the block; AFT behind it is
    // never read, although the count would allow it.
    f.blocks.push_back(
        params(160, {raw("UNK", 7, 0), enum_char("ABC", "CaF2"), raw("DOT", 11822, 0),
                     real64("RES", 1.0 / 3.0), raw("END", 11822, 0), raw("AFT", 7, 0)}));
    // No END: the count (28 bytes) ends the block.
    f.blocks.push_back(params(64, {enumeration("APF", "BX"), real64("PHR", -1.5)}));
    // The directory says 4 words: RES fills them, NSS and END are past the count.
    block past = params(48, {real64("RES", 2.0), int32("NSS", 5), end()});
    past.length_words = 4;
    f.blocks.push_back(past);
    // Zero-length unknown items: 8 bytes each, the count ends after the third.
    f.blocks.push_back(params(32, {raw("A1", 7, 0), raw("A2", 7, 0), raw("A3", 7, 0)}));
    // A STRING of length 0xFFFE (-2 words) cannot be read: shown empty, block
    // stops, and its reason follows the block on standard error.
    f.blocks.push_back(params(96, {raw("APT", 2, 0xFFFE), enum_char("SRC", "Sun"), end()}));
    // 0x7FFFFFFF words: the byte count wraps to -4, so no item is read.
    block huge = params(1047, {int32("NPT", 1), end()});
    huge.length_words = 0x7FFFFFFF;
    f.blocks.push_back(huge);
    // A negative length would take the walk back: the first NEG's value cannot
    // be read and the block stops there, after its note (the VEL behind it, an
    // ENUM of 32767 words, would run off the end of the file).
    // Two blocks stopped, so the file's result is 3.
    f.blocks.push_back(params(2071, {raw("NEG", 7, 0xFFFC), raw("NEG", 7, 0x8000),
                                     raw("VEL", 3, 32767, {'1', '0', '.', '0'})}));
    return f;
}

const std::string edge_out = zero_word + eq +
                             "Block Type = 3400 hex (13312) \n"
                             "      Directory block\n"
                             "   Length: 24 4-byte-words\n"
                             "   Pointer: 18 hex\n" +
                             hy + eq +
                             "Block Type = A0 hex (160) \n"
                             "      Sample origin parameters\n"
                             "   Length: 16 4-byte-words\n"
                             "   Pointer: 78 hex\n" +
                             hy +
                             "     UNK     ABC(ENUM_CHAR): CaF2\n"
                             "     DOT(END)\n"
                             "     RES(REAL64): 0.333333\n"
                             "     END(END)\n" +
                             eq +
                             "Block Type = 40 hex (64) \n"
                             "      FT-parameters\n"
                             "   Length: 7 4-byte-words\n"
                             "   Pointer: B8 hex\n" +
                             hy +
                             "     APF(ENUM): BX\n"
                             "     PHR(REAL64): -1.500000\n" +
                             eq +
                             "Block Type = 30 hex (48) \n"
                             "      Acquisition parameters\n"
                             "   Length: 4 4-byte-words\n"
                             "   Pointer: D4 hex\n" +
                             hy + "     RES(REAL64): 2.000000\n" + eq +
                             "Block Type = 20 hex (32) \n"
                             "      Instrument status parameters\n"
                             "   Length: 6 4-byte-words\n"
                             "   Pointer: F8 hex\n" +
                             hy + "     A1     A2     A3" + eq +
                             "Block Type = 60 hex (96) \n"
                             "      Optic parameters\n"
                             "   Length: 7 4-byte-words\n"
                             "   Pointer: 110 hex\n" +
                             hy + "     APT(STRING): \n" + eq +
                             "Block Type = 417 hex (1047) \n"
                             "      Amplitude data\n"
                             "      Sample data\n"
                             "      Data status parameters\n"
                             "      Spectrum, undefined y-units\n"
                             "   Length: -1 4-byte-words\n"
                             "   Pointer: 12C hex\n" +
                             hy + eq +
                             "Block Type = 817 hex (2071) \n"
                             "      Amplitude data\n"
                             "      Sample data\n"
                             "      Data status parameters\n"
                             "      Interferogram\n"
                             "   Length: 7 4-byte-words\n"
                             "   Pointer: 140 hex\n" +
                             hy + "     NEG" + "&&&&\n";
const std::string edge_err = "number of blocks : 8\n"
                             "Unexpected item type 7 ignored\n"
                             "in blocktype a0 HEX at i=64\n"
                             "Unexpected item type 7 ignored\n"
                             "in blocktype 20 HEX at i=24\n"
                             "Unexpected item type 7 ignored\n"
                             "in blocktype 20 HEX at i=16\n"
                             "Unexpected item type 7 ignored\n"
                             "in blocktype 20 HEX at i=8\n"
                             "*Could not read value of APT\n"
                             "Unexpected item type 7 ignored\n"
                             "in blocktype 817 HEX at i=28\n"
                             "*Could not read value of NEG\n" +
                             // the block whose length is 2^31 - 1 words
                             qtest::past_end_line(7, 1047, "e.0", 300, 8589934588, 348);

TEST(listParams, blocks_that_stop_early_or_oddly) {
    qtest::temp_dir dir;
    ASSERT_TRUE(write_file(dir.file("e.0"), build(edge_file())));
    const auto r = qtest::run_quorix({"-L", "e.0"}, dir.path);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, edge_out);
    EXPECT_EQ(r.err, edge_err);
}

// Files cut short. The cut file: acquisition block at 60 (36 bytes), FT block at
// 96. A block that stops on the cut keeps its lines; the reader's message
// follows it on standard error as one line, the next blocks are still dumped,
// and the file's result is 3.
struct cut_case {
    const char* what;
    file f;
    std::string out, err;
    int status;
};

const std::string cut_dir_header = eq +
                                   "Block Type = 3400 hex (13312) \n"
                                   "      Directory block\n"
                                   "   Length: 9 4-byte-words\n"
                                   "   Pointer: 18 hex\n" +
                                   hy;
const std::string cut_header_48 = eq +
                                  "Block Type = 30 hex (48) \n"
                                  "      Acquisition parameters\n"
                                  "   Length: 9 4-byte-words\n"
                                  "   Pointer: 3C hex\n" +
                                  hy;
const std::string cut_header_64 = eq +
                                  "Block Type = 40 hex (64) \n"
                                  "      FT-parameters\n"
                                  "   Length: 5 4-byte-words\n"
                                  "   Pointer: 60 hex\n" +
                                  hy;

// After the listing, each entry whose block ends past the end of the file.
std::string past(int number, int type, long long offset, long long bytes, long long size) {
    return qtest::past_end_line(number, type, "c.0", offset, bytes, size);
}

std::vector<cut_case> cut_cases() {
    std::vector<cut_case> v;
    file two;
    two.blocks.push_back(params(48, {real64("RES", 1.0), int32("NSS", 7), end()}));
    two.blocks.push_back(params(64, {enumeration("APF", "BX"), end()}));
    {
        file f = two;
        f.truncate = 86; // inside NSS's value
        v.push_back({"cut in a value", f,
                     zero_word + cut_dir_header + cut_header_48 +
                         "     RES(REAL64): 1.000000\n"
                         "     NSS(INT32): 0\n" +
                         cut_header_64 + "&&&&\n",
                     "number of blocks : 3\n"
                     "*Could not read value of NSS\n"
                     "*Could not read item in block 40\n" +
                         past(2, 48, 60, 36, 86) + past(3, 64, 96, 20, 86),
                     3});
    }
    {
        file f = two;
        f.truncate = 78; // inside NSS's header
        v.push_back({"cut in an item header", f,
                     zero_word + cut_dir_header + cut_header_48 + "     RES(REAL64): 1.000000\n" +
                         cut_header_64 + "&&&&\n",
                     "number of blocks : 3\n"
                     "*Could not read item in block 30\n"
                     "*Could not read item in block 40\n" +
                         past(2, 48, 60, 36, 78) + past(3, 64, 96, 20, 78),
                     3});
    }
    {
        // The first block's offset past the end, the second whole: only the
        // first says so.
        file f = two;
        f.blocks[0].offset = 200;
        v.push_back({"first block past the end, second whole", f,
                     zero_word + cut_dir_header + eq +
                         "Block Type = 30 hex (48) \n"
                         "      Acquisition parameters\n"
                         "   Length: 9 4-byte-words\n"
                         "   Pointer: C8 hex\n" +
                         hy + cut_header_64 +
                         "     APF(ENUM): BX\n"
                         "     END(INT32): 0\n"
                         "&&&&\n",
                     "number of blocks : 3\n"
                     "*Could not read item in block 30\n" +
                         past(2, 48, 200, 36, 116),
                     3});
    }
    {
        // Only the directory's own entry is left: the first block cannot be read.
        // The listing closes as usual and names the cut.
        file f;
        f.blocks.push_back(params(48, {real64("RES", 1.0), end()}));
        f.truncate = 36;
        v.push_back(
            {"first block of the directory cut", f,
             zero_word + eq +
                 "Block Type = 3400 hex (13312) \n"
                 "      Directory block\n"
                 "   Length: 6 4-byte-words\n"
                 "   Pointer: 18 hex\n" +
                 hy + "&&&&\n",
             past(1, 13312, 24, 24, 36) + "*OPUS directory of c.0 cut short: 1 of 2 entries\n", 2});
    }
    {
        // Entries 0 and 1 whole, entry 2 cut, and with it every block: block 48
        // stops at its first item (3), but the cut directory decides the result.
        file f = two;
        f.truncate = 24 + 24 + 4;
        v.push_back({"directory cut after entry 1", f,
                     zero_word + cut_dir_header + cut_header_48 + "&&&&\n",
                     "number of blocks : 3\n"
                     "*Could not read item in block 30\n" +
                         past(1, 13312, 24, 36, 52) + past(2, 48, 60, 36, 52) +
                         "*OPUS directory of c.0 cut short: 2 of 3 entries\n",
                     2});
    }
    {
        file f;
        f.blocks.push_back(params(48, {real64("RES", 1.0), end()}));
        f.truncate = 30;
        v.push_back({"directory entry cut", f, "", "*Could not get OPUS Dir block in c.0\n", 2});
    }
    return v;
}

TEST(listParams, files_cut_short) {
    for (const auto& c : cut_cases()) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        ASSERT_TRUE(write_file(dir.file("c.0"), build(c.f)));
        const auto r = qtest::run_quorix({"-L", "c.0"}, dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(listParams, several_files_in_one_run) {
    qtest::temp_dir dir;
    ASSERT_TRUE(write_file(dir.file("a.0"), build(small_file())));
    ASSERT_TRUE(write_file(dir.file("e.0"), build(edge_file())));
    const std::string missing = "Cannot open nofile.0 opus file \n"
                                "fopen call: No such file or directory\n";
    // One frame per file that opens; the missing file gives no zero word.
    const auto r = qtest::run_quorix({"-L", "a.0", "nofile.0", "e.0", "a.0"}, dir.path);
    EXPECT_EQ(r.status, 3); // e.0 has an unreadable block: the last failure, not hidden by a.0
    EXPECT_EQ(r.out, small_out + edge_out + small_out);
    EXPECT_EQ(r.err, small_err + missing + edge_err + small_err);
    // And so when the failing file is the last one.
    const auto last = qtest::run_quorix({"-L", "a.0", "nofile.0"}, dir.path);
    EXPECT_EQ(last.status, 1);
    EXPECT_EQ(last.out, small_out);
    EXPECT_EQ(last.err, small_err + missing);
    const auto stopped = qtest::run_quorix({"-L", "nofile.0", "a.0", "e.0"}, dir.path);
    EXPECT_EQ(stopped.status, 3);
    EXPECT_EQ(stopped.out, small_out + edge_out);
    EXPECT_EQ(stopped.err, missing + small_err + edge_err);
}

// Files that hold no OPUS directory print nothing on standard output, not even
// the result word, and say so in one line; their result is 2.
TEST(listParams, files_without_a_directory) {
    qtest::temp_dir dir;
    const auto names = fixture::write_files_without_directory(dir.path);
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        for (const char* flag : {"-L", "-sL"}) {
            const auto r = qtest::run_quorix({flag, name}, dir.path);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "*Could not get OPUS Dir block in " + name + "\n");
        }
    }
    // The listing goes on with the next file; the last one's result stands.
    ASSERT_TRUE(write_file(dir.file("a.0"), build(small_file())));
    const auto r = qtest::run_quorix({"-L", "notes.txt", "a.0", "empty.0"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, small_out);
    EXPECT_EQ(r.err, "*Could not get OPUS Dir block in notes.txt\n" + small_err +
                         "*Could not get OPUS Dir block in empty.0\n");
}

// Items that carry no value (type 11822, unknown and negative types) read
// nothing, so they are no failure even in the last bytes of their block; the
// name alone decides whether the walk ends. Each block of 5 words holds RES (16
// bytes), then the item's header with 4 bytes of the count left.
struct valueless_case {
    const char* what;
    item last;
    std::string line, err; // after RES; standard error
};

TEST(listParams, items_without_a_value_at_the_end_of_a_block) {
    const valueless_case cases[] = {
        {"type -1", raw("ZZZ", 0xFFFF, 0), "     ZZZ",
         "Unexpected item type -1 ignored\nin blocktype 30 HEX at i=4\n"},
        {"type 7", raw("ZZZ", 7, 0), "     ZZZ",
         "Unexpected item type 7 ignored\nin blocktype 30 HEX at i=4\n"},
        {"type 11822", raw("ZZZ", 11822, 0), "     ZZZ(END)\n", ""},
        {"END of type -1", raw("END", 0xFFFF, 0), "     END",
         "Unexpected item type -1 ignored\nin blocktype 30 HEX at i=4\n"},
        {"END of type 11822", raw("END", 11822, 0), "     END(END)\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        file f;
        block b = params(48, {real64("RES", 2.0), c.last, real64("AFT", 3.0)});
        b.length_words = 5;
        f.blocks.push_back(b);
        f.blocks.push_back(params(64, {enumeration("APF", "BX")}));
        qtest::temp_dir dir;
        ASSERT_TRUE(write_file(dir.file("v.0"), build(f)));
        const auto r = qtest::run_quorix({"-L", "v.0"}, dir.path);
        // Blocks: 48 at 60 (40 bytes written, 20 in the directory), 64 at 100.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, zero_word + cut_dir_header + eq +
                             "Block Type = 30 hex (48) \n"
                             "      Acquisition parameters\n"
                             "   Length: 5 4-byte-words\n"
                             "   Pointer: 3C hex\n" +
                             hy + "     RES(REAL64): 2.000000\n" + c.line + eq +
                             "Block Type = 40 hex (64) \n"
                             "      FT-parameters\n"
                             "   Length: 3 4-byte-words\n"
                             "   Pointer: 64 hex\n" +
                             hy + "     APF(ENUM): BX\n" + "&&&&\n");
        EXPECT_EQ(r.err, "number of blocks : 3\n" + c.err);
    }
}

// A block whose type names a parameter group holds items whatever its channel:
// the reference blocks 40, 56, 72 and 104 of lab files. The directory kind,
// macros and logs come after the group in the code and still mark data. Blocks
// of 5 words (NSS, END) at 120, 140, ... 240; each END shows the next block's
// first 4 bytes, "NSS\0", as 5460814, the last one nothing (0).
TEST(listParams, blocks_with_a_parameter_group_are_parameter_lists) {
    struct group_case {
        int32_t type;
        const char* head; // "Block Type" line and the descriptions
        bool items;
    };
    const group_case cases[] = {
        {40,
         "Block Type = 28 hex (40) \n      Reference data\n      Instrument status parameters\n",
         true},
        {56, "Block Type = 38 hex (56) \n      Reference data\n      Acquisition parameters\n",
         true},
        {72, "Block Type = 48 hex (72) \n      Reference data\n      FT-parameters\n", true},
        {104, "Block Type = 68 hex (104) \n      Reference data\n      Optic parameters\n", true},
        {13344,
         "Block Type = 3420 hex (13344) \n      Instrument status parameters\n"
         "      Directory block\n",
         false},
        {0x200020,
         "Block Type = 200020 hex (2097184) \n      Instrument status parameters\n      macro\n",
         false},
        {0x280030,
         "Block Type = 280030 hex (2621488) \n      Acquisition parameters\n"
         "      log of all actions which change data\n",
         false},
    };
    file f;
    for (const auto& c : cases)
        f.blocks.push_back(params(c.type, {int32("NSS", 2), end()}));
    std::string want = zero_word + eq +
                       "Block Type = 3400 hex (13312) \n"
                       "      Directory block\n"
                       "   Length: 24 4-byte-words\n"
                       "   Pointer: 18 hex\n" +
                       hy;
    const char* pointers[] = {"78", "8C", "A0", "B4", "C8", "DC", "F0"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        want += eq + cases[i].head + "   Length: 5 4-byte-words\n   Pointer: " + pointers[i] +
                " hex\n" + hy;
        if (cases[i].items) want += "     NSS(INT32): 2\n     END(INT32): 5460814\n";
    }
    want += "&&&&\n";
    qtest::temp_dir dir;
    ASSERT_TRUE(write_file(dir.file("g.0"), build(f)));
    const auto r = qtest::run_quorix({"-L", "g.0"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, "number of blocks : 8\n");
}

// A listing that cannot reach standard output never ends as a success.
TEST(listParams, lost_output_fails_the_run) {
    qtest::temp_dir dir;
    ASSERT_TRUE(write_file(dir.file("a.0"), build(small_file())));
    const auto r = qtest::run_quorix({"-L", "a.0"}, dir.path, "/dev/full");
    EXPECT_EQ(r.status, 1);
}

// The lab sample's reference parameter blocks are dumped item by item: each
// header is followed by the block's first item.
TEST(listParams, real_sample_reference_blocks) {
    const std::string samples = qtest::samples_dir();
    if (samples.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    qtest::temp_dir dir;
    const auto r = qtest::run_quorix({"-L", samples + "/brukeropus/file.0"}, dir.path);
    EXPECT_EQ(r.status, 0);
    const std::string heads[] = {
        "Block Type = 28 hex (40) \n      Reference data\n      Instrument status parameters\n"
        "   Length: 156 4-byte-words\n   Pointer: 27598 hex\n" +
            hy + "     HFL(REAL64): 15795.820598\n",
        "Block Type = 68 hex (104) \n      Reference data\n      Optic parameters\n"
        "   Length: 72 4-byte-words\n   Pointer: 27808 hex\n" +
            hy + "     ACC(STRING): TRANS *010A984F\n",
        "Block Type = 38 hex (56) \n      Reference data\n      Acquisition parameters\n"
        "   Length: 62 4-byte-words\n   Pointer: 27928 hex\n" +
            hy + "     ADT(INT32): 0\n",
        "Block Type = 48 hex (72) \n      Reference data\n      FT-parameters\n"
        "   Length: 30 4-byte-words\n   Pointer: 27A20 hex\n" +
            hy + "     APF(ENUM): B3\n",
    };
    for (const auto& h : heads)
        EXPECT_NE(r.out.find(h), std::string::npos) << h;
}

// Every real sample file lists to its end, whatever it holds, and a few of its
// items show as the file's own values.
TEST(listParams, real_sample_files) {
    const std::string samples = qtest::samples_dir();
    if (samples.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    struct known {
        const char* file;
        const char* blocks;
        std::vector<const char*> lines;
    };
    const known checks[] = {
        {"brukeropus/file.0",
         "number of blocks : 23\n",
         {"     RES(REAL64): 4.000000\n", "     INS(STRING): VERTEX 80V\n",
          "     APT(ENUM_CHAR): 1 mm\n", "     VEL(ENUM): 10.0\n",
          "     TIM(STRING): 13:34:44.641 (GMT-4)\n", "     NPT(INT32): 4927\n"}},
        {"tccon-ggg/b211145.0",
         "number of blocks : 3\n",
         {"     INS(STRING): IFS 125\n", "     FOC(REAL64): 418.000000\n",
          "     APT(ENUM_CHAR): 1 mm\n", "     VEL(ENUM): 10.0\n"}},
        {"tccon-ggg/oc20110208lfddaa.001",
         "number of blocks : 8\n",
         {"     VEL(ENUM): 7.5 kHz\n", "     APT(ENUM_CHAR): 1.0 mm\n"}},
        {"tum-esm-utils/md20220409s0e00a.0200", "number of blocks : 1\n", {}},
    };
    for (const auto& k : checks) {
        SCOPED_TRACE(k.file);
        qtest::temp_dir dir;
        const auto r = qtest::run_quorix({"-L", samples + "/" + k.file}, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err.substr(0, std::strlen(k.blocks)), k.blocks);
        for (const char* line : k.lines)
            EXPECT_NE(r.out.find(line), std::string::npos) << line;
    }
    for (const auto& sub : qtest::list_dir(samples)) {
        const std::string folder = samples + "/" + sub;
        for (const auto& name : qtest::list_dir(folder)) {
            if (name.ends_with(".md") || name.ends_with(".json")) continue;
            SCOPED_TRACE(sub + "/" + name);
            qtest::temp_dir dir;
            const std::string path = folder + "/" + name;
            const bool little = std::endian::native == std::endian::little;
            const auto r = qtest::run_quorix({little ? "-L" : "-sL", path}, dir.path);
            EXPECT_EQ(r.status, 0);
            ASSERT_GE(r.out.size(), 4u);
            EXPECT_EQ(r.out.substr(0, 4), zero_word);
            EXPECT_TRUE(r.out.ends_with("&&&&\n"));
            // Every sample is written little-endian: read in the other order
            // there is no directory, and the hint says which order the file has.
            const auto swapped = qtest::run_quorix({little ? "-sL" : "-L", path}, dir.path);
            EXPECT_EQ(swapped.status, 2);
            EXPECT_EQ(swapped.out, "");
            const std::string hint =
                little ? " is an OPUS file of this machine's byte order (leave out the option -s)\n"
                       : " is an OPUS file of the other byte order (the option -s swaps)\n";
            EXPECT_EQ(swapped.err,
                      "*Could not get OPUS Dir block in " + path + "\n*" + path + hint);
        }
    }
}

} // namespace
