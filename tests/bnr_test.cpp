// bnr_test.cpp: the bnr module on its own: header texts, the byte layout of both
// forms, the header field, the FORTRAN reader (same and other byte order, damaged
// files) and write failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bnr_bytes.h"
#include "output/output.h"
#include "run_quorix.h"

namespace {

// ---- Expected bytes, built from the layout tables ----------------------------------------

using qtest::f32s;
using qtest::fortran_form;
using qtest::raw;
using qtest::stream_form;

std::string i32(int32_t v) {
    return raw(v);
}

std::string field(const std::string& text) {
    return qtest::header_field(text);
}

// ---- Writing through the module ----------------------------------------------------------

struct bnr_content {
    std::string header;
    int32_t count;
    double first, last, spacing;
    std::vector<float> values;
};

// Writes `c` with the writers of one form into `path`; the writers' results must
// all be 0.
void write_form(const std::string& path, const bnr_content& c, bool fortran) {
    out_file f;
    ASSERT_EQ(bnr_write_init(&f, path.c_str()), 0);
    std::FILE* fp = f.fp;
    ASSERT_NE(fp, nullptr);
    if (fortran) {
        EXPECT_EQ(bnr_write_header_F(fp, c.header.c_str(), c.count, c.first, c.last, c.spacing), 0);
        EXPECT_EQ(bnr_write_data_F(fp, c.values.data(), c.count), 0);
    } else {
        EXPECT_EQ(bnr_write_header(fp, c.header.c_str(), c.count, c.first, c.last, c.spacing), 0);
        EXPECT_EQ(bnr_write_data(fp, c.values.data(), c.count), 0);
    }
    EXPECT_EQ(bnr_write_done(&f), 0);
}

std::string written(const bnr_content& c, bool fortran) {
    qtest::temp_dir dir;
    const std::string path = dir.file("t.bnr");
    write_form(path, c, fortran);
    return qtest::read_file(path);
}

const bnr_content sample = {
    "06/21/2009 12:34:56UT Z:45.123 A:123.46 D:0045.3 R:0.0035 P:BX F:02.3923mr",
    3,
    3985.25,
    4000.0,
    7.375,
    {1.0f, -2.5f, 3.0e-7f}};

// ---- Header texts ------------------------------------------------------------------------

struct header_case {
    const char* what;
    cal_date date;
    clock_time time;
    double zenith, azimuth, duration, resolution;
    const char* apodization;
    double fov;
    const char* want;
};

const header_case header_cases[] = {
    {"the documented example, 74 characters",
     {2009, 6, 21, 0},
     {0, 12, 34, 56.0},
     45.1234,
     123.456,
     45.3,
     0.0035,
     "BX",
     2.3923,
     "06/21/2009 12:34:56UT Z:45.123 A:123.46 D:0045.3 R:0.0035 P:BX F:02.3923mr"},
    {"leading zeros of date and time",
     {2010, 2, 3, 0},
     {0, 4, 5, 6.0},
     5.5,
     7.25,
     0.5,
     0.5,
     "NBM",
     0.5,
     "02/03/2010 04:05:06UT Z:05.500 A:007.25 D:0000.5 R:0.5000 P:NBM F:00.5000mr"},
    {"seconds round up to 60 with no carry",
     {2010, 12, 31, 0},
     {0, 23, 59, 59.5},
     90.0,
     -10.0,
     1.0,
     0.02,
     "",
     2.0,
     "12/31/2010 23:59:60UT Z:90.000 A:-10.00 D:0001.0 R:0.0200 P: F:02.0000mr"},
};

TEST(bnr_header, makeheader) {
    for (const auto& c : header_cases) {
        SCOPED_TRACE(c.what);
        char* h = bnr_makeheader(c.date, c.time, c.zenith, c.azimuth, c.duration, c.resolution,
                                 c.apodization, c.fov);
        ASSERT_NE(h, nullptr);
        EXPECT_STREQ(h, c.want);
        // The rest of the 80-byte buffer stays zero.
        for (size_t i = std::strlen(h); i < 80; ++i)
            EXPECT_EQ(h[i], '\0') << i;
        std::free(h);
    }
    EXPECT_EQ(std::strlen(header_cases[0].want), 74u);
}

TEST(bnr_header, makeheader_ac) {
    char* h = bnr_makeheader_ac({2010, 2, 3, 0}, {0, 4, 5, 6.0}, 12.34, 1234.56, 23456.0, 45.1234,
                                123.456, 7, "XY");
    ASSERT_NE(h, nullptr);
    // K is printed in thousands.
    EXPECT_STREQ(h, "20100203 04:05:06UT T:12.34 N:1234.56 K:23.46 Z:45.123 A:123.46 F:07 P:XY");
    std::free(h);
}

// A text that would pass 79 characters is cut after its 79th: the buffer of 80
// bytes always ends with its zero (ASan would catch a write past it).
TEST(bnr_header, long_text_is_cut_at_79) {
    const std::string full_duration =
        "06/21/2009 12:34:56UT Z:45.123 A:123.46 D:100000000000000000000.0 R:0.0035 P:BX "
        "F:02.3923mr";
    char* h = bnr_makeheader({2009, 6, 21, 0}, {0, 12, 34, 56.0}, 45.1234, 123.456, 1e20, 0.0035,
                             "BX", 2.3923);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(h), full_duration.substr(0, 79));
    std::free(h);

