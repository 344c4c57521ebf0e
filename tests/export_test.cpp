// export_test.cpp: the -R and -F jobs run on fixtures: the bnr file, "quorix.out",
// standard output, the export's lines on standard error and the exit status, byte
// for byte; the failures and what they leave behind; the real sample files; and a
// FORTRAN program reading a -F file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "astro/astro.h"
#include "bnr_bytes.h"
#include "fixtures.h"
#include "run_quorix.h"

namespace {

// ---- Expected bytes ----------------------------------------------------------------------

[[gnu::format(printf, 1, 2)]] std::string fmt(const char* format, ...) {
    // vsnprintf stops at 511 characters and the closing null, so a longer text would come back cut
    // with no error. The callers here format one number at a time and stay far below that.
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

using qtest::f32s;
using qtest::raw;

// What an export should have written: values already scaled and in ascending wavenumber order,
// with first below last. There is no count here, because bnr_bytes takes it from the values.
struct bnr_numbers {
    double first, last, spacing;
    std::vector<float> values;
};

// Lays out the same header and numbers in either form, so a test states its numbers once and picks
// the form with a flag: true for -F, false for -R.
std::string bnr_bytes(bool fortran, const std::string& header, const bnr_numbers& b) {
    // The count is that of the values written, not NPT. A file with NPT 6 and a block of 3 values
    // must state 3, and one with NPT 0 and 2 values must state 2.
    const auto count = static_cast<int32_t>(b.values.size());
    return fortran ? qtest::fortran_form(header, count, b.first, b.last, b.spacing, b.values)
                   : qtest::stream_form(header, count, b.first, b.last, b.spacing, b.values);
}

// The run's site and the fixture's time: 21 June 2010, 19:00:00, no offsets. The
// solar geometry comes from the astro module, as initialize computes it.
const char* const site_args[] = {"-n19.5", "-w155.5"};

// Site and time are repeated here as numbers: 19.5 and 155.5 must agree with site_args, and the
// date and hour with the fixture. A change on one side alone makes the header and summary
// comparisons fail.
sun_pos fixture_sun() {
    cal_date d{2010, 6, 21, 0};
    clock_time t{0.0, 19, 0, 0.0};
    // The adjustments take d and t by pointer, so az_and_zen and rad_of_earth must come after both
    // calls to work on the adjusted values.
    adjust_date_time(&d, &t, 0);
    adjust_date_time(&d, &t, 0);
    sun_pos s{};
    az_and_zen(&d, &t, &s, 19.5, 155.5);
    rad_of_earth(&s, 19.5, 155.5);
    return s;
}

// Fixture: DUR 56.4, RES 0.02, APF BX, APT 1.0 mm with FOC 418 (2.3923 mrad).
std::string header_text(const std::string& duration = "0056.4") {
    const sun_pos s = fixture_sun();
    // With six characters each for zenith, azimuth and duration the text is 74 long, so the cut
    // below leaves it whole. A duration of 23 characters makes it 91, and the cut then falls just
    // after "P:BX".
    const std::string full = "06/21/2010 19:00:00UT Z:" + fmt("%06.3lf", s.zenith) +
                             " A:" + fmt("%06.2lf", s.azimuth) + " D:" + duration +
                             " R:0.0200 P:BX F:02.3923mr";
    return full.substr(0, 79);
}

// Builds the eleven lines of "quorix.out" in order. first and last are given as text because the
// summary rounds them to whole wavenumbers, 3999.6 to 4000 and 4002.6 to 4003. The duration has
// its own argument since it is padded to ten characters here but to six in the header.
std::string summary(const std::string& header, const std::string& first, const std::string& last,
                    const std::string& duration = "00000056.4") {
    const sun_pos s = fixture_sun();
    return fmt("%09.4lf\n", s.zenith) + "0045.0000\n" + "2.392\n" + "BX\n" + first + "\n" + last +
           "\n" + "2010 06 21 19 00  0.0\n" + header + "\n" + fmt("%010.4lf\n", s.azimuth) +
           duration + "\n" + fmt("%010.4lf\n", s.earth_radius);
}

// The export's lines on standard error up to the data block's reading.
std::string header_line(const std::string& header) {
    // The number after the quoted text is its length, so a header cut at a different place shows
    // up twice in this line.
    return "  BNR Header : '" + header + "' " + std::to_string(header.size()) + "\n";
}

// Successful runs and runs that fail after the data block is found share these lines. Only the
// case with no data block builds its text separately, as it never reaches the "Found" line.
std::string lines_to_read(const std::string& header, const std::string& grid) {
    return header_line(header) + grid + "  Reading Spectra data block : 407x\n" +
           "  SNGC Data block Found.\n";
}

// The reversing line stands between the reading and the opening of the bnr file, and only
// descending spectra have it.
std::string lines_of_success(const std::string& header, const std::string& grid, bool reversed) {
    return lines_to_read(header, grid) + (reversed ? "Reversing order of data.\n" : "") +
           "  Opening bnr file: SNGC.bnr\n" + "  Closed bnr file: SNGC.bnr\n";
}

// What follows initialize's short listing on standard error: the listing ends with
// the solar line and an empty line, and the export's first line is its header.
std::string export_lines(const std::string& err) {
    // Takes the first header line found, so for a run over several files the caller must first cut
    // the text at the file it wants. When there is none, the whole text is returned behind a
    // marker, and the failed comparison then shows what the tool said instead.
    const size_t at = err.find("  BNR Header : ");
    return at == std::string::npos ? "(no export lines) " + err : err.substr(at);
}

// ---- Fixtures and runs -------------------------------------------------------------------

struct spectrum {
    // First and last wavenumber as the file states them, then the point count, the values of the
    // data block and the scale factor. The tables fill this by position, so the order of the
    // fields matters. A first wavenumber above the last makes the spectrum descending.
    double fxv, lxv;
    int npt;
    std::vector<float> block;
    double csf;
};

// Turns the numbers into a complete measurement file held in memory; nothing is on disk until a
// test passes the result to fixture::write, so a test can still alter it before that.
opusw::file spectrum_file(const spectrum& s, bool swapped) {
    fixture::measurement m;
    m.fxv = s.fxv;
    m.lxv = s.lxv;
    m.npt = s.npt;
    m.csf = s.csf;
    m.swapped = swapped;
    opusw::file f = fixture::solar_measurement(m);
    // The block is replaced after the measurement is built, which leaves NPT as given. That is how
    // a case gets a block longer or shorter than its NPT.
    fixture::find_block(f, 1031)->floats = s.block;
    return f;
}

// Puts the options ahead of the file names. The output name is joined to its option, as in
// "-FSNGC", and the files are named relative to the directory the tool runs in.
std::vector<std::string> export_args(char form, bool swapped,
                                     const std::vector<std::string>& files) {
    std::vector<std::string> args(std::begin(site_args), std::end(site_args));
    if (swapped) args.push_back("-s");
    args.push_back(std::string("-") + form + "SNGC");
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

// This line goes to standard output, not standard error. The failure cases show when it appears:
// it is absent if the bnr file cannot be created, and present if a later write or the summary
// fails.
const char* form_line(char form) {
    return form == 'F' ? "   Writing FORTRAN file\n" : "   Writing C file\n";
}

// ---- Successful exports ------------------------------------------------------------------

struct export_case {
    // One spectrum and everything its export must produce. The same row serves both forms and both
    // byte orders, since neither the messages nor the numbers depend on the input's byte order.
    const char* what;
    spectrum in;
    const char* grid; // the progress line of the grid, as the file states it
    // Whether the reversing line is expected; true exactly for the rows whose first wavenumber is
    // above the last.
    bool reversed;
    bnr_numbers out;
    const char* first; // summary lines 5 and 6
    const char* last;
};

// Spacing is the distance between the ends divided by NPT - 1, taken as positive: 4000 to 3985
// with 4 points gives 15 / 3 = 5, and NPT 0 gives 10 / -1, shown as 10. The second row keeps its
// spacing as an expression, because the comparison is by bytes and 4002.6 - 3999.6 need not be
// exactly 3 in binary.
const export_case export_cases[] = {
    {"descending, NPT equal to the block, scaled",
     {4000.0, 3985.0, 4, {1, 2, 3, 4}, 0.5},
     "     4000.0000 to    3985.0000        4 points spaced at   5.00000000\n",
     true,
     {3985.0, 4000.0, 5.0, {2.0f, 1.5f, 1.0f, 0.5f}},
     "3985",
     "4000"},
    {"ascending, exported as read",
     {3999.6, 4002.6, 4, {1, 2, 3, 4}, 2.0},
     "     3999.6000 to    4002.6000        4 points spaced at   1.00000000\n",
     false,
     {3999.6, 4002.6, (4002.6 - 3999.6) / 3.0, {2, 4, 6, 8}},
     "4000",
     "4003"},
    {"descending, block longer than NPT: the NPT values reversed, no more",
     {4000.0, 3990.0, 3, {1, 2, 3, 4, 5}, 1.0},
     "     4000.0000 to    3990.0000        3 points spaced at   5.00000000\n",
     true,
     {3990.0, 4000.0, 5.0, {3, 2, 1}},
     "3990",
     "4000"},
    {"ascending, block longer than NPT: the first NPT values",
     {3990.0, 4000.0, 3, {1, 2, 3, 4, 5}, 2.0},
     "     3990.0000 to    4000.0000        3 points spaced at   5.00000000\n",
     false,
     {3990.0, 4000.0, 5.0, {2, 4, 6}},
     "3990",
     "4000"},
    {"NPT of 0: the whole block, as no grid says otherwise",
     {3990.0, 4000.0, 0, {1, 2}, 1.0},
     "     3990.0000 to    4000.0000        0 points spaced at  10.00000000\n",
     false,
     {3990.0, 4000.0, 10.0, {1, 2}},
     "3990",
     "4000"},
    {"ascending, block shorter than NPT: the block as read",
     {3990.0, 4000.0, 6, {1, 2, 3}, 1.0},
     "     3990.0000 to    4000.0000        6 points spaced at   2.00000000\n",
     false,
     {3990.0, 4000.0, 2.0, {1, 2, 3}},
     "3990",
     "4000"},
    {"NPT of 1: infinite spacing",
     {4000.0, 3985.0, 1, {7}, 1.0},
     "     4000.0000 to    3985.0000        1 points spaced at          inf\n",
     true,
     {3985.0, 4000.0, INFINITY, {7}},
     "3985",
     "4000"},
};

// Runs the seven rows in two forms and two byte orders, 28 runs in all, and compares the exit
// status, both output streams and both files in full.
TEST(export_golden, forms_and_byte_orders) {
    for (const auto& c : export_cases)
        for (char form : {'F', 'C'})
            for (bool swapped : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (form == 'F' ? ", -F" : ", -R") +
                             (swapped ? ", other byte order with -s" : ""));
                // A new directory for each run keeps the listing check below exact: a leftover
                // from an earlier run cannot hide a missing file or look like an extra one.
                qtest::temp_dir dir;
                ASSERT_TRUE(fixture::write(dir.file("f.0"), spectrum_file(c.in, swapped)));
                // The loop's 'C' stands for the expected form only; the option that asks for it is
                // -R.
                const auto r = qtest::run_quorix(
                    export_args(form == 'F' ? 'F' : 'R', swapped, {"f.0"}), dir.path);
                const std::string header = header_text();
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.out, form_line(form));
                EXPECT_EQ(export_lines(r.err), lines_of_success(header, c.grid, c.reversed));
                EXPECT_EQ(qtest::read_file(dir.file("SNGC.bnr")),
                          bnr_bytes(form == 'F', header, c.out));
                EXPECT_EQ(qtest::read_file(dir.file("quorix.out")),
                          summary(header, c.first, c.last));
                // The listing is compared in byte order, in which the capitals of "SNGC.bnr" come
                // before "f.0". A temporary file left by the tool would appear here as an extra
                // name.
                EXPECT_EQ(qtest::list_dir(dir.path),
                          (std::vector<std::string>{"SNGC.bnr", "f.0", "quorix.out"}));
            }
}

// First equal to last with NPT 1: 0/0 gives a spacing that is not a number, and
// the export goes on and writes it.
TEST(export_golden, npt_1_equal_ends) {
    qtest::temp_dir dir;
    ASSERT_TRUE(
        fixture::write(dir.file("f.0"), spectrum_file({4000.0, 4000.0, 1, {3}, 1.0}, false)));
    const auto r = qtest::run_quorix(export_args('F', false, {"f.0"}), dir.path);
    EXPECT_EQ(r.status, 0);
    const std::string bnr = qtest::read_file(dir.file("SNGC.bnr"));
    // A FORTRAN file takes 132 bytes besides its values: 88 for the header record, 36 for the
    // numbers and 8 for the length marks around the values. One float makes it 136.
    ASSERT_EQ(bnr.size(), 136u);
    double spacing;
    // The spacing starts at byte 108: 88 bytes of header record, 4 for the next record's length
    // mark, then two doubles of 8 bytes each.
    std::memcpy(&spacing, bnr.data() + 108, 8);
    // Only the kind of value is checked. A NaN has many bit patterns and its sign may or may not
    // be printed, so neither the bytes nor the progress line can be compared whole as in the other
    // tests.
    EXPECT_TRUE(std::isnan(spacing));
    EXPECT_NE(r.err.find(" points spaced at "), std::string::npos);
    // The values begin at byte 128, after the closing mark of the second record and the opening
    // mark of the third.
    EXPECT_EQ(bnr.substr(128, 4), raw(3.0f));
}

// A header text that would pass 79 characters is cut at 79, in the progress line,
// the bnr header field and the summary.
TEST(export_golden, long_header_text) {
    qtest::temp_dir dir;
    opusw::file f = spectrum_file(export_cases[0].in, false);
    // Printed with one decimal, 1e20 takes 23 characters where the header normally has 6, which is
    // enough to pass the limit.
    fixture::set_item(*fixture::find_block(f, 32), opusw::real64("DUR", 1e20));
    ASSERT_TRUE(fixture::write(dir.file("f.0"), f));
    const auto r = qtest::run_quorix(export_args('F', false, {"f.0"}), dir.path);
    const std::string header = header_text("100000000000000000000.0");
    // Confirms that the expected text really reached the limit; a shorter one would let the test
    // pass without trying the cut.
    ASSERT_EQ(header.size(), 79u);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(export_lines(r.err), lines_of_success(header, export_cases[0].grid, true));
    EXPECT_EQ(qtest::read_file(dir.file("SNGC.bnr")), bnr_bytes(true, header, export_cases[0].out));
    // The duration appears uncut on its own line of the summary; the limit of 79 holds for the
    // header text only.
    EXPECT_EQ(qtest::read_file(dir.file("quorix.out")),
              summary(header, "3985", "4000", "100000000000000000000.0"));
}

// The second file of a run replaces the first's bnr file and summary.
TEST(export_golden, two_exports_of_one_name) {
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("a.0"), spectrum_file(export_cases[0].in, false)));
    ASSERT_TRUE(fixture::write(dir.file("b.0"), spectrum_file(export_cases[1].in, false)));
    const auto r = qtest::run_quorix(export_args('F', false, {"a.0", "b.0"}), dir.path);
    const std::string header = header_text();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "   Writing FORTRAN file\n   Writing FORTRAN file\n");
    // The messages of both files are in one stream, and export_lines would stop at the first
    // file's header. The search starts from the second file's own line so that its messages are
    // the ones compared.
    const size_t second = r.err.find(" File: <b.0>");
    ASSERT_NE(second, std::string::npos) << r.err;
    EXPECT_EQ(export_lines(r.err.substr(second)),
              lines_of_success(header, export_cases[1].grid, false));
    // The second spectrum has other ends and values than the first, so a file left over from the
    // first export cannot pass these two checks.
    EXPECT_EQ(qtest::read_file(dir.file("SNGC.bnr")), bnr_bytes(true, header, export_cases[1].out));
    EXPECT_EQ(qtest::read_file(dir.file("quorix.out")), summary(header, "4000", "4003"));
}

