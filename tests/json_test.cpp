// The -J job, run as the built tool: lines compared byte for byte with the JSON
// worked out from each fixture's layout, and every line of fixtures and real
// files parsed by Python's json module and checked against -L, -C and the files'
// bytes (tests/json_check.py). File layout as the writer lays it out: a 24-byte
// header, the directory at 24 with room for one entry per block plus its own
// (3 words each), then the blocks in order, each padded to whole 4-byte words.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "astro/astro.h"
#include "fixtures.h"
#include "opus_writer.h"
#include "run_quorix.h"
#include "state/state.h"

namespace {

using namespace opusw;

// The shortest text of a double, as the line writes it.
std::string shortest(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Acquisition block (entry 1, at 72, 56 bytes), a single-channel data block
// (at 128, 16 bytes) and its parameters (at 144, 68 bytes, ending the file):
// NPT at 144, DAT at 156, DXU at 176, FXV at 188, END at 204.
file small_file() {
    file f;
    f.blocks.push_back(params(48, {enumeration("SGN", "0"), int32("NSS", 2), real64("RES", 0.02),
                                   string("GSG", "1"), end()}));
    f.blocks.push_back(data(1031, {1.0f, 2.0f, 3.0f, 4.0f}));
    f.blocks.push_back(params(1047, {int32("NPT", 4), string("DAT", "21/06/2010"),
                                     enumeration("DXU", "WN"), real64("FXV", 4000.0), end()}));
    return f;
}

const std::string small_dir =
    R"({"type":13312,"kind":["Directory block"],"offset":24,"length":12})";
const std::string small_48_head = R"({"type":48,"kind":["Acquisition parameters"],"offset":72,)"
                                  R"("length":14,"params":)";
const std::string small_1031 = R"({"type":1031,"kind":["Amplitude data","Sample data",)"
                               R"("Spectrum, undefined y-units"],"offset":128,"length":4})";
const std::string small_1047_head =
    R"({"type":1047,"kind":["Amplitude data","Sample data","Data status parameters",)"
    R"("Spectrum, undefined y-units"],"offset":144,"length":17,"params":)";

// The file has no FT block, so it does not load (4); the blocks are there all the same.
const std::string small_line =
    R"({"file":"a.0","byte_order":"little","blocks":[)" + small_dir + "," + small_48_head +
    R"({"SGN":"0","NSS":2,"RES":0.02,"GSG":"1"},"repeated":[]},)" + small_1031 + "," +
    small_1047_head + R"({"NPT":4,"DAT":"21/06/2010","DXU":"WN","FXV":4000},"repeated":[]}],)" +
    R"("result":4,"error":"*Could not find blocktype 40"})" + "\n";

// Cut at byte 200, inside FXV's value: the walk of 1047 stops before FXV, and the
// block, which ends past the end of the file, is marked and named as the walk's
// failure (3), over its items and before the load's.
const std::string cut_error =
    "*Block 4 (type 1047) of a.0 ends past the end of the file: 144 + 68 bytes > 200";
const std::string cut_line =
    R"({"file":"a.0","byte_order":"little","blocks":[)" + small_dir + "," + small_48_head +
    R"({"SGN":"0","NSS":2,"RES":0.02,"GSG":"1"},"repeated":[]},)" + small_1031 + "," +
    small_1047_head.substr(0, small_1047_head.size() - 10) + R"(,"past_end":true,"params":)" +
    R"({"NPT":4,"DAT":"21/06/2010","DXU":"WN"},"repeated":[]}],)" + R"("result":3,"error":")" +
    cut_error + "\"}\n";

// Read with -s, a file of this machine's byte order has no directory, as for -sL;
// that failure comes first, the load's (no acquisition block) after it.
const std::string swapped_line =
    R"({"file":"a.0","byte_order":"big","blocks":[],"result":2,"error":"*Could not get OPUS Dir block in a.0"})"
    "\n";

struct line_case {
    const char* what;
    std::vector<std::string> args;
    std::optional<size_t> truncate;
    std::string out, err;
    int status;
};

TEST(json, lines_of_a_file_that_does_not_load) {
    const line_case cases[] = {
        {"whole", {"-J", "a.0"}, {}, small_line, "a.0: *Could not find blocktype 40\n", 4},
        {"cut short", {"-J", "a.0"}, 200, cut_line, "a.0: " + cut_error + "\n", 3},
        {"read with -s",
         {"-s", "-J", "a.0"},
         {},
         swapped_line,
         "a.0: *Could not get OPUS Dir block in a.0\n",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        file f = small_file();
        f.truncate = c.truncate;
        ASSERT_TRUE(fixture::write(dir.file("a.0"), f));
        const auto r = qtest::run_quorix(c.args, dir.path);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, qtest::no_site_line + c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

// One block 160 at 48 (after a directory of 2 entries, 6 words): NSS at 48 (12
// bytes), A 60, NAN 76, INF 92, TNY 108 (16 each), TXT 124 (13 characters and a
// zero: 22), NSS 146, TXT 158 (12), "µm" 170 (16), UNK 186 (a type without a
// value, 8), END 194; 154 bytes, 39 words.
TEST(json, values_texts_and_repeated_names) {
    qtest::temp_dir dir;
    file f;
    const std::string text = "20\xB0"
                             "C \"q\" \\ \t\x01";
    f.blocks.push_back(
        params(160, {int32("NSS", -5), real64("A", 0.1 + 0.2),
                     real64("NAN", std::numeric_limits<double>::quiet_NaN()),
                     real64("INF", -std::numeric_limits<double>::infinity()),
                     real64("TNY", std::numeric_limits<double>::denorm_min()), string("TXT", text),
                     int32("NSS", 7), string("TXT", "\xE9t\xE9"), real64("\xB5m", 1.5),
                     raw("UNK", 7, 0), end()}));
    ASSERT_TRUE(fixture::write(dir.file("v.0"), f));
    const auto r = qtest::run_quorix({"-J", "v.0"}, dir.path);
    // Latin-1 B0, E9 and B5 are U+00B0, U+00E9 and U+00B5: C2 B0, C3 A9, C2 B5 in UTF-8.
    const std::string want =
        R"({"file":"v.0","byte_order":"little","blocks":[)"
        R"({"type":13312,"kind":["Directory block"],"offset":24,"length":6},)"
        R"({"type":160,"kind":["Sample origin parameters"],"offset":48,"length":39,"params":{)"
        R"("NSS":-5,"A":0.30000000000000004,"NAN":null,"INF":null,"TNY":5e-324,)"
        "\"TXT\":\"20\xC2\xB0"
        R"(C \"q\" \\ \t\u0001",)"
        "\"\xC2\xB5m\":1.5,"
        R"("UNK":null},"repeated":[{"name":"NSS","value":7},)"
        "{\"name\":\"TXT\",\"value\":\"\xC3\xA9t\xC3\xA9\"}]}],"
        R"("result":3,"error":"*Could not find blocktype 30"})"
        "\n";
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, qtest::no_site_line + "v.0: *Could not find blocktype 30\n");
    EXPECT_EQ(r.status, 3);
}

TEST(json, files_that_cannot_be_read_and_the_runs_status) {
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("a.0"), small_file()));
    qtest::write_text(dir.file("notes.txt"), "no spectra here\n");
    // The last failed file's result is the status, whatever follows it.
    const auto r = qtest::run_quorix({"-J", "a.0", "missing.0", "notes.txt", "a.0"}, dir.path);
    const std::string missing =
        R"({"file":"missing.0","byte_order":"little","blocks":[],"result":1,)"
        R"("error":"Cannot open missing.0 opus file: No such file or directory"})"
        "\n";
    const std::string notes = R"({"file":"notes.txt","byte_order":"little","blocks":[],)"
                              R"("result":2,"error":"*Could not get OPUS Dir block in notes.txt"})"
                              "\n";
    EXPECT_EQ(r.out, small_line + missing + notes + small_line);
    EXPECT_EQ(r.err, qtest::no_site_line +
                         "a.0: *Could not find blocktype 40\n"
                         "missing.0: Cannot open missing.0 opus file: No such file or directory\n"
                         "notes.txt: *Could not get OPUS Dir block in notes.txt\n"
                         "a.0: *Could not find blocktype 40\n");
    EXPECT_EQ(r.status, 4);
}