    const std::string apodization(300, 'Q');
    h = bnr_makeheader({2009, 6, 21, 0}, {0, 12, 34, 56.0}, 45.1234, 123.456, 45.3, 0.0035,
                       apodization.c_str(), 2.3923);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(h),
              ("06/21/2009 12:34:56UT Z:45.123 A:123.46 D:0045.3 R:0.0035 P:" + apodization)
                  .substr(0, 79));
    std::free(h);

    h = bnr_makeheader_ac({2009, 6, 21, 0}, {0, 12, 34, 56.0}, 1e30, 1.0, 1.0, 1.0, 1.0, 1, "P");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::strlen(h), 79u);
    EXPECT_EQ(std::string(h, 22), "20090621 12:34:56UT T:");
    std::free(h);
}

// ---- Layouts -----------------------------------------------------------------------------

TEST(bnr_layout, both_forms_byte_for_byte) {
    const auto& c = sample;
    EXPECT_EQ(written(c, false),
              stream_form(c.header, c.count, c.first, c.last, c.spacing, c.values));
    EXPECT_EQ(written(c, true),
              fortran_form(c.header, c.count, c.first, c.last, c.spacing, c.values));
    EXPECT_EQ(written(c, false).size(), 108u + 12u);
    EXPECT_EQ(written(c, true).size(), 132u + 12u);
}

TEST(bnr_layout, count_zero) {
    const bnr_content c = {"empty", 0, 1.0, 2.0, 0.5, {}};
    const std::string stream = written(c, false);
    EXPECT_EQ(stream.size(), 108u);
    EXPECT_EQ(stream, stream_form("empty", 0, 1.0, 2.0, 0.5, {}));
    const std::string fortran = written(c, true);
    ASSERT_EQ(fortran.size(), 132u);
    // Record 3 is empty, with its length 0 before and after it.
    EXPECT_EQ(fortran.substr(124), i32(0) + i32(0));
    EXPECT_EQ(fortran, fortran_form("empty", 0, 1.0, 2.0, 0.5, {}));
}

struct field_case {
    const char* what;
    std::string text;
};