// A block of more than 2 MiB, which takes its room in large pages where it can.
TEST(export_golden, large_block) {
    // 524289 floats are 2097156 bytes, one float more than 2 MiB.
    const int n = (1 << 19) + 1;
    std::vector<float> want = fixture::ramp(n);
    // Multiplying by 0.25 only changes a float's exponent here, so the expected values are exact
    // and no rounding enters the byte comparison.
    for (float& v : want)
        v *= 0.25f;
    qtest::temp_dir dir;
    // Ends of 0 and n - 1 with n points give a spacing of exactly 1.
    ASSERT_TRUE(fixture::write(dir.file("f.0"),
                               spectrum_file({0.0, n - 1.0, n, fixture::ramp(n), 0.25}, false)));
    const auto r = qtest::run_quorix(export_args('R', false, {"f.0"}), dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(qtest::read_file(dir.file("SNGC.bnr")),
              bnr_bytes(false, header_text(), {0.0, n - 1.0, 1.0, want}));
}

// ---- Failures ----------------------------------------------------------------------------

const spectrum small = {4000.0, 3985.0, 4, {1, 2, 3, 4}, 0.5};
// These are the numbers of the first export case, and that is why export_cases[0].out serves below
// as the content expected when this spectrum's bnr file is written whole.
const char* const small_grid =
    "     4000.0000 to    3985.0000        4 points spaced at   5.00000000\n";
// Its values take 8192 bytes, more than the 4096 byte limit used below, so writing fails partway
// through them. It is ascending, so its messages have no reversing line.
const spectrum big = {0.0, 2047.0, 2048, fixture::ramp(2048), 1.0};
const char* const big_grid =
    "        0.0000 to    2047.0000     2048 points spaced at   1.00000000\n";

// Which output name is taken by a directory before the run. A file cannot be created or replaced
// under that name, and this holds for root too, unlike a refusal by permissions.
enum class setup { none, bnr_is_dir, out_is_dir };

// An input, a change to make to it, an obstacle to place in the directory, and the result the run
// must have.
struct failure_case {
    const char* what;
    spectrum in;
    // Applied to the file in memory before it is written. It is called without a test for null, so
    // a case that needs no change must name no_change.
    void (*change)(opusw::file&);
    setup place;
    int status;
    const char* out;
    std::string err_tail; // the export's lines
    bool bnr_written;     // SNGC.bnr holds the whole export
};

void no_change(opusw::file&) {}
void drop_data(opusw::file& f) {
    fixture::drop_block(f, 1031);
}
// The stated length grows to 100000 words while the block still has its few values, so the
// directory entry promises far more data than the file holds.
void block_past_end(opusw::file& f) {
    fixture::find_block(f, 1031)->length_words = 100000;
}

// The table is built by a function because its messages contain the header text, computed at run
// time. The status tells how far the run got: 1 when the data block is missing, 3 when its data
// are refused, 4 when the bnr file cannot be created, 7 when the summary cannot be written.
std::vector<failure_case> failure_cases() {
    const std::string header = header_text();
    const std::string read_small = lines_to_read(header, small_grid);
    // The messages up to the point where the bnr file is about to be created, for cases that read
    // the small spectrum without trouble and fail later.
    const std::string open_small =
        read_small + "Reversing order of data.\n" + "  Opening bnr file: SNGC.bnr\n";
    // Refused data end the run before the reversing and opening lines, and so before any output
    // file exists. A descending block shorter than NPT belongs here, whereas an ascending one is
    // exported as read.
    const std::string refused = " *Cannot read data.\n";
    return {
        {"descending block shorter than NPT",
         {4000.0, 3985.0, 6, {1, 2, 3}, 1.0},
         no_change,
         setup::none,
         3,
         "",
         lines_to_read(header,
                       "     4000.0000 to    3985.0000        6 points spaced at   3.00000000\n") +
             refused,
         false},
        {"first wavenumber not a number",
         {NAN, 3985.0, 4, {1, 2, 3, 4}, 1.0},
         no_change,
         setup::none,
         3,
         "",
         lines_to_read(header,
                       "           nan to    3985.0000        4 points spaced at          nan\n") +
             refused,
         false},
        {"last wavenumber infinite",
         {4000.0, -INFINITY, 4, {1, 2, 3, 4}, 1.0},
         no_change,
         setup::none,
         3,
         "",
         lines_to_read(header,
                       "     4000.0000 to         -inf        4 points spaced at          inf\n") +
             refused,
         false},
        {"scale factor infinite",
         {4000.0, 3985.0, 4, {1, 2, 3, 4}, INFINITY},
         no_change,
         setup::none,
         3,
         "",
         read_small + refused,
         false},
        {"no data block", small, drop_data, setup::none, 1, "",
         header_line(header) + small_grid + "  Reading Spectra data block : 407x\n" +
             " *Cannot find data block : SNGC 407x\n",
         false},
        {"data block past the end of the file", small, block_past_end, setup::none, 3, "",
         read_small + refused, false},
        {"bnr file cannot be created", small, no_change, setup::bnr_is_dir, 4, "",
         open_small + " *Cannot create SNGC.bnr bnr file.\n", false},
        {"summary cannot be created", small, no_change, setup::out_is_dir, 7,
         "   Writing FORTRAN file\n",
         open_small + "  Closed bnr file: SNGC.bnr\n" + "*Cannot write quorix.out\n", true},
    };
}

TEST(export_failures, results_messages_and_files) {
    const std::string old_summary = "summary of an earlier run\n";
    for (const auto& c : failure_cases()) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        opusw::file f = spectrum_file(c.in, false);
        // The change must come before the file is written, as the tool sees only what is on disk.
        c.change(f);
        ASSERT_TRUE(fixture::write(dir.file("f.0"), f));
        switch (c.place) {
        case setup::none:
            qtest::write_text(dir.file("quorix.out"), old_summary);
            break;
        case setup::bnr_is_dir:
            // The directory made here stays in the final listing under the bnr name, so the
            // expected names below include it although no bnr file was written.
            ASSERT_EQ(mkdir(dir.file("SNGC.bnr").c_str(), 0755), 0);
            qtest::write_text(dir.file("quorix.out"), old_summary);
            break;
        case setup::out_is_dir:
            // No earlier summary is written in this case, since the directory occupies its name.
            ASSERT_EQ(mkdir(dir.file("quorix.out").c_str(), 0755), 0);
            break;
        }
        const auto r = qtest::run_quorix(export_args('F', false, {"f.0"}), dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(export_lines(r.err), c.err_tail);
        if (c.bnr_written) {
            EXPECT_EQ(qtest::read_file(dir.file("SNGC.bnr")),
                      bnr_bytes(true, header_text(), export_cases[0].out));
        } else if (c.place == setup::none) {
            // Checked only when nothing was placed at the name; with a directory there, the name
            // exists whatever the tool does.
            EXPECT_FALSE(qtest::file_exists(dir.file("SNGC.bnr")));
        }
        // Until the bnr file is written and closed, an earlier summary stays as it was.
        if (c.place != setup::out_is_dir) {
            EXPECT_EQ(qtest::read_file(dir.file("quorix.out")), old_summary);
        }
        // Nothing but what was there and what was written whole.
        std::vector<std::string> names = {"SNGC.bnr", "f.0", "quorix.out"};
        // Removes "SNGC.bnr", which must therefore stay the first entry of the list above.
        if (!c.bnr_written && c.place == setup::none) names.erase(names.begin());
        EXPECT_EQ(qtest::list_dir(dir.path), names);
    }
}

// ---- Writes that are lost ----------------------------------------------------------------
// A file-size limit and a full disk, in the bnr file (its last bytes at the close,
// or a piece of its values on the way) and in the summary: today's result and
// message, every earlier output file byte for byte as it was, and no file left
// behind under any name.

const char* const earlier_bnr = "bnr file of an earlier run\n";
const char* const earlier_summary = "summary of an earlier run\n";

// The point at which the space runs out, in the order in which a run reaches them.
enum class lost { at_bnr_close, in_bnr_values, in_summary };

struct lost_case {
    const char* what;
    lost where;
    // In bytes, for each file the tool writes. The full-disk test does not use it.
    long long size_limit; // for the size-limit runs
};

// The small spectrum's bnr file has 132 + 16 = 148 bytes. A limit of 100 stops it, while 160 lets
// it through and stops the summary, which has at least 169. The big spectrum needs 132 + 8192 =
// 8324 bytes, so 4096 is reached among its values.
const lost_case lost_cases[] = {
    {"the bnr file's last bytes at its close", lost::at_bnr_close, 100},
    {"a piece of the bnr file's values", lost::in_bnr_values, 4096},
    {"the summary", lost::in_summary, 160},
};

// The fixture, the earlier files and what the run must say for `c`.
struct lost_run {
    spectrum in;
    // Whether a bnr file stands in the directory before the run. The flag has the same name as the
    // text constant above; in check_lost_run the flag is want.earlier_bnr and the text is the
    // plain name.
    bool earlier_bnr;
    int status;
    std::string err_tail;
};

// The input, the starting files and the expected messages come from this one place, so the
// size-limit and full-disk tests hold the tool to the same result for the same kind of loss.
lost_run lost_run_of(const lost_case& c) {
    const std::string header = header_text();
    const std::string open_small = lines_to_read(header, small_grid) +
                                   "Reversing order of data.\n" + "  Opening bnr file: SNGC.bnr\n";
    switch (c.where) {
    case lost::at_bnr_close:
        // A loss at the close and a loss among the values give the same status and message. In
        // both, the line saying that the file was closed must be missing.
        return {small, true, 6, open_small + " *Cannot write data of SNGC.bnr bnr file.\n"};
    case lost::in_bnr_values:
        return {big, true, 6,
                lines_to_read(header, big_grid) + "  Opening bnr file: SNGC.bnr\n" +
                    " *Cannot write data of SNGC.bnr bnr file.\n"};
    case lost::in_summary:
        break;
    }
    // No earlier bnr file here: on the full disk its room would come free when the
    // new one replaced it, and the summary would fit.
    return {small, false, 7,
            open_small + "  Closed bnr file: SNGC.bnr\n" + "*Cannot write quorix.out\n"};
}

// Common checks for both ways of losing a write. more names the files the test itself added, which
// the listing must contain besides the usual three.
void check_lost_run(const lost_case& c, const qtest::run_result& r, const qtest::temp_dir& dir,
                    const std::vector<std::string>& more) {
    const lost_run want = lost_run_of(c);
    EXPECT_EQ(r.status, want.status);
    EXPECT_EQ(r.out, "   Writing FORTRAN file\n");
    EXPECT_EQ(export_lines(r.err), want.err_tail);
    EXPECT_EQ(qtest::read_file(dir.file("quorix.out")), earlier_summary);
    // "SNGC.bnr" is expected in each case: either the earlier file, untouched, or the new one
    // written whole before the summary failed.
    std::vector<std::string> names = {"SNGC.bnr", "f.0", "quorix.out"};
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    if (want.earlier_bnr) {
        EXPECT_EQ(qtest::read_file(dir.file("SNGC.bnr")), earlier_bnr);
    } else {
        // Losing the summary does not undo the bnr file, which was complete and closed by then.
        EXPECT_EQ(qtest::read_file(dir.file("SNGC.bnr")),
                  bnr_bytes(true, header_text(), export_cases[0].out));
    }
    EXPECT_EQ(qtest::list_dir(dir.path), names);
}

// Must run before the tool starts, and on a small disk before the disk is filled, or there would
// be no room for these files.
void write_earlier_files(const qtest::temp_dir& dir, const lost_case& c) {
    if (lost_run_of(c).earlier_bnr) qtest::write_text(dir.file("SNGC.bnr"), earlier_bnr);
    qtest::write_text(dir.file("quorix.out"), earlier_summary);
}

TEST(export_lost_writes, file_size_limit) {
    for (const auto& c : lost_cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        ASSERT_TRUE(fixture::write(dir.file("f.0"), spectrum_file(lost_run_of(c).in, false)));
        write_earlier_files(dir, c);
        qtest::run_options limited;
        // The limit is passed with the run's options, so the fixture and the earlier files are
        // written without it.
        limited.file_size_limit = c.size_limit;
        const auto r = qtest::run_quorix(export_args('F', false, {"f.0"}), dir.path, limited);
        check_lost_run(c, r, dir, {});
    }
}

TEST(export_lost_writes, full_disk) {
    for (const auto& c : lost_cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        // Must exist before any file is written, so that they all land on it. Being declared after
        // dir, it is also destroyed before dir.
        qtest::small_disk disk(dir.path, 64);
        if (!disk.why_not.empty()) GTEST_SKIP() << "no small disk to fill: " << disk.why_not;
        ASSERT_TRUE(fixture::write(dir.file("f.0"), spectrum_file(lost_run_of(c).in, false)));
        // The input and the earlier files are in place first; the filling then takes what room is
        // left, and the tool's own writes are the ones that fail.
        write_earlier_files(dir, c);
        // Room for the one page of the small bnr file only when the summary is lost.
        ASSERT_TRUE(qtest::fill_disk(dir.path, "filler", c.where == lost::in_summary ? 1 : 0));
        const auto r = qtest::run_quorix(export_args('F', false, {"f.0"}), dir.path);
        // The file that fills the disk is still there after the run, so the listing has to allow
        // for it.
        check_lost_run(c, r, dir, {"filler"});
    }
}

// A directory that does not let the bnr file be created; the tests run as root
// run the tool as nobody, for whom it is read-only.
TEST(export_failures, read_only_directory) {
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("f.0"), spectrum_file(small, false)));
    // Without write permission no file can be created in the directory, so this comes after the
    // fixture is written. Read and search permission remain, and the input can still be opened.
    ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
    const std::string why = qtest::nobody_cannot_run_in(dir.path);
    if (!why.empty()) GTEST_SKIP() << why;
    qtest::run_options nobody;
    nobody.as_nobody = true;
    const auto r = qtest::run_quorix(export_args('R', false, {"f.0"}), dir.path, nobody);
    // Removing entries from a directory needs write permission on it, so the permission is given
    // back before dir goes out of scope.
    chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(" *Cannot create SNGC.bnr bnr file.\n"), std::string::npos);
    EXPECT_EQ(qtest::list_dir(dir.path), std::vector<std::string>{"f.0"});
}