// A file that does not load gets the loader's reason for its result, the words
// the listing of -C gives that failure (one line there; for 1 the listing's two
// lines, "Cannot open" and the system's reason, make one).
TEST(json, every_load_failure_gives_the_listings_reason) {
    struct reason_case {
        int rc;
        std::vector<std::string> options; // before -J and -C
        int32_t dropped;                  // a block left out, or 0
        const char* dat;                  // DAT of the phase block
        std::string reason;
    };
    const reason_case cases[] = {
        {1, {}, 0, nullptr, "Cannot open m.0 opus file: No such file or directory"},
        {3, {}, 48, nullptr, "*Could not find blocktype 30"},
        {4, {}, 64, nullptr, "*Could not find blocktype 40"},
        {5, {}, 96, nullptr, "*Could not find blocktype 60"},
        {6, {}, 32, nullptr, "*Could not find blocktype 20"},
        {8,
         {},
         1047,
         nullptr,
         "*Error No Emission or Single Channel or Transmittance Spectra block in file"},
        {9, {"-RTRAN"}, 0, nullptr, "*Could not find blocktype 141F"},
        {10, {"-RABCD"}, 0, nullptr, "** ABCD Block type invalid."},
        {11,
         {},
         0,
         "21/13/2010",
         "*No valid date and time in m.0: DAT '21/13/2010' TIM '19:00:00.000 (GMT+0)'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rc);
        qtest::temp_dir dir;
        if (c.rc != 1) {
            file f = fixture::solar_measurement();
            if (c.dropped != 0) fixture::drop_block(f, c.dropped);
            if (c.dat != nullptr)
                fixture::set_item(*fixture::find_block(f, 3095), string("DAT", c.dat));
            ASSERT_TRUE(fixture::write(dir.file("m.0"), f));
        }
        std::vector<std::string> j = {"-SKPK"}, l = {"-SKPK"};
        j.insert(j.end(), c.options.begin(), c.options.end());
        l.insert(l.end(), c.options.begin(), c.options.end());
        j.insert(j.end(), {"-J", "m.0"});
        l.insert(l.end(), {"-C", "m.0"});
        const auto r = qtest::run_quorix(j, dir.path);
        const std::string tail =
            R"("result":)" + std::to_string(c.rc) + R"(,"error":")" + c.reason + "\"}\n";
        EXPECT_TRUE(r.out.ends_with(tail)) << r.out;
        EXPECT_EQ(r.err, "m.0: " + c.reason + "\n");
        EXPECT_EQ(r.status, c.rc);
        const auto listed = qtest::run_quorix(l, dir.path);
        const std::string line =
            c.rc == 1 ? "Cannot open m.0 opus file \nfopen call: No such file or directory\n"
                      : c.reason + "\n";
        EXPECT_NE(listed.err.find(line), std::string::npos) << listed.err;
        EXPECT_EQ(listed.status, c.rc);
    }
}