TEST(bnr_layout, header_field) {
    const field_case cases[] = {
        {"empty text: 80 zero bytes", ""},
        {"79 characters and one zero byte", std::string(79, 'a')},
        {"80 characters, no zero byte", std::string(40, 'b') + std::string(40, 'c')},
        {"a longer text is cut to 80", std::string(80, 'd') + "tail that is never written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bnr_content content = sample;
        content.header = c.text;
        const std::string want = field(c.text);
        EXPECT_EQ(written(content, false).substr(0, 80), want);
        const std::string fortran = written(content, true);
        EXPECT_EQ(fortran.substr(4, 80), want);
        EXPECT_EQ(fortran.substr(84, 4), i32(80));

        // Read back: the field's text, always ended by a zero after 80 characters at most.
        qtest::temp_dir dir;
        const std::string path = dir.file("h.bnr");
        qtest::write_text(path, fortran);
        std::FILE* fp = std::fopen(path.c_str(), "rb");
        ASSERT_NE(fp, nullptr);
        char header[82];
        std::memset(header, 0x55, sizeof header);
        double first, last, spacing;
        int32_t count;
        EXPECT_EQ(bnr_read_header_F(fp, header, &first, &last, &spacing, &count, 0), 0);
        std::fclose(fp);
        EXPECT_EQ(std::string(header), c.text.substr(0, 80));
        EXPECT_EQ(header[80], '\0');
        EXPECT_EQ(header[81], 0x55); // the reader keeps to 81 bytes
    }
}

// The header field is read up to 80 bytes of the text and no further.
TEST(bnr_layout, header_text_not_read_past_80) {
    std::vector<char> text(80, 'z'); // no terminating zero anywhere
    std::FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(bnr_write_header(fp, text.data(), 0, 0.0, 0.0, 0.0), 0);
    EXPECT_EQ(std::ftell(fp), 108);
    std::fclose(fp);
}

// ---- Reading the FORTRAN form back -------------------------------------------------------

struct read_back {
    int header_rc = -1, data_rc = -1;
    std::string header;
    double first = 0, last = 0, spacing = 0;
    int32_t count = -1;
    std::vector<float> values;
    long position = -1; // stream position after the data
};

read_back read_fortran(const std::string& bytes, int swap) {
    read_back r;
    qtest::temp_dir dir;
    const std::string path = dir.file("r.bnr");
    qtest::write_text(path, bytes);
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) return r;
    char header[81];
    r.header_rc = bnr_read_header_F(fp, header, &r.first, &r.last, &r.spacing, &r.count, swap);
    r.header = header;
    if (r.count >= 0 && r.count < 1000) {
        r.values.assign(static_cast<size_t>(r.count), -1.0f);
        r.data_rc = bnr_read_data_F(fp, r.count, r.values.data(), swap);
    }
    r.position = std::ftell(fp);
    std::fclose(fp);
    return r;
}

void expect_sample(const read_back& r) {
    EXPECT_EQ(r.header_rc, 0);
    EXPECT_EQ(r.data_rc, 0);
    EXPECT_EQ(r.header, sample.header);
    EXPECT_EQ(r.first, sample.first);
    EXPECT_EQ(r.last, sample.last);
    EXPECT_EQ(r.spacing, sample.spacing);
    EXPECT_EQ(r.count, sample.count);
    EXPECT_EQ(r.values, sample.values);
}

TEST(bnr_read, same_byte_order) {
    const std::string bytes = written(sample, true);
    const read_back r = read_fortran(bytes, 0);
    expect_sample(r);
    // The marker after record 3 is left unread.
    EXPECT_EQ(r.position, static_cast<long>(bytes.size()) - 4);
}

// A file written on a machine of the other byte order carries every number in
// that order, its record markers too. Reversing each number of a file written
// here gives such a file.
std::string reversed_numbers(const std::string& f) {
    std::string s = f;
    auto flip = [&s](size_t at, size_t n) {
        for (size_t i = 0; i < n / 2; ++i)
            std::swap(s[at + i], s[at + n - 1 - i]);
    };
    flip(0, 4);
    flip(84, 4);
    flip(88, 4);
    flip(92, 8);
    flip(100, 8);
    flip(108, 8);
    flip(116, 4);
    flip(120, 4);
    flip(124, 4);
    for (size_t at = 128; at + 4 <= s.size(); at += 4)
        flip(at, 4);
    return s;
}

TEST(bnr_read, other_byte_order_with_swap) {
    const std::string bytes = reversed_numbers(written(sample, true));
    ASSERT_NE(bytes, written(sample, true));
    expect_sample(read_fortran(bytes, 1));

    // Without the swap flag the markers read 80, 28 and 12 do not match: such a
    // read is reported, not passed off as good.
    const read_back wrong = read_fortran(bytes, 0);
    EXPECT_EQ(wrong.header_rc, 1);
    EXPECT_EQ(wrong.header, sample.header); // the text is never swapped
}