// ---- What is at the names ------------------------------------------------------------------

mode_t mode_of(const std::string& path) {
    struct stat st;
    // lstat reports a symbolic link itself and not its target, which the link test depends on. A
    // missing file gives 0, which matches neither a regular file nor a link.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// New files get the permissions a plain creation gives them under the umask, not
// those of a temporary file.
TEST(export_files, permissions_follow_the_umask) {
    // A plain creation asks for 0666 and the mask takes its bits away: 0666 without 022 is 0644,
    // without 077 it is 0600, and without 002 it is 0664.
    const std::pair<int, mode_t> cases[] = {{022, 0644}, {077, 0600}, {002, 0664}};
    for (const auto& [mask, want] : cases) {
        SCOPED_TRACE(mask);
        qtest::temp_dir dir;
        ASSERT_TRUE(fixture::write(dir.file("f.0"), spectrum_file(small, false)));
        qtest::run_options masked;
        masked.umask = mask;
        const auto r = qtest::run_quorix(export_args('F', false, {"f.0"}), dir.path, masked);
        EXPECT_EQ(r.status, 0);
        // The whole mode is compared, file type included, so a link or a directory at the name
        // would fail as well as wrong permissions.
        EXPECT_EQ(mode_of(dir.file("SNGC.bnr")), S_IFREG | want);
        EXPECT_EQ(mode_of(dir.file("quorix.out")), S_IFREG | want);
        EXPECT_EQ(qtest::list_dir(dir.path),
                  (std::vector<std::string>{"SNGC.bnr", "f.0", "quorix.out"}));
    }
}

// Symbolic links at both names are followed: the files they point to get the
// new content and the links stay (outfile_test has links into other directories
// and to devices).
TEST(export_files, symbolic_links_are_followed) {
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("f.0"), spectrum_file(small, false)));
    qtest::write_text(dir.file("kept.txt"), "not a bnr file\n");
    // One link points to an existing file and the other to a name that does not exist yet, so both
    // replacing and creating through a link are tried. The targets are relative and are looked up
    // in the directory of the link.
    ASSERT_EQ(symlink("kept.txt", dir.file("SNGC.bnr").c_str()), 0);
    ASSERT_EQ(symlink("summary.txt", dir.file("quorix.out").c_str()), 0);
    const auto r = qtest::run_quorix(export_args('F', false, {"f.0"}), dir.path);
    const std::string header = header_text();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(export_lines(r.err), lines_of_success(header, small_grid, true));
    EXPECT_TRUE(S_ISLNK(mode_of(dir.file("SNGC.bnr"))));
    EXPECT_TRUE(S_ISLNK(mode_of(dir.file("quorix.out"))));
    EXPECT_EQ(qtest::read_file(dir.file("kept.txt")), bnr_bytes(true, header, export_cases[0].out));
    EXPECT_EQ(qtest::read_file(dir.file("summary.txt")), summary(header, "3985", "4000"));
    // All five names and no others: the new content went into the targets, and nothing temporary
    // stayed beside the links.
    EXPECT_EQ(qtest::list_dir(dir.path), (std::vector<std::string>{"SNGC.bnr", "f.0", "kept.txt",
                                                                   "quorix.out", "summary.txt"}));
}