// A name too long for the error's own room is kept whole in the line and on
// standard error.
TEST(json, long_file_name_kept_whole) {
    qtest::temp_dir dir;
    const std::string name =
        std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c') + ".0";
    const auto r = qtest::run_quorix({"-J", name}, dir.path);
    const std::string error = "Cannot open " + name + " opus file: No such file or directory";
    EXPECT_EQ(r.out, R"({"file":")" + name + R"(","byte_order":"little","blocks":[],"result":1,)" +
                         R"("error":")" + error + "\"}\n");
    EXPECT_EQ(r.err, qtest::no_site_line + name + ": " + error + "\n");
    EXPECT_EQ(r.status, 1);
}

// A file name that is valid UTF-8 is written as it is, in "file" and inside the
// error text; any other keeps each byte as Latin-1 (C3 A9 is U+00E9, E9 alone
// becomes C3 A9 too, and C3 then becomes C3 83).
TEST(json, file_names_in_utf8_and_latin1) {
    struct name_case {
        const char* what;
        std::string name;
        std::string written;
    };
    const name_case cases[] = {
        {"UTF-8 e acute", "caf\xC3\xA9.0", "caf\xC3\xA9.0"},
        {"UTF-8 of four bytes", "\xF0\x9F\x98\x80.0", "\xF0\x9F\x98\x80.0"},
        {"UTF-8 of three bytes, the last code point", "\xEF\xBF\xBF.0", "\xEF\xBF\xBF.0"},
        {"Latin-1 e acute", "caf\xE9.0", "caf\xC3\xA9.0"},
        {"a sequence cut short", "caf\xC3.0", "caf\xC3\x83.0"},
        {"an overlong slash", "a\xC0\xAF.0", "a\xC3\x80\xC2\xAF.0"},
        {"a surrogate", "\xED\xA0\x80.0", "\xC3\xAD\xC2\xA0\xC2\x80.0"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80.0", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80.0"},
        {"a quote and a tab", "a\"b\tc.0", "a\\\"b\\tc.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        // Missing: the name is in the error text as well.
        auto r = qtest::run_quorix({"-J", c.name}, dir.path);
        EXPECT_EQ(r.out, R"({"file":")" + c.written + R"(","byte_order":"little","blocks":[],)" +
                             R"("result":1,"error":"Cannot open )" + c.written +
                             R"( opus file: No such file or directory"})" + "\n");
        EXPECT_EQ(r.err, qtest::no_site_line + c.name + ": Cannot open " + c.name +
                             " opus file: No such file or directory\n");
        EXPECT_EQ(r.status, 1);
        // A file that loads as far as its blocks: the name in "file" alone.
        ASSERT_TRUE(fixture::write(dir.file(c.name), small_file()));
        r = qtest::run_quorix({"-J", c.name}, dir.path);
        std::string want = small_line;
        want.replace(want.find("a.0"), 3, c.written);
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.status, 4);
    }
}