// A damaged file is read as far as it goes, with result 1; a good one gives 0.
TEST(bnr_read, damaged_files_are_reported) {
    const std::string good = written(sample, true);
    struct damage_case {
        const char* what;
        std::string bytes;
        int header_rc;
        int data_rc; // -1: the count was not read, no data read
    };
    std::string bad_first_marker = good;
    bad_first_marker.replace(0, 4, i32(81));
    std::string bad_numbers_marker = good;
    bad_numbers_marker.replace(120, 4, i32(24));
    std::string bad_data_marker = good;
    bad_data_marker.replace(124, 4, i32(16));
    const damage_case cases[] = {
        {"cut inside the header field", good.substr(0, 50), 1, -1},
        {"cut inside record 2", good.substr(0, 110), 1, -1},
        {"cut inside the values", good.substr(0, 134), 0, 1},
        {"marker before record 1 wrong", bad_first_marker, 1, 0},
        {"marker after record 2 wrong", bad_numbers_marker, 1, 0},
        {"marker before record 3 wrong", bad_data_marker, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const read_back r = read_fortran(c.bytes, 0);
        EXPECT_EQ(r.header_rc, c.header_rc);
        if (c.data_rc < 0) {
            EXPECT_EQ(r.count, 0); // fields not read are 0
        } else {
            EXPECT_EQ(r.count, sample.count);
            EXPECT_EQ(r.data_rc, c.data_rc);
        }
        EXPECT_LE(r.header.size(), 80u);
    }
    // The values of a file cut inside record 3: those read, then zeros.
    const read_back cut = read_fortran(good.substr(0, 134), 0);
    EXPECT_EQ(cut.values, (std::vector<float>{1.0f, 0.0f, 0.0f}));
}

// ---- Write failures ----------------------------------------------------------------------

TEST(bnr_write, failures) {
    out_file f;
    f.fp = stdout; // must be replaced by null
    EXPECT_EQ(bnr_write_init(&f, "/nonexistent-quorix-dir/x.bnr"), 1);
    EXPECT_EQ(f.fp, nullptr);

    // A device at the name is written in place. Unbuffered on a full device every
    // write falls short at once.
    const float v[3] = {1, 2, 3};
    for (int fortran = 0; fortran < 2; ++fortran) {
        SCOPED_TRACE(fortran ? "FORTRAN form" : "stream form");
        ASSERT_EQ(bnr_write_init(&f, "/dev/full"), 0);
        std::FILE* fp = f.fp;
        std::setvbuf(fp, nullptr, _IONBF, 0);
        EXPECT_EQ(fortran ? bnr_write_header_F(fp, "h", 3, 1, 2, 3)
                          : bnr_write_header(fp, "h", 3, 1, 2, 3),
                  1);
        EXPECT_EQ(fortran ? bnr_write_data_F(fp, v, 3) : bnr_write_data(fp, v, 3), 1);
        EXPECT_NE(bnr_write_done(&f), 0);
    }

    // Buffered, the writes succeed and the loss shows at the close.
    ASSERT_EQ(bnr_write_init(&f, "/dev/full"), 0);
    EXPECT_EQ(bnr_write_header_F(f.fp, "h", 3, 1, 2, 3), 0);
    EXPECT_EQ(bnr_write_data_F(f.fp, v, 3), 0);
    EXPECT_EQ(bnr_write_done(&f), EOF);

    // A negative count names no values: refused, nothing written.
    std::FILE* tmp = std::tmpfile();
    ASSERT_NE(tmp, nullptr);
    EXPECT_EQ(bnr_write_data(tmp, v, -1), 1);
    EXPECT_EQ(bnr_write_data_F(tmp, v, -1), 1);
    EXPECT_EQ(std::ftell(tmp), 0);
    std::fclose(tmp);
}

} // namespace