// An existing file the user may not write is not replaced: the bnr file is
// refused as one that cannot be created (4), the summary as one that cannot be
// written (7). Run as nobody when the tests run as root, who may write any file.
TEST(export_files, read_only_files_are_not_replaced) {
    const std::string header = header_text();
    const std::string open_small = lines_to_read(header, small_grid) +
                                   "Reversing order of data.\n" + "  Opening bnr file: SNGC.bnr\n";
    struct read_only_case {
        const char* what;
        const char* name;
        int status;
        const char* out;
        std::string err_tail;
    };
    const read_only_case cases[] = {
        {"the bnr file", "SNGC.bnr", 4, "", open_small + " *Cannot create SNGC.bnr bnr file.\n"},
        {"the summary", "quorix.out", 7, "   Writing FORTRAN file\n",
         open_small + "  Closed bnr file: SNGC.bnr\n" + "*Cannot write quorix.out\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        ASSERT_TRUE(fixture::write(dir.file("f.0"), spectrum_file(small, false)));
        qtest::write_text(dir.file(c.name), "read-only\n");
        ASSERT_EQ(chmod(dir.file(c.name).c_str(), 0444), 0);
        // The directory is opened to all users so that the only obstacle is the file's own 0444.
        // Replacing a file by renaming needs permission on the directory alone, so here a tool
        // that did not look at the file itself could succeed.
        ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
        const std::string why = qtest::nobody_cannot_run_in(dir.path);
        if (!why.empty()) GTEST_SKIP() << why;
        qtest::run_options nobody;
        nobody.as_nobody = true;
        const auto r = qtest::run_quorix(export_args('F', false, {"f.0"}), dir.path, nobody);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(export_lines(r.err), c.err_tail);
        EXPECT_EQ(qtest::read_file(dir.file(c.name)), "read-only\n");
        // Content and mode are both checked: a file put back with the same text but newly created
        // would most likely show other permissions.
        EXPECT_EQ(mode_of(dir.file(c.name)), S_IFREG | 0444);
        std::vector<std::string> names = {"f.0", c.name};
        // The summary comes last, so when it is refused the bnr file has already been written.
        if (c.status == 7) names.push_back("SNGC.bnr");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(qtest::list_dir(dir.path), names);
    }
}

// ---- Real files --------------------------------------------------------------------------

int32_t le32(const std::string& s, int64_t at) {
    // A position outside the string yields 0 instead of reading past it. For a file too short to
    // have a directory, find_entry then gets a count of 0, its loop does not run, and the file
    // counts as having no such entry.
    int32_t v = 0;
    if (at >= 0 && at + 4 <= static_cast<int64_t>(s.size())) std::memcpy(&v, s.data() + at, 4);
    return v;
}

// The first directory entry of `type` (flag bits above bit 29 ignored).
bool find_entry(const std::string& s, int32_t type, int32_t* length, int32_t* offset) {
    // The directory's position is stored at byte 12 and its entry count in the four bytes just
    // before it; with the directory at 24, the count is read at 20.
    const int32_t dir = le32(s, 12);
    const int32_t count = le32(s, int64_t{dir} - 4);
    // Entry i ends at dir + 12 * (i + 1), so the second condition stops the search before an entry
    // that the file does not hold whole, whatever the count says. Entry 0 is not examined.
    for (int32_t i = 1; i < count && int64_t{dir} + 12 * (i + 1) <= static_cast<int64_t>(s.size());
         ++i) {
        const int64_t at = int64_t{dir} + 12 * int64_t{i};
        // An entry is three numbers of 4 bytes: type, length in words and offset in bytes. The
        // mask keeps bits 0 to 29 of the type.
        if ((le32(s, at) & 0x3FFFFFFF) == type) {
            *length = le32(s, at + 4);
            *offset = le32(s, at + 8);
            return true;
        }
    }
    // length and offset are not set in this case, so callers must test the result before they use
    // them.
    return false;
}

// A parameter that the block does not hold keeps its 0. For NPT this has the same effect as a
// stated 0: the whole data block is expected.
struct spectrum_params {
    int32_t npt = 0;
    double fxv = 0, lxv = 0, csf = 0;
};

// Walks the items of a parameter block: name (4), type (2), length in words (2),
// value.
spectrum_params read_params(const std::string& s, int32_t offset, int32_t length) {
    spectrum_params p;
    int64_t at = offset;
    // The length counts words of 4 bytes, the offset counts bytes.
    const int64_t end = int64_t{offset} + 4 * int64_t{length};
    // The 8 bytes of an item's head must lie inside both the block and the file, so a block
    // without an END item still ends the walk.
    while (at + 8 <= end && at + 8 <= static_cast<int64_t>(s.size())) {
        // The names compared are three letters long; the fourth byte of the field is left out.
        const std::string name(s.data() + at, 3);
        int16_t words;
        std::memcpy(&words, s.data() + at + 6, 2);
        if (name == "END") break;
        const char* value = s.data() + at + 8;
        if (name == "NPT")
            std::memcpy(&p.npt, value, 4);
        else if (name == "FXV")
            std::memcpy(&p.fxv, value, 8);
        else if (name == "LXV")
            std::memcpy(&p.lxv, value, 8);
        else if (name == "CSF")
            std::memcpy(&p.csf, value, 8);
        // The item's length is in units of 2 bytes: a double has 4 of them and moves the walk on
        // by 8 + 8 = 16 bytes, a 4-byte integer has 2 and moves it on by 12.
        at += 8 + 2 * int64_t{words};
    }
    return p;
}

// Every sample with a single-channel spectrum exports the grid's points of its data
// block (NPT values when the block holds more), scaled by CSF, in ascending
// wavenumber order.
TEST(export_samples, single_channel_blocks) {
    const std::string samples = qtest::samples_dir();
    if (samples.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    int exported = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(samples)) {
        if (!e.is_regular_file()) continue;
        const std::string path = e.path().string();
        const std::string s = qtest::read_file(path);
        // These are set only by a successful find_entry. The condition below skips the file unless
        // both searches succeed, so none of them is read unset.
        int32_t data_length, data_offset, par_length, par_offset;
        if (!find_entry(s, 1031, &data_length, &data_offset) ||
            !find_entry(s, 1047, &par_length, &par_offset))
            continue;
        SCOPED_TRACE(path);
        const spectrum_params p = read_params(s, par_offset, par_length);
        ASSERT_GE(data_length, 1);
        // Together with the line above, this makes sure that the copy of the expected values stays
        // inside the file's bytes.
        ASSERT_LE(int64_t{data_offset} + 4 * int64_t{data_length}, static_cast<int64_t>(s.size()));
        // NPT 3 with a block of 5 gives 3 points; NPT 0 or an NPT of 6 with a block of 3 gives the
        // whole block. The hand-made export cases follow the same rule.
        const int32_t points = p.npt >= 1 && p.npt < data_length ? p.npt : data_length;
        std::vector<float> want(static_cast<size_t>(points));
        std::memcpy(want.data(), s.data() + data_offset, want.size() * 4);
        // The product is formed in double and rounded once to float, since the result is compared
        // by bytes and another order of rounding could change the last bit.
        for (float& v : want)
            v = static_cast<float>(static_cast<double>(v) * p.csf);
        const bool descending = p.fxv > p.lxv;
        if (descending) {
            // A descending spectrum is exported only if its block holds all NPT points; otherwise
            // the tool refuses the data, as the failure cases show. A sample outside this range
            // would have no expected output.
            ASSERT_GE(p.npt, 1);
            ASSERT_LE(p.npt, data_length);
            std::reverse(want.begin(), want.begin() + p.npt);
        }
        // 4000 to 3985 with 4 points gives -15 / 3 = -5 first, and the next line turns it into 5.
        // An ascending file with NPT 0 divides by -1 and is turned round the same way.
        double spacing = (p.lxv - p.fxv) / static_cast<double>(p.npt - 1);
        if (spacing < 0) spacing = (p.fxv - p.lxv) / static_cast<double>(p.npt - 1);

        qtest::temp_dir dir;
        const auto r = qtest::run_quorix({"-FSNGC", path}, dir.path);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::string bnr = qtest::read_file(dir.file("SNGC.bnr"));
        ASSERT_EQ(bnr.size(), 132 + want.size() * 4);
        const double first = descending ? p.lxv : p.fxv;
        const double last = descending ? p.fxv : p.lxv;
        // The 28 bytes inside the second record's marks: three doubles and the 4-byte count,
        // starting at 88 + 4 = 92.
        EXPECT_EQ(bnr.substr(92, 28), raw(first) + raw(last) + raw(spacing) + raw(points));
        EXPECT_EQ(bnr.substr(128, want.size() * 4), f32s(want));
        ++exported;
    }
    // Without this, a folder holding no suitable file would count as a passed test although
    // nothing had been compared.
    if (exported == 0) GTEST_SKIP() << "no sample holds a single-channel spectrum";
}

// ---- A FORTRAN client --------------------------------------------------------------------

constexpr char fortran_reader[] = R"(program rdbnr
  implicit none
  character(len=80) :: head
  double precision :: first, last, spacing
  integer :: n, i, ios
  real, allocatable :: y(:)
  open(10, file='SNGC.bnr', form='unformatted', access='sequential', status='old')
  read(10) head
  read(10) first, last, spacing, n
  allocate(y(n))
  read(10) y
  read(10, iostat=ios)
  close(10)
  write(*, '(A,A,A)') '[', head, ']'
  write(*, '(Z16.16)') transfer(first, 0_8)
  write(*, '(Z16.16)') transfer(last, 0_8)
  write(*, '(Z16.16)') transfer(spacing, 0_8)
  write(*, '(I0)') n
  do i = 1, n
    write(*, '(Z8.8)') transfer(y(i), 0)
  end do
  if (is_iostat_end(ios)) write(*, '(A)') 'END'
end program rdbnr
)";