// The error of a date that does not read names the file as "file" does and
// gives the DAT and TIM bytes as "params" does (each byte as Latin-1), whatever
// the other part is: one encoding for the line.
TEST(json, error_text_in_the_encodings_of_file_and_params) {
    struct error_case {
        const char* what;
        std::string name, dat;
        std::string name_written, dat_written;
    };
    const error_case cases[] = {
        {"a UTF-8 name, a DAT of UTF-8 bytes", "caf\xC3\xA9.0", "21/06/10\xC3\xA9", "caf\xC3\xA9.0",
         "21/06/10\xC3\x83\xC2\xA9"},
        {"a UTF-8 name, a DAT of a Latin-1 byte", "caf\xC3\xA9.0", "21/06/10\xE9", "caf\xC3\xA9.0",
         "21/06/10\xC3\xA9"},
        {"a Latin-1 name, a DAT of UTF-8 bytes", "caf\xE9.0", "21/06/10\xC3\xA9", "caf\xC3\xA9.0",
         "21/06/10\xC3\x83\xC2\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        fixture::measurement m;
        m.dat = c.dat;
        ASSERT_TRUE(fixture::write(dir.file(c.name), fixture::solar_measurement(m)));
        const auto r = qtest::run_quorix({"-SKPK", "-J", c.name}, dir.path);
        EXPECT_EQ(r.status, 11);
        EXPECT_EQ(r.out.rfind(R"({"file":")" + c.name_written + "\"", 0), 0u);
        EXPECT_NE(r.out.find(R"("DAT":")" + c.dat_written + "\""), std::string::npos) << r.out;
        const std::string error = R"("error":"*No valid date and time in )" + c.name_written +
                                  ": DAT '" + c.dat_written + R"(' TIM '19:00:00.000 (GMT+0)'"})" +
                                  "\n";
        EXPECT_TRUE(r.out.ends_with(error)) << r.out;
    }
}

// Names that share their first two bytes, as a crafted block of thousands of
// items may hold, are told apart by all four: every name is listed once in
// "params", and only a true repetition goes to "repeated".
TEST(json, names_that_share_their_first_bytes) {
    std::vector<item> items;
    std::string params_json, repeated_json;
    for (int a = 1; a <= 40; ++a) {
        for (int b = 1; b <= 40; ++b) {
            std::string name = "AB";
            name += static_cast<char>('0' + a);
            name += static_cast<char>('0' + b);
            items.push_back(int32(name, a * 100 + b));
            params_json +=
                (params_json.empty() ? "\"" : ",\"") + name + "\":" + std::to_string(a * 100 + b);
        }
    }
    // The last name again, and the first: repetitions in their order.
    items.push_back(int32("AB" + std::string(1, '0' + 40) + std::string(1, '0' + 40), -1));
    items.push_back(int32("AB11", -2));
    repeated_json = R"({"name":"AB)" + std::string(1, '0' + 40) + std::string(1, '0' + 40) +
                    R"(","value":-1},{"name":"AB11","value":-2})";
    items.push_back(end());
    file f;
    f.blocks.push_back(params(160, items));
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("n.0"), f));
    const auto r = qtest::run_quorix({"-J", "n.0"}, dir.path);
    // 1,602 items of 12 bytes and END (8): 4,816 words from offset 48.
    const std::string want =
        R"({"file":"n.0","byte_order":"little","blocks":[)"
        R"({"type":13312,"kind":["Directory block"],"offset":24,"length":6},)"
        R"({"type":160,"kind":["Sample origin parameters"],"offset":48,"length":4808,"params":{)" +
        params_json + R"(},"repeated":[)" + repeated_json + R"(]}],)" +
        R"("result":3,"error":"*Could not find blocktype 30"})" + "\n";
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.status, 3);
}

// Lines that cannot be written are no success.
TEST(json, full_standard_output_fails_the_run) {
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("s.0"), fixture::solar_measurement()));
    const auto r = qtest::run_quorix({"-J", "s.0"}, dir.path, "/dev/full");
    EXPECT_EQ(r.err, qtest::no_site_line + "quorix: cannot write standard output\n");
    EXPECT_EQ(r.status, 1);
}

// quorix `options` -J s.0 in a fresh folder, s.0 the solar measurement with TIM
// `tim` and the item `changed` set in block `in`.
qtest::run_result json_of_measurement(const std::string& tim, int32_t in, const item& changed,
                                      std::vector<std::string> options) {
    qtest::temp_dir dir;
    fixture::measurement m;
    m.tim = tim;
    file f = fixture::solar_measurement(m);
    fixture::set_item(*fixture::find_block(f, in), changed);
    if (!fixture::write(dir.file("s.0"), f)) return {};
    options.push_back("-J");
    options.push_back("s.0");
    return qtest::run_quorix(options, dir.path);
}

// The loaded values of the solar measurement, which come before the blocks; the
// sun is the library's for the UTC time the options give.
struct loaded_case {
    const char* what;
    std::vector<std::string> options;
    std::string tim, apt;
    clock_time utc; // on 21 June 2010, or the day `day`
    int day;
    std::string utc_text, offset, fov;
    double fraction;           // of TIM's second
    std::string start, middle; // of "scan"
};

