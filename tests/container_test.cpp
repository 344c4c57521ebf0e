// Directory walk, search by type, spectrum blocks, byte reversal and block type
// descriptions, read from files the test writer builds.
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "fixtures.h"
#include "opus/opus.h"
#include "opus_writer.h"
#include "run_quorix.h"
#include "state/state.h"

namespace {

using namespace opusw;

// An OPUS file written to a temporary directory and opened for reading.
struct opened {
    qtest::temp_dir dir;
    opus_file* fp = nullptr;
    explicit opened(const file& f) {
        std::string path = dir.file("f.0");
        write_file(path, build(f));
        opus_init(&fp, path.c_str());
    }
    ~opened() {
        opus_close(fp);
    }
};

file three_blocks() {
    file f;
    f.blocks.push_back(data(1031, std::vector<float>(10, 1.0f)));
    f.blocks.push_back(params(48, {real64("RES", 0.5), end()}));
    f.blocks.push_back(params(48, {real64("RES", 0.25), end()}));
    return f;
}

TEST(container, walk_yields_entries_one_to_count_minus_one) {
    opened o(three_blocks());
    ASSERT_NE(o.fp, nullptr);
    int32_t type, length, offset;
    ASSERT_EQ(get_dirblk(o.fp, &type, &length, &offset, 0), 1);
    EXPECT_EQ(type, 13312);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(offset, 24);
    opus_dir_walk w;
    ASSERT_EQ(opus_dir_begin(&w, o.fp, 0), 1);
    EXPECT_EQ(w.count, 4);
    dir_entry e;
    ASSERT_EQ(opus_dir_next(&w, &e), 1);
    EXPECT_EQ(e.type, 1031);
    EXPECT_EQ(e.length, 10);
    std::vector<int32_t> rest;
    while (opus_dir_next(&w, &e))
        rest.push_back(e.type);
    EXPECT_EQ(rest, (std::vector<int32_t>{48, 48}));
    EXPECT_EQ(opus_dir_next(&w, &e), 0); // stays at the end
}

TEST(container, walk_ends_on_count_and_on_the_end_of_the_file) {
    struct walk_case {
        const char* what;
        std::optional<int32_t> count;
        std::optional<size_t> truncate;
        int want_next; // entries the walk gives after entry 1
    };
    const walk_case cases[] = {
        {"count 2: entry 1 only", 2, {}, 0},
        {"count 0: entry 1 all the same", 0, {}, 0},
        {"negative count", INT32_MIN, {}, 0},
        {"huge count ends where the directory room ends", INT32_MAX, {}, 3},
        {"file cut inside entry 3", {}, 24 + 12 * 3 + 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        file f = three_blocks();
        f.count = c.count;
        f.truncate = c.truncate;
        if (c.count == INT32_MAX)
            f.max_entries = 4; // entries past the room are the first block's bytes
        opened o(f);
        opus_dir_walk w;
        dir_entry e;
        ASSERT_EQ(opus_dir_begin(&w, o.fp, 0), 1);
        ASSERT_EQ(opus_dir_next(&w, &e), 1);
        int n = 0;
        while (n < 100 && opus_dir_next(&w, &e))
            ++n;
        if (c.count == INT32_MAX)
            EXPECT_GE(n, 2); // entries 2, 3, then whatever bytes follow, until the file ends
        else
            EXPECT_EQ(n, c.want_next);
    }
}

TEST(container, search_takes_entry_zero_unless_it_is_the_directory) {
    file f = three_blocks();
    int32_t length = -1, offset = -1;
    {
        opened o(f); // entry 0 the directory: never found, not even by its own type
        ASSERT_EQ(opus_searchdir(o.fp, 48, &length, &offset, 0), 1);
        EXPECT_EQ(offset, 24 + 4 * 12 + 40); // the first 48, behind ten floats
        EXPECT_EQ(opus_searchdir(o.fp, 13312, &length, &offset, 0), 0);
        EXPECT_EQ(opus_searchdir(o.fp, 1047, &length, &offset, 0), 0);
    }
    f.dir_type = 0x40000000 | 48; // a file without a directory entry: entry 0 is a block
    opened o(f);
    ASSERT_EQ(opus_searchdir(o.fp, 48, &length, &offset, 0), 1);
    EXPECT_EQ(offset, 24);
    EXPECT_EQ(opus_searchdir(o.fp, 1047, &length, &offset, 0), 0);
}

TEST(container, search_never_returns_an_entry_beyond_the_count) {
    file f = three_blocks();
    f.blocks.push_back(params(64, {end()}));
    f.count = 4; // the 64 block is entry 4, outside the entries in use
    opened o(f);
    int32_t length, offset;
    EXPECT_EQ(opus_searchdir(o.fp, 64, &length, &offset, 0), 0);
}

TEST(container, search_ignores_flag_bits_above_bit_29) {
    file f = three_blocks();
    f.blocks[0].type = 0x40000000 | 1031;
    f.blocks[1].type = static_cast<int32_t>(0x80000000u | 48u);
    opened o(f);
    int32_t length, offset;
    ASSERT_EQ(opus_searchdir(o.fp, 1031, &length, &offset, 0), 1);
    EXPECT_EQ(length, 10);
    ASSERT_EQ(opus_searchdir(o.fp, 48, &length, &offset, 0), 1);
    EXPECT_EQ(offset, 24 + 4 * 12 + 40); // bit 31 is ignored as well: first 48 wins
}

TEST(container, swapped_file_searches_like_its_twin) {
    file f = three_blocks();
    opened plain(f);
    f.swapped = true;
    opened other(f);
    int32_t l1, o1, l2, o2;
    ASSERT_EQ(opus_searchdir(plain.fp, 48, &l1, &o1, 0), 1);
    ASSERT_EQ(opus_searchdir(other.fp, 48, &l2, &o2, 1), 1);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(o1, o2);
    EXPECT_EQ(opus_searchdir(other.fp, 48, &l2, &o2, 0), 0); // unswapped: D is absurd
}

TEST(container, search_survives_hostile_directories) {
    struct bad {
        const char* what;
        file f;
    };
    std::vector<bad> cases;
    {
        file f = three_blocks();
        f.dir_offset = INT32_MIN;
        cases.push_back({"D of INT32_MIN", f});
    }
    {
        file f = three_blocks();
        f.dir_offset = 2;
        cases.push_back({"count before the file start", f});
    }
    {
        file f = three_blocks();
        f.truncate = 30;
        cases.push_back({"cut in entry 0", f});
    }
    {
        file f;
        f.truncate = 8;
        cases.push_back({"shorter than the header", f});
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        opened o(c.f);
        int32_t length, offset;
        EXPECT_EQ(opus_searchdir(o.fp, 48, &length, &offset, 0), 0);
        EXPECT_EQ(opus_searchdir(o.fp, 48, &length, &offset, 1), 0);
        opus_dir_walk w;
        dir_entry e;
        int n = 0;
        if (opus_dir_begin(&w, o.fp, 0))
            while (n < 10 && opus_dir_next(&w, &e))
                ++n;
        EXPECT_LT(n, 10);
    }
}

file one_data_block(const std::vector<float>& stored, bool swapped) {
    file f;
    f.swapped = swapped;
    f.blocks.push_back(data(1031, stored));
    return f;
}

// A file of one data block in either byte order, opened, and its block found.
struct opened_block : opened {
    int32_t length = 0, offset = 0;
    int found = 0;
    opened_block(const std::vector<float>& stored, bool swapped)
        : opened(one_data_block(stored, swapped)) {
        found = opus_searchdir(fp, 1031, &length, &offset, swapped);
    }
};

struct spectrum_case {
    const char* what;
    double first, last;
    int32_t npt;
    std::vector<float> want;
    double want_first, want_last;
    int rc;
};

// The whole grid in one call: the points the streamed reader gives; values past
// the grid's last point are not read, so their room keeps what it held (-1).
TEST(container, read_spectrum_scales_and_orders) {
    const std::vector<float> stored = {1, 2, 3, 4, 5};
    const spectrum_case cases[] = {
        {"ascending stays", 700.0, 4000.0, 5, {2, 4, 6, 8, 10}, 700.0, 4000.0, 0},
        {"descending reverses", 4000.0, 700.0, 5, {10, 8, 6, 4, 2}, 700.0, 4000.0, 0},
        {"only npt values reverse", 4000.0, 700.0, 3, {6, 4, 2, -1, -1}, 700.0, 4000.0, 0},
        {"ascending npt below the block", 700.0, 4000.0, 3, {2, 4, 6, -1, -1}, 700.0, 4000.0, 0},
        {"npt 1 keeps the order", 4000.0, 700.0, 1, {2, -1, -1, -1, -1}, 700.0, 4000.0, 0},
        {"equal ends: nothing moves", 700.0, 700.0, 5, {2, 4, 6, 8, 10}, 700.0, 700.0, 0},
        {"NaN is not greater", NAN, 700.0, 5, {2, 4, 6, 8, 10}, NAN, 700.0, 0},
        {"descending with npt above count is refused", 4000.0, 700.0, 6, {}, 4000.0, 700.0, 1},
        {"descending with npt 0 is refused", 4000.0, 700.0, 0, {}, 4000.0, 700.0, 1},
        {"ascending ignores npt", 700.0, 4000.0, -3, {2, 4, 6, 8, 10}, 700.0, 4000.0, 0},
    };
    for (bool swapped : {false, true}) {
        const opened_block o(stored, swapped);
        const int32_t length = o.length, offset = o.offset;
        ASSERT_EQ(o.found, 1);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (swapped ? " (swapped)" : ""));
            std::vector<float> v(5, -1.0f);
            double first = c.first, last = c.last;
            ASSERT_EQ(opus_read_spectrum(o.fp, &first, &last, length, offset, c.npt, 2.0, v.data(),
                                         swapped),
                      c.rc);
            if (c.rc != 0) continue;
            EXPECT_EQ(v, c.want);
            if (std::isnan(c.want_first))
                EXPECT_TRUE(std::isnan(first));
            else
                EXPECT_EQ(first, c.want_first);
            EXPECT_EQ(last, c.want_last);
        }
    }
}

