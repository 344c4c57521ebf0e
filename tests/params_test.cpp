// Parameter items and lists: header and value readers, the walk of a block into a
// list, lookups, release, and the date and time texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

#include "fixtures.h"
#include "opus/opus.h"
#include "opus_writer.h"
#include "run_quorix.h"
#include "state/state.h"

namespace {

using opusw::bytes;

// A reader over bytes, as opus_init makes of a small file, its notes on
// standard error.
struct mem_stream {
    opus_file* fp = nullptr;
    explicit mem_stream(const bytes& b) {
        if (opus_open_image(&fp, b.data(), b.size())) fp->notes = stderr;
    }
    ~mem_stream() {
        opus_close(fp);
    }
    mem_stream(const mem_stream&) = delete;
    mem_stream& operator=(const mem_stream&) = delete;
};

opusw::file one_block(opusw::block b, bool swapped = false) {
    opusw::file f;
    f.swapped = swapped;
    f.blocks.push_back(std::move(b));
    return f;
}

// The names and types of a list, as "NAME:type" words, for compact comparison.
std::string shape(const param_item* list) {
    std::string s;
    for (const param_item* p = list; p != nullptr; p = p->next) {
        if (!s.empty()) s += ' ';
        s += std::string(p->name, strnlen(p->name, 4)) + ":" + std::to_string(p->type);
    }
    return s;
}

TEST(read_next_item, name_type_and_length) {
    struct header_case {
        const char* what;
        bytes in;
        int swap;
        int ok;
        const char* name;
        int32_t type, length;
    };
    const header_case cases[] = {
        {"three letters", {'R', 'E', 'S', 0, 1, 0, 4, 0}, 0, 1, "RES", 1, 4},
        {"four letters, no zero", {'A', 'B', 'C', 'D', 2, 0, 3, 0}, 0, 1, "ABCD", 2, 3},
        {"name ends at its first zero", {'A', 'B', 0, 'Z', 0, 0, 2, 0}, 0, 1, "AB", 0, 2},
        {"negative length", {'X', 0, 0, 0, 0x2E, 0x2E, 0xFF, 0xFF}, 0, 1, "X", 11822, -1},
        {"length 32768 words", {'X', 0, 0, 0, 2, 0, 0x00, 0x80}, 0, 1, "X", 2, -32768},
        {"swap reverses type and length, not the name",
         {'R', 'E', 'S', 0, 0, 1, 0, 4},
         1,
         1,
         "RES",
         1,
         4},
        {"swap on a machine-order header", {'R', 'E', 'S', 0, 1, 0, 4, 0}, 1, 1, "RES", 256, 1024},
        {"header cut in its length", {'R', 'E', 'S', 0, 1, 0, 4}, 0, 0, "", 0, 0},
        {"header cut in its name", {'R', 'E'}, 0, 0, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mem_stream s(c.in);
        char name[5] = {'?', '?', '?', '?', '?'};
        int32_t type = -7, length = -7;
        ASSERT_EQ(read_next_item(s.fp, name, &type, &length, c.swap), c.ok);
        if (!c.ok) {
            EXPECT_EQ(type, -7);
            EXPECT_EQ(length, -7);
            continue;
        }
        EXPECT_EQ(std::memcmp(name, c.name, std::strlen(c.name) + 1), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(length, c.length);
    }
}

TEST(read_first_item, seeks_to_the_offset_first) {
    mem_stream s({0, 0, 0, 0, 'N', 'S', 'S', 0, 0, 0, 2, 0, 7, 0, 0, 0});
    char name[5];
    int32_t type, length, value = 0;
    ASSERT_EQ(read_first_item(s.fp, 4, name, &type, &length, 0), 1);
    EXPECT_STREQ(name, "NSS");
    ASSERT_EQ(read_int32(s.fp, &value, 0), 1);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(read_first_item(s.fp, -4, name, &type, &length, 0), 0);
    EXPECT_EQ(read_first_item(s.fp, 12, name, &type, &length, 0), 0);
}

TEST(value_readers, read_whole_values_or_nothing) {
    {
        mem_stream s({0x01, 0x02, 0x03, 0x04, 0x01, 0x02, 0x03, 0x04, 0xAA});
        int32_t v = 0;
        ASSERT_EQ(read_int32(s.fp, &v, 0), 1);
        EXPECT_EQ(v, 0x04030201);
        ASSERT_EQ(read_int32(s.fp, &v, 1), 1);
        EXPECT_EQ(v, 0x01020304);
        EXPECT_EQ(read_int32(s.fp, &v, 0), 0);
        EXPECT_EQ(v, 0x01020304); // a short read stores nothing
    }
    {
        double d = 1.5;
        bytes le(8), be(8);
        std::memcpy(le.data(), &d, 8);
        for (int i = 0; i < 8; ++i)
            be[i] = le[7 - i];
        bytes in = le;
        in.insert(in.end(), be.begin(), be.end());
        in.insert(in.end(), le.begin(), le.begin() + 7);
        mem_stream s(in);
        double v = 0.0;
        ASSERT_EQ(read_real64(s.fp, &v, 0), 1);
        EXPECT_EQ(v, 1.5);
        v = 0.0;
        ASSERT_EQ(read_real64(s.fp, &v, 1), 1);
        EXPECT_EQ(v, 1.5);
        EXPECT_EQ(read_real64(s.fp, &v, 0), 0);
    }
    {
        mem_stream s({'a', 'b', 'c', 'd', 'e'});
        char buf[8] = {};
        EXPECT_EQ(read_string(s.fp, 0, buf), 1);
        EXPECT_EQ(read_string(s.fp, -2, buf), 0);
        ASSERT_EQ(read_string(s.fp, 3, buf), 1);
        EXPECT_STREQ(buf, "abc");
        EXPECT_EQ(read_string(s.fp, 3, buf), 0);
    }
}

// Every kind of item, in both byte orders: the swapped file is read with the swap
// flag and must give the same list.
TEST(param_block_init, reads_every_kind_in_both_byte_orders) {
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "other byte order, swap flag set" : "machine order");
        auto f =
            one_block(opusw::params(48, {opusw::real64("RES", 0.02), opusw::int32("NSS", -123456),
                                         opusw::enumeration("VEL", "10.0", 2),
                                         opusw::enum_char("APT", "1.0 mm"),
                                         opusw::string("INS", "IFS 125HR"), opusw::end()}),
                      swapped);
        mem_stream s(opusw::build(f));
        param_item* list = nullptr;
        ASSERT_EQ(param_block_init(&list, s.fp, 48, swapped ? 1 : 0, nullptr), 1);
        EXPECT_EQ(shape(list), "RES:1 NSS:0 VEL:3 APT:2 INS:2 END:0");
        param_item it{};
        ASSERT_EQ(param_block_find(list, "RES", &it), 1);
        EXPECT_EQ(it.real_value, 0.02);
        EXPECT_EQ(it.length, 4);
        ASSERT_EQ(param_block_find(list, "NSS", &it), 1);
        EXPECT_EQ(it.int_value, -123456);
        // "10.0" fills its 2 words with no zero; the text is still terminated.
        ASSERT_EQ(param_block_find(list, "VEL", &it), 1);
        EXPECT_STREQ(it.text, "10.0");
        EXPECT_EQ(it.length, 2);
        ASSERT_EQ(param_block_find(list, "APT", &it), 1);
        EXPECT_STREQ(it.text, "1.0 mm");
        ASSERT_EQ(param_block_find(list, "INS", &it), 1);
        EXPECT_STREQ(it.text, "IFS 125HR");
        param_block_done(&list);
        EXPECT_EQ(list, nullptr);
    }
}

opusw::bytes le16(int v) {
    return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
}

opusw::bytes le32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

bytes cat(std::vector<bytes> parts) {
    bytes out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct walk_case {
    const char* what;
    opusw::file file;
    int ok;
    const char* shape; // the list on success
    const char* error; // why.reason afterwards ("" when not set)
    const char* err;   // standard error
};

// The writer takes a negative length as "derive it from the value", so negative
// 16-bit lengths are written as their unsigned bit patterns (0xFFFE is -2).
std::vector<walk_case> walk_cases() {
    using namespace opusw;
    std::vector<walk_case> v;
    {
        auto f = one_block(params(48, {real64("RES", 1.0), end()}));
        f.blocks[0].length_words = 0;
        v.push_back({"directory length 0", f, 1, "", "", ""});
    }
    v.push_back({"no END: the count ends the list",
                 one_block(params(48, {real64("RES", 1.0), int32("NSS", 2)})), 1, "RES:1 NSS:0", "",
                 ""});
    {
        // The last item ends the file: the END's INT32 value cannot be read.
        auto f = one_block(params(48, {real64("RES", 1.0), end()}));
        v.push_back({"END at the very end of the file", f, 1, "RES:1 END:0", "", ""});
    }
    {
        auto f =
            one_block(params(48, {real64("RES", 1.0), end(), raw("BAD", 7, 0), raw("BAD", 7, 0)}));
        v.push_back({"nothing after END is read", f, 1, "RES:1 END:0", "", ""});
    }
    {
        // UNK's 4 value bytes are the next header's name, then its type and length.
        bytes value = cat({{'N', 'S', 'S', 0}, le16(0), le16(2), {42, 0, 0, 0}});
        auto f = one_block(params(48, {raw("UNK", 7, 6, value), end()}));
        v.push_back({"unknown type's value is passed over", f, 1, "UNK:7 END:0", "",
                     "Unexpected item type 7 ignored\nin blocktype 30 HEX at i=28\n"});
    }
    {
        // Numbers longer than their width are read from the start of their value,
        // and the walk goes on behind the whole value.
        bytes four = cat({le32(7), {'D', 'A', 'T', 0}, le16(2), le16(0)});
        bytes two = cat({{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, {'T', 'I', 'M', 0}, le16(2), le16(0)});
        auto f = one_block(
            params(48, {raw("NSS", 0, 6, four), raw("RES", 1, 8, two), int32("GSW", 3), end()}));
        v.push_back({"numbers longer than their width", f, 1, "NSS:0 RES:1 GSW:0 END:0", "", ""});
    }
    v.push_back({"end-marker type passes silently",
                 one_block(params(48, {raw("DOT", 11822, 0), real64("RES", 1.0), end()})), 1,
                 "DOT:11822 RES:1 END:0", "", ""});
    v.push_back({"block not in the directory", one_block(params(64, {end()})), 0, "",
                 "*Could not find blocktype 30", ""});
    {
        auto f = one_block(params(48, {real64("RES", 1.0), end()}));
        f.truncate = 24 + 24 + 16 + 4;
        v.push_back({"header cut by the end of the file", f, 0, "",
                     "*Could not read item in block 30", ""});
    }
    {
        auto f = one_block(params(48, {real64("RES", 1.0), end()}));
        f.truncate = 24 + 24 + 8 + 5;
        v.push_back(
            {"REAL64 cut by the end of the file", f, 0, "", "*Could not read value of RES", ""});
    }
    {
        auto f = one_block(params(48, {int32("NSS", 1), raw("GSG", 2, 0xFFFE), end()}));
        v.push_back({"text of negative length", f, 0, "", "*Could not read value of GSG", ""});
    }
    {
        // 32767 words promised, a few bytes there: a read failure, no large buffer.
        auto f = one_block(params(48, {raw("VEL", 3, 32767, {'1', '0', 0, 0}), end()}));
        f.blocks[0].length_words = 0x10000;
        v.push_back(
            {"text past the end of the file", f, 0, "", "*Could not read value of VEL", ""});
    }
    {
        // A negative length would take the walk back: the item's value is unreadable.
        struct negative {
            const char* what;
            int32_t type;
            const char* err;
        };
        const negative kinds[] = {
            {"unknown type of negative length", 7,
             "Unexpected item type 7 ignored\nin blocktype 30 HEX at i=24\n"},
            {"INT32 of negative length", 0, ""},
            {"REAL64 of negative length", 1, ""},
        };
        for (const auto& k : kinds) {
            auto f = one_block(params(48, {raw("NEG", k.type, 0xFFFC, bytes(8, 0)), end()}));
            v.push_back({k.what, f, 0, "", "*Could not read value of NEG", k.err});
        }
    }
    {
        auto f = one_block(params(48, {real64("RES", 1.0), end()}));
        f.blocks[0].length_words = 0x20000000; // × 4 wraps to a negative count
        v.push_back({"length whose byte count wraps negative", f, 1, "", "", ""});
    }
    {
        auto f = one_block(params(48, {real64("RES", 1.0), end()}));
        f.blocks[0].offset = -8;
        v.push_back({"negative block offset", f, 0, "", "*Could not read item in block 30", ""});
    }
    {
        auto f = one_block(params(48, {real64("RES", 1.0), end()}));
        f.blocks[0].offset = 1 << 20;
        v.push_back(
            {"offset past the end of the file", f, 0, "", "*Could not read item in block 30", ""});
    }
    {
        // An END whose text runs off the file is still the end, without a failure.
        auto f = one_block(params(48, {real64("RES", 1.0), raw("END", 2, 100)}));
        v.push_back({"END text past the end of the file", f, 1, "RES:1 END:2", "", ""});
    }
    {
        auto f = one_block(params(48, {real64("RES", 1.0), int32("NSS", 2), end()}));
        f.blocks[0].length_words = 4; // RES alone fills the count
        v.push_back({"items past the directory length", f, 1, "RES:1", "", ""});
    }
    {
        // GSG's header is inside the block, its text runs past it into the next bytes.
        auto f = one_block(params(48, {real64("RES", 1.0), string("GSG", "1234567"), end()}));
        f.blocks[0].length_words = 6;
        v.push_back(
            {"value past the directory length", f, 0, "", "*Could not read value of GSG", ""});
        auto g = one_block(params(48, {real64("RES", 1.0), int32("NSS", 3), end()}));
        g.blocks[0].length_words = 5;
        v.push_back(
            {"number past the directory length", g, 0, "", "*Could not read value of NSS", ""});
    }
    {
        // Items without a value never count as unreadable, wherever they lie: here
        // in the last 4 bytes of a 5-word block, or (type -1) in its middle.
        struct valueless {
            const char* what;
            opusw::item it;
            const char* shape;
            const char* err;
        };
        const valueless kinds[] = {
            {"type -1 in the last bytes", raw("ZZZ", 0xFFFF, 0), "RES:1 ZZZ:-1",
             "Unexpected item type -1 ignored\nin blocktype 30 HEX at i=4\n"},
            {"type 7 in the last bytes", raw("ZZZ", 7, 0), "RES:1 ZZZ:7",
             "Unexpected item type 7 ignored\nin blocktype 30 HEX at i=4\n"},
            {"type 11822 in the last bytes", raw("ZZZ", 11822, 0), "RES:1 ZZZ:11822", ""},
            {"END of type -1 in the last bytes", raw("END", 0xFFFF, 0), "RES:1 END:-1",
             "Unexpected item type -1 ignored\nin blocktype 30 HEX at i=4\n"},
        };
        for (const auto& k : kinds) {
            auto f = one_block(params(48, {real64("RES", 1.0), k.it, int32("NSS", 2)}));
            f.blocks[0].length_words = 5;
            v.push_back({k.what, f, 1, k.shape, "", k.err});
        }
        v.push_back({"type -1 amid the block",
                     one_block(params(48, {raw("NEG", 0xFFFF, 0), real64("RES", 1.0), end()})), 1,
                     "NEG:-1 RES:1 END:0", "",
                     "Unexpected item type -1 ignored\nin blocktype 30 HEX at i=32\n"});
        // Types 0 to 4 do carry a value: one in the last bytes is unreadable.
        auto g = one_block(params(48, {real64("RES", 1.0), enum_char("APT", ""), end()}));
        g.blocks[0].length_words = 5;
        v.push_back({"ENUM_CHAR in the last bytes", g, 0, "", "*Could not read value of APT", ""});
    }
    return v;
}

TEST(param_block_init, walk_results_and_messages) {
    for (auto& c : walk_cases()) {
        SCOPED_TRACE(c.what);
        mem_stream s(opusw::build(c.file));
        opus_failure why{};
        param_item sentinel{};
        param_item* list = &sentinel; // the reader must set the list, also on failure
        testing::internal::CaptureStderr();
        const int ok = param_block_init(&list, s.fp, 48, 0, &why);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(list, &sentinel);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(shape(list), c.shape);
        EXPECT_STREQ(why.reason, c.error);
        EXPECT_EQ(err, c.err);
        if (!c.ok) {
            EXPECT_EQ(list, nullptr);
        }
        param_block_done(&list);
    }
}

// The tool loads a file whose parameter block ends in an item without a value
// just as -L lists it: no "Initialize error rc = 6". The acquisition block of the
// measurement is 102 bytes without its END; 26 words leave 2 bytes for the last
// item's header.
TEST(param_block_init, file_with_a_valueless_last_item_loads) {
    for (int32_t type : {0xFFFF, 7, 11822}) {
        SCOPED_TRACE(type);
        opusw::file f = fixture::solar_measurement();
        opusw::block* aq = fixture::find_block(f, 48);
        fixture::drop_item(*aq, "END");
        aq->items.push_back(opusw::raw("ZZZ", type, 0));
        aq->length_words = 26;
        qtest::temp_dir dir;
        ASSERT_TRUE(fixture::write(dir.file("m.0"), f));
        const auto r = qtest::run_quorix({"-C", "m.0"}, dir.path);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 0);
        const std::string lines = "Unexpected item type " + std::to_string(int16_t(type)) +
                                  " ignored\nin blocktype 30 HEX at i=2\n";
        EXPECT_EQ(r.err.find(lines) != std::string::npos, type != 11822) << r.err;
        const auto l = qtest::run_quorix({"-L", "m.0"}, dir.path);
        EXPECT_EQ(l.status, 0);
        EXPECT_EQ(l.err.find(lines) != std::string::npos, type != 11822) << l.err;
    }
}

// opus_init reads a small file into memory, any other through its descriptor:
// every walk case reads from the file's descriptor as from its image.
TEST(param_block_init, file_by_descriptor_reads_like_its_image) {
    qtest::temp_dir dir;
    const std::string path = dir.file("f.0");
    for (auto& c : walk_cases()) {
        SCOPED_TRACE(c.what);
        std::string shapes[2], errors[2], messages[2];
        int results[2];
        for (int by_fd = 0; by_fd < 2; ++by_fd) {
            mem_stream s(opusw::build(c.file));
            opus_file* fp = s.fp;
            if (by_fd) {
                ASSERT_TRUE(opusw::write_file(path, opusw::build(c.file)));
                ASSERT_EQ(opus_open_descriptor(&fp, open(path.c_str(), O_RDONLY)), 1);
                fp->notes = stderr;
            }
            opus_failure why{};
            param_item* list = nullptr;
            testing::internal::CaptureStderr();
            results[by_fd] = param_block_init(&list, fp, 48, 0, &why);
            messages[by_fd] = testing::internal::GetCapturedStderr();
            shapes[by_fd] = shape(list);
            errors[by_fd] = why.reason;
            param_block_done(&list);
            if (by_fd) opus_close(fp);
        }
        EXPECT_EQ(results[1], results[0]);
        EXPECT_EQ(shapes[1], shapes[0]);
        EXPECT_EQ(errors[1], errors[0]);
        EXPECT_EQ(messages[1], messages[0]);
    }
}

TEST(param_block_init, unknown_item_stays_without_value) {
    bytes value = {1, 2, 3, 4};
    mem_stream s(opusw::build(one_block(opusw::params(
        48, {opusw::raw("UNK", 7, 2, value), opusw::int32("NSS", 42), opusw::end()}))));
    param_item* list = nullptr;
    testing::internal::CaptureStderr();
    ASSERT_EQ(param_block_init(&list, s.fp, 48, 0, nullptr), 1);
    testing::internal::GetCapturedStderr();
    param_item it{};
    ASSERT_EQ(param_block_find(list, "UNK", &it), 1);
    EXPECT_EQ(it.text, nullptr);
    EXPECT_EQ(it.length, 2);
    ASSERT_EQ(param_block_find(list, "NSS", &it), 1);
    EXPECT_EQ(it.int_value, 42);
    param_block_done(&list);
}

TEST(param_block_find, first_match_by_prefix) {
    using namespace opusw;
    mem_stream s(build(one_block(params(160, {int32("WSA", 1), raw("RESX", 0, 2, {5, 0, 0, 0}),
                                              int32("WSA", 2), real64("RES", 3.0), end()}))));
    param_item* list = nullptr;
    ASSERT_EQ(param_block_init(&list, s.fp, 160, 0, nullptr), 1);
    struct find_case {
        const char* name;
        int found;
        int32_t int_value;
    };
    const find_case cases[] = {
        {"WSA", 1, 1},               // the first of two items of that name
        {"RES", 1, 5},               // RESX begins with RES and comes first
        {"RESX", 1, 5},  {"", 1, 1}, // the empty name matches the first item
        {"RESXY", 0, 0},             // longer than any item name
        {"NSS", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        param_item it{};
        it.int_value = -99;
        ASSERT_EQ(param_block_find(list, c.name, &it), c.found);
        EXPECT_EQ(it.int_value, c.found ? c.int_value : -99); // untouched when not found
    }
    param_item it{};
    ASSERT_EQ(param_block_find(list, "WSA", &it), 1);
    EXPECT_EQ(it.next, list->next); // the copy's next is the item's own
    param_block_done(&list);
    param_block_done(&list); // an empty list is accepted
    EXPECT_EQ(list, nullptr);
}

struct stamp_case {
    const char* what;
    std::vector<opusw::item> items;
    int ok;
    const char* date;
    const char* time;
    const char* error;
};

TEST(timestamp, date_and_time_texts) {
    using namespace opusw;
    const stamp_case cases[] = {
        {"both texts",
         {string("DAT", "21/06/2010"), string("TIM", "19:00:00.000 (GMT+0)")},
         1,
         "21/06/2010",
         "19:00:00",
         ""},
        {"blanks become zeros",
         {string("DAT", " 1/06/2010"), string("TIM", " 9:05: 3")},
         1,
         "01/06/2010",
         "09:05:03",
         ""},
        {"short date keeps its length",
         {string("DAT", "21/06/10"), string("TIM", "19:00")},
         1,
         "21/06/10",
         "19:00",
         ""},
        {"ENUM_CHAR texts are taken",
         {enum_char("DAT", "01/01/2001"), enum_char("TIM", "00:00:01")},
         1,
         "01/01/2001",
         "00:00:01",
         ""},
        {"no DAT",
         {string("TIM", "19:00:00")},
         0,
         "old-date!!",
         "old-time",
         "*Could not find DAT in block"},
        {"DAT as ENUM",
         {enumeration("DAT", "21/06/2010"), string("TIM", "19:00:00")},
         0,
         "old-date!!",
         "old-time",
         "DAT not string type"},
        {"no TIM",
         {string("DAT", "21/06/2010")},
         0,
         "21/06/2010",
         "old-time",
         "*Could not find TIM in block"},
        {"TIM as INT32",
         {string("DAT", "21/06/2010"), int32("TIM", 5)},
         0,
         "21/06/2010",
         "old-time",
         "TIM not string type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto items = c.items;
        items.push_back(end());
        mem_stream s(build(one_block(params(1047, items))));
        param_item* list = nullptr;
        ASSERT_EQ(param_block_init(&list, s.fp, 1047, 0, nullptr), 1);
        char date[11], time[9];
        std::memcpy(date, "old-date!!", 11);
        std::memcpy(time, "old-time", 9);
        opus_failure why{};
        EXPECT_EQ(timestamp(list, date, time, &why), c.ok);
        EXPECT_STREQ(date, c.date);
        EXPECT_STREQ(time, c.time);
        EXPECT_STREQ(why.reason, c.error);
        param_block_done(&list);
    }
}

} // namespace