// "scan" as the line writes it for a measurement at `start` and `middle` (DUR
// 56.4, the middle 28.2 s later) at a site, the air the standard atmosphere at
// its altitude unless given; the sun is the library's for the middle.
std::string scan_member(const utc_instant& middle, const std::string& start_text,
                        const std::string& middle_text, double lat, double lon_west, double alt,
                        std::optional<double> pressure = {},
                        std::optional<double> temperature = {}) {
    const double p = pressure ? *pressure : standard_pressure_hpa(alt);
    const double t = temperature ? *temperature : standard_temperature_c(alt);
    const sun_observed sun = sun_observe(middle, lat, -lon_west, alt, p, t);
    return R"(,"scan":{"start":")" + start_text + R"(","middle":")" + middle_text +
           R"(","dur_s":56.4,"sun_at":"middle","pressure_hpa":)" + shortest(p) +
           R"(,"temperature_c":)" + shortest(t) + R"(,"zenith":)" + shortest(sun.zenith) +
           R"(,"apparent_zenith":)" + shortest(sun.apparent_zenith) + R"(,"refraction":)" +
           shortest(sun.refraction) + R"(,"azimuth_north":)" + shortest(sun.azimuth) +
           R"(,"distance_au":)" + shortest(sun.distance_au) + R"(,"doppler_ppm":)" +
           shortest(sun.doppler_ppm) + R"(,"dubious_year":false})";
}