TEST(container, read_spectrum_exchanges_x_values_exactly_and_rounds_to_float) {
    file f;
    f.blocks.push_back(data(1031, {0.1f, 3.0f}));
    opened o(f);
    int32_t length, offset;
    ASSERT_EQ(opus_searchdir(o.fp, 1031, &length, &offset, 0), 1);
    double first = 15797.123456789012, last = 3999.000000000001;
    std::vector<float> v(2);
    ASSERT_EQ(opus_read_spectrum(o.fp, &first, &last, 2, offset, 2, 1.0 / 3.0, v.data(), 0), 0);
    EXPECT_EQ(first, 3999.000000000001);
    EXPECT_EQ(last, 15797.123456789012);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], static_cast<float>(static_cast<double>(0.1f) / 3.0));
}

TEST(container, read_spectrum_fails_past_the_end) {
    file f;
    f.blocks.push_back(data(1031, {1, 2, 3}));
    opened o(f);
    int32_t length, offset;
    ASSERT_EQ(opus_searchdir(o.fp, 1031, &length, &offset, 0), 1);
    std::vector<float> v(8);
    double first = 1, last = 2;
    EXPECT_EQ(opus_read_spectrum(o.fp, &first, &last, 4, offset, 4, 1.0, v.data(), 0), 1);
    EXPECT_EQ(opus_read_spectrum(o.fp, &first, &last, 1, -4, 1, 1.0, v.data(), 0), 1);
    EXPECT_EQ(opus_read_spectrum(o.fp, &first, &last, 1, INT32_MAX, 1, 1.0, v.data(), 0), 1);
    EXPECT_EQ(opus_read_spectrum(o.fp, &first, &last, -1, offset, 1, 1.0, v.data(), 0), 1);
    EXPECT_EQ(opus_read_spectrum(o.fp, &first, &last, 0, offset, 1, 1.0, v.data(), 0), 0);
}