// A value's bits as Z editing prints them.
std::string hex(double v) {
    // Comparing bits instead of decimal text leaves no room for a rounding difference between C++
    // and FORTRAN. Z16.16 prints 16 capital digits with leading zeros, so 4000.0 reads
    // 40AF400000000000 on both sides.
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return fmt("%016llX", static_cast<unsigned long long>(bits));
}

std::string hex(float v) {
    // The same for a 4-byte value, eight digits wide: 2.0 reads 40000000.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return fmt("%08X", static_cast<unsigned>(bits));
}

// The other tests compare against a layout built by the test helpers; this one lets gfortran's own
// runtime decide whether the record marks are right, as a wrong mark makes a read fail or return
// other values.
TEST(export_fortran, gfortran_reads_the_three_records) {
    if (std::system("command -v gfortran >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gfortran is not on PATH";
    qtest::temp_dir dir;
    const export_case& c = export_cases[0];
    ASSERT_TRUE(fixture::write(dir.file("f.0"), spectrum_file(c.in, false)));
    ASSERT_EQ(qtest::run_quorix(export_args('F', false, {"f.0"}), dir.path).status, 0);
    qtest::write_text(dir.file("rdbnr.f90"), fortran_reader);
    // The shell changes into the directory first, because the compiler and later the program name
    // their files without a path. The output goes to a file so that a failed step can show it.
    const std::string build =
        "cd '" + dir.path + "' && gfortran -o rdbnr rdbnr.f90 >build.log 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << qtest::read_file(dir.file("build.log"));
    const std::string run = "cd '" + dir.path + "' && ./rdbnr >read.txt 2>&1";
    ASSERT_EQ(std::system(run.c_str()), 0) << qtest::read_file(dir.file("read.txt"));

    // The reader prints the full 80-character field between brackets, so trailing padding is
    // compared too and not lost at the end of the line.
    std::string want = "[" + qtest::header_field(header_text()) + "]\n" + hex(c.out.first) + "\n" +
                       hex(c.out.last) + "\n" + hex(c.out.spacing) + "\n" +
                       std::to_string(c.out.values.size()) + "\n";
    for (float v : c.out.values)
        want += hex(v) + "\n";
    // The reader prints END only if a fourth read meets the end of the file, which shows that
    // nothing follows the three records.
    want += "END\n";
    EXPECT_EQ(qtest::read_file(dir.file("read.txt")), want);
}

} // namespace