TEST(json, loaded_values) {
    const std::string fov = shortest(field_of_view_of(1.0f, 418.0));
    const loaded_case cases[] = {
        {"clock correction and UTC offset",
         {"-SKPK", "-u7", "-t30"},
         "19:00:00.000 (GMT+0)",
         "1.0 mm",
         {0, 2, 0, 30.0},
         22,
         "2010-06-22T02:00:30Z",
         "25200",
         fov,
         0.0,
         "2010-06-22T02:00:30.000Z",
         "2010-06-22T02:00:58.200Z"},
        // The shift to UTC drops the fraction of a second, as for -C.
        {"a fraction of a second, no aperture",
         {"-SKPK"},
         "19:00:05.250 (GMT+0)",
         "open",
         {0, 19, 0, 5.0},
         21,
         "2010-06-21T19:00:05Z",
         "0",
         "null",
         0.25,
         "2010-06-21T19:00:05.250Z",
         "2010-06-21T19:00:33.450Z"},
        {"a short time of day",
         {"-SMLO", "-u-2"},
         "1:2:3.45",
         "1.0 mm",
         {0, 23, 2, 3.0},
         20,
         "2010-06-20T23:02:03Z",
         "-7200",
         fov,
         0.45,
         "2010-06-20T23:02:03.450Z",
         "2010-06-20T23:02:31.650Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = json_of_measurement(c.tim, 96, enum_char("APT", c.apt), c.options);

        const bool kpk = c.options[0] == "-SKPK";
        const double lat = kpk ? 31.96 : 19.54, lon = kpk ? 111.59 : 155.57;
        const double alt = kpk ? 2060.0 : 3396.0;
        cal_date d{2010, 6, c.day, 0};
        clock_time t = c.utc;
        sun_pos sun{};
        az_and_zen(&d, &t, &sun, lat, lon);
        rad_of_earth(&sun, lat, lon);
        utc_instant middle{};
        ASSERT_EQ(instant_later({d, c.utc, c.fraction}, 28.2, &middle), 1);
        const std::string head =
            R"({"file":"s.0","byte_order":"little","spectrum":"SNGC","npt":16,"fxv":4000,)"
            R"("lxv":3985,"csf":1,"resolution":0.02,"utc":")" +
            c.utc_text + R"(","utc_offset_s":)" + c.offset + R"(,"site":{"lat":)" + shortest(lat) +
            R"(,"lon_west":)" + shortest(lon) + R"(,"alt_m":)" + shortest(alt) +
            R"(},"sun":{"zenith":)" + shortest(sun.zenith) + R"(,"azimuth":)" +
            shortest(sun.azimuth) + R"(,"earth_radius_km":)" + shortest(sun.earth_radius) +
            R"(},"fov_mrad":)" + c.fov + scan_member(middle, c.start, c.middle, lat, lon, alt) +
            R"(,"blocks":[)";
        const std::string tail = "],\"result\":0,\"error\":null}\n";
        EXPECT_EQ(r.out.substr(0, head.size()), head);
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// The scan's start, middle and the instant of its sun: the zone and -t move both
// across midnight; a DUR that is no finite number >= 0 gives no middle, and the
// sun at the start.
TEST(json, scan_start_and_middle) {
    struct scan_case {
        const char* what;
        std::vector<std::string> options;
        std::string tim;
        double dur;
        std::string want; // the line's "scan" up to its "pressure_hpa"
    };
    const scan_case cases[] = {
        {"the zone takes the start to the day before, the middle after midnight",
         {},
         "01:59:50.250 (GMT+2)",
         40.0,
         R"({"start":"2010-06-20T23:59:50.250Z","middle":"2010-06-21T00:00:10.250Z","dur_s":40,"sun_at":"middle")"},
        {"-t takes the middle into the next day",
         {"-t30"},
         "23:59:20.5 (GMT+0)",
         59.0,
         R"({"start":"2010-06-21T23:59:50.500Z","middle":"2010-06-22T00:00:20.000Z","dur_s":59,"sun_at":"middle")"},
        {"-u and a comma before the fraction",
         {"-u-1"},
         "00:00:10,125",
         0.5,
         R"({"start":"2010-06-20T23:00:10.125Z","middle":"2010-06-20T23:00:10.375Z","dur_s":0.5,"sun_at":"middle")"},
        {"a negative DUR",
         {},
         "12:00:00.000 (GMT+0)",
         -1.0,
         R"({"start":"2010-06-21T12:00:00.000Z","middle":null,"dur_s":-1,"sun_at":"start")"},
        {"a DUR that is no number",
         {},
         "12:00:00.000 (GMT+0)",
         std::numeric_limits<double>::quiet_NaN(),
         R"({"start":"2010-06-21T12:00:00.000Z","middle":null,"dur_s":null,"sun_at":"start")"},
        {"a DUR past the year 9999",
         {},
         "12:00:00.000 (GMT+0)",
         1e12,
         R"({"start":"2010-06-21T12:00:00.000Z","middle":null,"reason":"year outside 0000 to 9999","dur_s":1e+12,"sun_at":"start")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> options = c.options;
        options.push_back("-SKPK");
        const auto r = json_of_measurement(c.tim, 32, real64("DUR", c.dur), options);
        const size_t at = r.out.find(R"("scan":)");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(r.out.substr(at + 7, c.want.size()), c.want);
        EXPECT_EQ(r.status, 0);
    }
}

// -0 is taken as 0: the air of the refraction is written 0, not -0.
TEST(json, negative_zero_is_zero) {
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("a.0"), fixture::solar_measurement()));
    const auto r = qtest::run_quorix(
        {"-SKPK", "--pressure=-0", "--temperature=-0.0e5", "-J", "a.0"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(R"("pressure_hpa":0,"temperature_c":0,)"), std::string::npos) << r.out;
}

// A year outside 0000 to 9999 (a -t beyond the last day of 9999 or before the
// first of 0000) has no ISO 8601 text: utc, start and middle are null and scan
// says why; the sun is still computed.
TEST(json, years_outside_iso_8601_are_null) {
    struct year_case {
        const char* what;
        const char* dat;
        const char* t;
        const char* utc;
        const char* scan;
    };
    const year_case cases[] = {
        {"into the year 10000", "31/12/9999", "-t18000", R"("utc":null,)",
         R"("scan":{"start":null,"middle":null,"reason":"year outside 0000 to 9999","dur_s":)"},
        {"before the year 0000", "01/01/0000", "-t-86400", R"("utc":null,)",
         R"("scan":{"start":null,"middle":null,"reason":"year outside 0000 to 9999","dur_s":)"},
        {"the middle into 10000", "31/12/9999", "-t17990", R"("utc":"9999-12-31T23:59:50Z",)",
         R"("scan":{"start":"9999-12-31T23:59:50.000Z","middle":null,"reason":"year outside 0000 to 9999","dur_s":)"},
        {"the last day of 9999", "31/12/9999", "-t0", R"("utc":"9999-12-31T19:00:00Z",)",
         R"("scan":{"start":"9999-12-31T19:00:00.000Z","middle":"9999-12-31T19:00:28.2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        fixture::measurement m;
        m.dat = c.dat;
        fixture::write(dir.file("y.0"), fixture::solar_measurement(m));
        const auto r = qtest::run_quorix({"-SKPK", c.t, "-J", "y.0"}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.utc), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.scan), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(R"("zenith":)"), std::string::npos);
    }
}

// An instrument block without DUR, or with one that is no REAL64, has no duration
// to give: no middle and no dur_s, rather than a DUR of 0 and a middle at the start.
TEST(json, scan_without_a_duration) {
    const std::string want =
        R"({"start":"2010-06-21T19:00:00.000Z","middle":null,"dur_s":null,"sun_at":"start")";
    for (const bool dropped : {true, false}) {
        SCOPED_TRACE(dropped ? "no DUR" : "DUR an INT32");
        qtest::temp_dir dir;
        file f = fixture::solar_measurement();
        if (dropped)
            fixture::drop_item(*fixture::find_block(f, 32), "DUR");
        else
            fixture::set_item(*fixture::find_block(f, 32), int32("DUR", 30));
        ASSERT_TRUE(fixture::write(dir.file("s.0"), f));
        const auto r = qtest::run_quorix({"-SKPK", "-J", "s.0"}, dir.path);
        const size_t at = r.out.find(R"("scan":)");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(r.out.substr(at + 7, want.size()), want);
        EXPECT_EQ(r.status, 0);
    }
}

// --pressure and --temperature reach the refraction of "scan" and nothing else:
// -C and -D give the same bytes with them as without.
TEST(json, pressure_and_temperature) {
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("s.0"), fixture::solar_measurement()));
    const auto r =
        qtest::run_quorix({"-SKPK", "--pressure=820", "--temperature=-5.5", "-J", "s.0"}, dir.path);
    const utc_instant middle{{2010, 6, 21, 0}, {0, 19, 0, 28.0}, 0.2};
    const std::string want =
        scan_member(middle, "2010-06-21T19:00:00.000Z", "2010-06-21T19:00:28.200Z", 31.96, 111.59,
                    2060.0, 820.0, -5.5);
    EXPECT_NE(r.out.find(want + R"(,"blocks":[)"), std::string::npos) << r.out.substr(0, 900);
    for (const char* mode : {"-C", "-D"}) {
        const auto plain = qtest::run_quorix({"-SKPK", mode, "s.0"}, dir.path);
        const auto with = qtest::run_quorix(
            {"-SKPK", "--pressure=820", "--temperature=-5.5", mode, "s.0"}, dir.path);
        EXPECT_EQ(with.out, plain.out);
        EXPECT_EQ(with.err, plain.err);
        EXPECT_EQ(with.status, plain.status);
    }
}