// The streamed reading in pieces of two values gives what the whole reading
// gives, cut to the grid's points: NPT values when the block holds more.
struct stream_case {
    const char* what;
    double first, last;
    int32_t npt;
    std::vector<float> want;
    int rc;
};

TEST(container, spectrum_stream_in_pieces) {
    const std::vector<float> stored = {1, 2, 3, 4, 5};
    const stream_case cases[] = {
        {"ascending, NPT equal to the block", 700.0, 4000.0, 5, {2, 4, 6, 8, 10}, 0},
        {"descending, NPT equal to the block", 4000.0, 700.0, 5, {10, 8, 6, 4, 2}, 0},
        {"descending, NPT below the block", 4000.0, 700.0, 4, {8, 6, 4, 2}, 0},
        {"ascending, NPT below the block", 700.0, 4000.0, 3, {2, 4, 6}, 0},
        {"ascending, NPT above the block", 700.0, 4000.0, 9, {2, 4, 6, 8, 10}, 0},
        {"ascending, NPT not positive", 700.0, 4000.0, 0, {2, 4, 6, 8, 10}, 0},
        {"descending, NPT 1", 4000.0, 700.0, 1, {2}, 0},
        {"descending, NPT above the block", 4000.0, 700.0, 6, {}, 1},
        {"descending, NPT 0", 4000.0, 700.0, 0, {}, 1},
    };
    for (bool swapped : {false, true}) {
        const opened_block o(stored, swapped);
        const int32_t length = o.length, offset = o.offset;
        ASSERT_EQ(o.found, 1);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (swapped ? " (swapped)" : ""));
            double first = c.first, last = c.last;
            opus_spectrum_stream s{};
            ASSERT_EQ(
                opus_spectrum_begin(&s, o.fp, &first, &last, length, offset, c.npt, 2.0, swapped),
                c.rc);
            if (c.rc != 0) continue;
            EXPECT_EQ(first, 700.0);
            EXPECT_EQ(last, 4000.0);
            EXPECT_EQ(s.points, static_cast<int32_t>(c.want.size()));
            std::vector<float> got;
            float raw[2], out[2];
            int32_t n;
            while ((n = opus_spectrum_next(&s, raw, out, 2)) > 0)
                got.insert(got.end(), out, out + n);
            EXPECT_EQ(n, 0);
            EXPECT_EQ(got, c.want);
        }
    }
}

// A file cut short while its block is read: the piece that is no longer there
// is a failure, not a short piece. Pieces of 32 KiB, more than a page the reader
// keeps, are read from the file itself.
TEST(container, spectrum_stream_fails_when_the_file_shrinks) {
    constexpr int32_t piece = 8192;
    file f;
    f.blocks.push_back(data(1031, std::vector<float>(3 * piece, 1.0f)));
    qtest::temp_dir dir;
    const std::string path = dir.file("f.0");
    ASSERT_TRUE(write_file(path, build(f)));
    opus_file* fp = nullptr; // read by its descriptor, not from an image
    ASSERT_EQ(opus_open_descriptor(&fp, open(path.c_str(), O_RDONLY)), 1);
    int32_t length, offset;
    ASSERT_EQ(opus_searchdir(fp, 1031, &length, &offset, 0), 1);
    double first = 1, last = 2;
    opus_spectrum_stream s{};
    ASSERT_EQ(opus_spectrum_begin(&s, fp, &first, &last, length, offset, 3 * piece, 1.0, 0), 0);
    std::vector<float> raw(piece), out(piece);
    EXPECT_EQ(opus_spectrum_next(&s, raw.data(), out.data(), piece), piece);
    ASSERT_EQ(truncate(path.c_str(), offset + 4 * piece + 20), 0);
    EXPECT_EQ(opus_spectrum_next(&s, raw.data(), out.data(), piece), -1);
    opus_close(fp);
}