// Days since 1970-01-01 of a Gregorian date.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// Milliseconds since 1970 of "YYYY-MM-DDThh:mm:ss.sssZ", or -1.
int64_t iso_ms(const std::string& text) {
    int y, mo, d, h, mi, s, ms;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &y, &mo, &d, &h, &mi, &s, &ms) != 7)
        return -1;
    return ((days_from_civil(y, mo, d) * 24 + h) * 60 + mi) * 60000 + s * 1000 + ms;
}

// The text of member `name` (a string) after `from` in `line`.
std::string member_text(const std::string& line, const std::string& name, size_t from = 0) {
    const std::string key = "\"" + name + "\":\"";
    const size_t at = line.find(key, from);
    if (at == std::string::npos) return "";
    const size_t begin = at + key.size();
    return line.substr(begin, line.find('"', begin) - begin);
}

// Where the first block of `type` begins in `line`, the flag bits 30 and 31 of
// its code aside, as the directory search takes them.
size_t block_of_type(const std::string& line, int32_t type) {
    const std::string key = R"({"type":)";
    for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + 1)) {
        const long long code = std::strtoll(line.c_str() + at + key.size(), nullptr, 10);
        if ((code & 0x3FFFFFFF) == type) return at;
    }
    return std::string::npos;
}