TEST(container, swapem_reverses_two_four_and_eight_bytes) {
    unsigned char a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    swapem(a, 2);
    EXPECT_EQ(0, std::memcmp(a, "\x02\x01\x03\x04\x05\x06\x07\x08", 8));
    swapem(a, 4);
    EXPECT_EQ(0, std::memcmp(a, "\x04\x03\x01\x02\x05\x06\x07\x08", 8));
    swapem(a, 8);
    EXPECT_EQ(0, std::memcmp(a, "\x08\x07\x06\x05\x02\x01\x03\x04", 8));
    swapem(a, 1);
    swapem(a, 0);
    EXPECT_EQ(a[0], 8);
}

struct info_case {
    int32_t code;
    const char* lines;
    int is_data;
};

// ---- The reader ----------------------------------------------------------------------
// opus_init reads a small file into memory and any other through its descriptor;
// both read as the file itself, whatever other reader is open or was closed.

std::string bytes_read(opus_file* fp, int64_t at, size_t n, bool* whole) {
    std::string got(n, '\0');
    *whole = opus_seek(fp, at) && opus_read_bytes(fp, got.data(), n);
    return got;
}

void expect_reads_like_the_file(opus_file* fp, const std::string& content) {
    const auto size = static_cast<int64_t>(content.size());
    bool whole = false;
    EXPECT_EQ(bytes_read(fp, 0, content.size(), &whole), content);
    EXPECT_TRUE(whole);
    EXPECT_EQ(opus_file_size(fp), size);
    bytes_read(fp, size - 3, 8, &whole);
    EXPECT_FALSE(whole) << "a read past the end";
    char c;
    EXPECT_FALSE(opus_read_bytes(fp, &c, 1)) << "at the end after a short read";
    EXPECT_FALSE(opus_seek(fp, -1));
    EXPECT_TRUE(opus_seek(fp, size + 100));
    EXPECT_FALSE(opus_read_bytes(fp, &c, 1));
    EXPECT_FALSE(opus_read_at(fp, -1, &c, 1));
    EXPECT_FALSE(opus_read_at(fp, size, &c, 1));

    // Small reads anywhere, across the ends of the pages a large file is read in.
    for (int64_t at = 0; at + 13 <= size; at += 997) {
        char piece[13];
        ASSERT_TRUE(opus_read_at(fp, at, piece, sizeof piece));
        ASSERT_EQ(std::string(piece, sizeof piece), content.substr(static_cast<size_t>(at), 13));
    }

    // Sequential reads go on from the position, positioned reads leave it alone.
    char four[4];
    ASSERT_TRUE(opus_seek(fp, 10));
    ASSERT_TRUE(opus_read_bytes(fp, four, 4));
    EXPECT_EQ(std::string(four, 4), content.substr(10, 4));
    ASSERT_TRUE(opus_read_at(fp, 30, four, 4));
    EXPECT_EQ(std::string(four, 4), content.substr(30, 4));
    ASSERT_TRUE(opus_read_bytes(fp, four, 4));
    EXPECT_EQ(std::string(four, 4), content.substr(14, 4));
}

TEST(container, every_reader_reads_like_the_file) {
    qtest::temp_dir dir;
    const bytes built = build(three_blocks());
    const std::string content(built.begin(), built.end());
    ASSERT_TRUE(write_file(dir.file("a.0"), built));
    ASSERT_TRUE(write_file(dir.file("b.0"), built));
    // A file past the image limit: the same bytes, then zeros.
    bytes padded = built;
    padded.resize(static_cast<size_t>(opus_image_limit) + 1);
    ASSERT_TRUE(write_file(dir.file("large.0"), padded));

    opus_file* a = nullptr;
    opus_file* b = nullptr;
    ASSERT_EQ(opus_init(&a, dir.file("a.0").c_str()), 1);
    EXPECT_NE(a->image, nullptr) << "a small file is read into memory";
    {
        SCOPED_TRACE("an image");
        expect_reads_like_the_file(a, content);
    }
    ASSERT_EQ(opus_init(&b, dir.file("b.0").c_str()), 1);
    opus_close(b);
    {
        SCOPED_TRACE("an image after another was opened and closed");
        expect_reads_like_the_file(a, content);
        int32_t length, offset;
        EXPECT_EQ(opus_searchdir(a, 48, &length, &offset, 0), 1);
    }
    opus_close(a);

    opus_file* large = nullptr;
    ASSERT_EQ(opus_init(&large, dir.file("large.0").c_str()), 1);
    EXPECT_EQ(large->image, nullptr) << "a large file is read through its descriptor";
    {
        SCOPED_TRACE("a descriptor");
        expect_reads_like_the_file(large, std::string(padded.begin(), padded.end()));
        int32_t length, offset;
        EXPECT_EQ(opus_searchdir(large, 48, &length, &offset, 0), 1);
    }
    opus_close(large);

    opus_file* memory = nullptr;
    ASSERT_EQ(opus_open_image(&memory, built.data(), built.size()), 1);
    {
        SCOPED_TRACE("bytes in memory");
        expect_reads_like_the_file(memory, content);
    }
    opus_close(memory);
    opus_close(nullptr);
}

// ---- The -B listing's walk -----------------------------------------------------------
// What the listing lists, and where it stops, must be what the entry walk gives:
// every entry up to count - 1, ending before the first entry the file cuts, for
// an image and for a descriptor alike.

struct listing_case {
    const char* what;
    int entries;
    std::optional<int32_t> count;
    std::optional<size_t> truncate;
};

// Many different codes, with flag bits on some.
int32_t listing_type(int i) {
    const int32_t code = ((i % 300) * 7919) & 0x3FFFFF;
    return i % 7 == 0 ? code | 0x40000000 : code;
}

std::string description_of(int32_t type) {
    static std::map<int32_t, std::string> known;
    auto it = known.find(type);
    if (it != known.end()) return it->second;
    int is_data;
    testing::internal::CaptureStdout();
    block_info(type, &is_data);
    return known[type] = testing::internal::GetCapturedStdout();
}

TEST(listing, lists_what_the_entry_walk_gives) {
    const listing_case cases[] = {
        {"more entries than one read takes", 10000, {}, {}},
        {"cut inside an entry of the second read", 10000, {}, 24 + 12 * 5000 + 7},
        {"cut where the first read ends", 10000, {}, 24 + 12 * 4098},
        {"count below the entries", 10000, 5000, {}},
        {"count far beyond the file", 5000, INT32_MAX, {}},
        {"count 2", 10, 2, {}},
        {"count 0", 10, 0, {}},
        {"file past the memory image size, read by its descriptor",
         100000,
         {},
         24 + 12 * 90001 + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        file f;
        for (int i = 0; i < c.entries; ++i)
            f.blocks.push_back(raw_block(listing_type(i), bytes(4 * (i % 3), 0)));
        f.count = c.count;
        f.truncate = c.truncate;
        const std::string path = dir.file("f.0");
        ASSERT_TRUE(write_file(path, build(f)));

        // What the entry walk gives, written out as the listing prints it.
        opus_file* fp = nullptr;
        ASSERT_EQ(opus_init(&fp, path.c_str()), 1);
        int32_t type, length, offset;
        ASSERT_EQ(get_dirblk(fp, &type, &length, &offset, 0), 1);
        // After the listing, each entry whose block ends past the end of the file.
        const long long size = static_cast<long long>(qtest::read_file(path).size());
        std::string past;
        auto note_past = [&](int number) {
            const long long end = offset + 4 * static_cast<long long>(length);
            if (end > size)
                past += qtest::past_end_line(number, type, path, offset, 4LL * length, size);
        };
        note_past(1);
        std::string out = std::string("\0\0\0\0", 4) + description_of(type);
        std::string err = "\rThe blocks in the file '" + path + "' are:\n";
        char line[512];
        std::snprintf(line, sizeof line, "\r%2d. Blocktype = %6d %4Xx Length = %d\n", 1, type,
                      static_cast<unsigned>(type), 4 * length);
        err += line;
        opus_dir_walk w;
        dir_entry e;
        ASSERT_EQ(opus_dir_begin(&w, fp, 0), 1);
        ASSERT_EQ(opus_dir_next(&w, &e), 1);
        const int32_t count = w.count;
        int number = 2;
        do {
            type = e.type;
            length = e.length;
            offset = e.offset;
            note_past(number);
            std::snprintf(line, sizeof line, " \r%2d. Blocktype = %6d %4Xx Length = %d\n", number++,
                          type, static_cast<unsigned>(type), 4 * length);
            err += line;
            out += description_of(type);
        } while (opus_dir_next(&w, &e));
        out += "&&&&\n";
        err += past;
        const int walk_index = static_cast<int>(w.entries - 2); // the last entry given, less 1
        opus_close(fp);
        // A file that ends inside the directory is listed up to there, closed
        // as usual, and named after the listing with result 2.
        const bool cut_short = int64_t{walk_index} + 2 < count;
        if (cut_short) {
            std::snprintf(line, sizeof line, "*OPUS directory of %s cut short: %d of %d entries\n",
                          path.c_str(), walk_index + 2, count);
            err += line;
        }

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(opus_listBlocks(path.c_str(), 0), cut_short ? 2 : past.empty() ? 0 : 3);
        const std::string got_err = testing::internal::GetCapturedStderr();
        const std::string got_out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(got_err, err);
        EXPECT_EQ(got_out, out);
    }
}

TEST(blocktypes, block_info_describes_fields_and_flags_data) {
    const info_case cases[] = {
        {0, "", 0},
        {48, "      Acquisition parameters\n", 0},
        {64, "      FT-parameters\n", 0},
        {96, "      Optic parameters\n", 0},
        {32, "      Instrument status parameters\n", 0},
        {1031, "      Amplitude data\n      Sample data\n      Spectrum, undefined y-units\n", 1},
        {1047,
         "      Amplitude data\n      Sample data\n      Data status parameters\n"
         "      Spectrum, undefined y-units\n",
         0},
        {11279,
         "      Amplitude data\n      Ratioed data\n      emission spectrum (peaks upward)\n", 1},
        {5151,
         "      Amplitude data\n      Ratioed data\n      Data status parameters\n"
         "      transmittance spectrum (peaks downward)\n",
         0},
        {33799, "      Amplitude data\n      Sample data\n", 1},
        {13312, "      Directory block\n", 1},
        {0x40000000 | 1031,
         "      Amplitude data\n      Sample data\n      Spectrum, undefined y-units\n", 1},
        {static_cast<int32_t>(0x80000000u | 48u), "      Acquisition parameters\n", 0},
        {0x10 | (4 << 19), "      Data status parameters\n      macro\n", 1},
        {0x10 | (5 << 19),
         "      Data status parameters\n      log of all actions which change data\n", 1},
        {(19 << 10) | (3 << 17) | (7 << 19),
         "      results of arithmetics, look like AB (peaks upward) \n      n-th derivative\n", 0},
        {(11 << 4) | (20 << 10) | (6 << 19), "", 0},
        {(10 << 4) | (2 << 10) | (1 << 17) | (3 << 19),
         "      Sample origin parameters\n      Interferogram\n      first derivative\n"
         "      molecular structure\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        int is_data = 7;
        testing::internal::CaptureStdout();
        block_info(c.code, &is_data);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines);
        EXPECT_EQ(is_data, c.is_data);
    }
}

// Parameter lists: any parameter group, unless a later field marks data; without a
// group, block_info's flag decides.
TEST(blocktypes, block_holds_items) {
    struct holds_case {
        int32_t code;
        bool holds;
    };
    const holds_case cases[] = {
        {48, true},                 // acquisition parameters
        {1047, true},               // data status parameters of a spectrum
        {40, true},                 // reference channel and a parameter group
        {1031, false},              // a spectrum
        {13312, false},             // the directory
        {0x10 | (13 << 10), false}, // a group, and the directory kind
        {0x10 | (4 << 19), false},  // a group, and a macro
        {0x10 | (5 << 19), false},  // a group, and a log
        {0x30 | (3 << 19), true},   // a group, and a molecular structure
        {0, true},                  // nothing described: block_info's flag 0
        {0x40000000 | 48, true},    // flag bits are not looked at
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        int is_data = 0;
        const char* texts[block_description_room];
        block_description(c.code, texts, &is_data);
        EXPECT_EQ(block_holds_items(c.code, is_data), c.holds);
    }
}

} // namespace