// Over the public samples that load, the middle is TIM with its fraction plus
// DUR / 2, to the millisecond: the start's seconds and milliseconds are TIM's
// own (the zones are whole hours), the middle lies DUR / 2 after the start.
TEST(json, samples_middle_is_tim_plus_half_dur) {
    const std::string samples = qtest::samples_dir();
    if (samples.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    qtest::temp_dir dir;
    int checked = 0;
    for (const auto& sub : qtest::list_dir(samples))
        for (const auto& name : qtest::list_dir(samples + "/" + sub)) {
            const std::string path = samples + "/" + sub + "/" + name;
            for (const char* spectrum : {"-J", "-RIFGM"}) {
                std::vector<std::string> args = {spectrum};
                if (args[0] != "-J") args.push_back("-J");
                args.push_back(path);
                const auto r = qtest::run_quorix(args, dir.path);
                const size_t scan = r.out.find(R"("scan":)");
                if (scan == std::string::npos) continue;
                SCOPED_TRACE(path + " " + spectrum);
                const std::string start = member_text(r.out, "start", scan);
                const std::string middle = member_text(r.out, "middle", scan);
                const size_t dur_at = r.out.find(R"("dur_s":)", scan);
                ASSERT_NE(dur_at, std::string::npos);
                const double dur = std::strtod(r.out.c_str() + dur_at + 8, nullptr);
                // TIM of the block the time is taken from: the phase block's when
                // there is one, else the spectrum's.
                size_t block = block_of_type(r.out, 3095);
                if (block == std::string::npos) {
                    const std::string kind = member_text(r.out, "spectrum");
                    for (const spectrum_kind& k : spectrum_kinds)
                        if (kind == k.name) block = block_of_type(r.out, k.param_block);
                }
                ASSERT_NE(block, std::string::npos);
                const std::string tim = member_text(r.out, "TIM", block);
                ASSERT_GE(tim.size(), 12u);
                EXPECT_EQ(start.substr(17, 6), tim.substr(6, 6)); // ss.mmm
                const double gap = static_cast<double>(iso_ms(middle) - iso_ms(start));
                EXPECT_NEAR(gap, dur * 500.0, 1.0); // each end rounded to the ms
                ++checked;
            }
        }
    EXPECT_GE(checked, 6);
}

// A directory whose count says more entries than the file holds: the line ends
// with -L's result and reason, and standard error names it as -L does.
TEST(json, directory_cut_short_gives_the_result_of_the_listing) {
    qtest::temp_dir dir;
    file f = small_file();
    f.count = 100000;
    ASSERT_TRUE(fixture::write(dir.file("a.0"), f));
    const auto listing = qtest::run_quorix({"-L", "a.0"}, dir.path);
    ASSERT_EQ(listing.status, 2);
    const size_t last = listing.err.rfind('*');
    ASSERT_NE(last, std::string::npos);
    const std::string reason = listing.err.substr(last, listing.err.size() - last - 1);
    ASSERT_EQ(reason.rfind("*OPUS directory of a.0 cut short: ", 0), 0u) << reason;

    const auto r = qtest::run_quorix({"-J", "a.0"}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, qtest::no_site_line + "a.0: " + reason + "\n");
    const std::string tail = ",\"result\":2,\"error\":\"" + reason + "\"}\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

// ---- Every line through Python's json module -------------------------------------------

// The Python interpreter the build found, or "" when it found none.
const std::string python = QUORIX_PYTHON;
constexpr char no_python[] = "no python3 found when the build was configured";

// Runs tests/json_check.py on the built tool with `options` and `files` in
// `cwd`; its report goes to the test's output. Its exit status.
int json_check(const std::string& cwd, const std::vector<std::string>& options,
               const std::vector<std::string>& files) {
    std::vector<std::string> args = {python, QUORIX_SOURCE_DIR "/tests/json_check.py", QUORIX_BIN};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--");
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(json, fixtures_parse_and_match_the_other_modes) {
    if (python.empty()) GTEST_SKIP() << no_python;
    qtest::temp_dir dir;
    fixture::measurement m;
    file solar = fixture::solar_measurement(m);
    // Latin-1 texts, a text with a quote, a backslash and control characters, a
    // repeated name, a NaN, an infinity, a double that needs 17 digits and an item
    // of a type without a value, in the blocks the load reads.
    fixture::set_item(*fixture::find_block(solar, 96), enum_char("SRC", "Sonne \xB0\xE9\xFF"));
    fixture::set_item(*fixture::find_block(solar, 96), string("\xC4X", "a\"b\\c\td\x01\x1F\x7F"));
    block& in = *fixture::find_block(solar, 32);
    in.items.insert(in.items.end() - 1, real64("DUR", 99.5));
    in.items.insert(in.items.end() - 1, string("INS", "second \xB5"));
    fixture::set_item(in, real64("NAN", std::numeric_limits<double>::quiet_NaN()));
    fixture::set_item(in, real64("INF", std::numeric_limits<double>::infinity()));
    fixture::set_item(in, real64("TNT", 0.1 + 0.2));
    fixture::set_item(in, int32("NEG", -2147483647 - 1));
    fixture::set_item(in, raw("UNK", 9, 0));
    ASSERT_TRUE(fixture::write(dir.file("solar.0"), solar));
    file no_ft = fixture::solar_measurement(m);
    fixture::drop_block(no_ft, 64);
    ASSERT_TRUE(fixture::write(dir.file("no_ft.0"), no_ft));
    file cut = fixture::solar_measurement(m);
    cut.truncate = 1000; // inside the parameters of the spectrum (1047 at 884)
    ASSERT_TRUE(fixture::write(dir.file("cut.0"), cut));
    qtest::write_text(dir.file("notes.txt"), "no spectra here\n");
    EXPECT_EQ(json_check(dir.path, {"-SKPK", "-u7", "-t30"},
                         {"solar.0", "no_ft.0", "cut.0", "notes.txt", "missing.0"}),
              0);
    EXPECT_EQ(json_check(dir.path, {"-RTRAN"}, {"solar.0"}), 0);

    // The other byte order, read with -s: the walk takes the directory in the
    // machine's order and finds none (as -L does), the load reads it swapped.
    m.swapped = true;
    ASSERT_TRUE(fixture::write(dir.file("other.0"), fixture::solar_measurement(m)));
    EXPECT_EQ(json_check(dir.path, {"-s", "-SMLO"}, {"other.0"}), 0);
}

TEST(json, real_samples_parse_and_match_the_other_modes) {
    if (python.empty()) GTEST_SKIP() << no_python;
    const std::string samples = qtest::samples_dir();
    if (samples.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    std::vector<std::string> files;
    for (const auto& sub : qtest::list_dir(samples))
        for (const auto& name : qtest::list_dir(samples + "/" + sub))
            if (!name.ends_with(".md") && !name.ends_with(".json"))
                files.push_back(samples + "/" + sub + "/" + name);
    ASSERT_FALSE(files.empty());
    // Each file by itself, so that each chooses its own spectrum, and all in one run.
    qtest::temp_dir dir;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        EXPECT_EQ(json_check(dir.path, {"-SKPK"}, {f}), 0);
    }
    EXPECT_EQ(json_check(dir.path, {"-SMLO", "-u-10"}, files), 0);
    EXPECT_EQ(json_check(dir.path, {"-RIFGM"}, files), 0);
}

} // namespace
