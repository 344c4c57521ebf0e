// The table of observing sites, its use by the command line after the options, and
// the site values that the usage text shows.
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "fixtures.h"
#include "run_quorix.h"
#include "state/state.h"

namespace {

// The table as published, row by row (UTC offsets in hours, held in seconds).
constexpr site_info rows[9] = {
    {0.0, 0.0, 0.0, 0, 0, 0},
    {76.516, 68.768, 225.0, -4 * 3600, 0, 0},    // TAB
    {19.54, 155.57, 3396.0, -10 * 3600, 0, 0},   // MLO
    {40.038, 105.24, 1612.0, -7 * 3600, 0, 0},   // FL0
    {36.604, 97.486, 320.0, -6 * 3600, 0, 0},    // SGP
    {65.12, 147.43, 610.0, -9 * 3600, 0, 0},     // PKF
    {19.54, 155.57, 3396.0, -10 * 3600, 0, 0},   // MSA
    {31.96, 111.59, 2060.0, -7 * 3600, 0, 0},    // KPK
    {56.97576, 274.9537, 106.0, 7 * 3600, 0, 0}, // TMK
};

// Decimal constants compared exactly: the table holds these very literals.
void expect_site(const site_info& got, const site_info& want) {
    EXPECT_EQ(got.lat, want.lat);
    EXPECT_EQ(got.lon, want.lon);
    EXPECT_EQ(got.alt, want.alt);
    EXPECT_EQ(got.utc_seconds, want.utc_seconds);
    EXPECT_EQ(got.utc_given, want.utc_given);
    EXPECT_EQ(got.time_offset, want.time_offset);
}

// A heap copy of exactly strlen + 1 bytes, so the address sanitizer sees any read
// past the end of a short code.
std::vector<char> exact_copy(const char* text) {
    return std::vector<char>(text, text + std::strlen(text) + 1);
}

TEST(sites, setsite_rows) {
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        testing::internal::CaptureStdout();
        expect_site(setsite(k), rows[k]);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    expect_site(setsite(6), setsite(2)); // MSA is where MLO is
}

TEST(sites, setsite_out_of_range) {
    struct bad_case {
        int number;
        const char* message;
    };
    const bad_case cases[] = {
        {9, " setsite: Bad site name id out of range : 9\n"},
        {-1, " setsite: Bad site name id out of range : -1\n"},
        {100, " setsite: Bad site name id out of range : 100\n"},
        {INT32_MIN, " setsite: Bad site name id out of range : -2147483648\n"},
        {INT32_MAX, " setsite: Bad site name id out of range : 2147483647\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const site_info s = setsite(c.number);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        expect_site(s, site_info{0.0, 0.0, 0.0, 0, 0, 0});
    }
}

// Something in every field, so that a partly copied row shows.
constexpr site_info current{-12.5, 33.25, 777.0, 5, 99, 1};

TEST(sites, setmysite_codes) {
    struct code_case {
        const char* code;
        int row;
    };
    const code_case cases[] = {
        {"TAB", 1}, {"tab", 1}, {"MLO", 2}, {"mlo", 2}, {"FL0", 3}, {"fl0", 3},
        {"SGP", 4}, {"sgp", 4}, {"PKF", 5}, {"pkf", 5}, {"MSA", 6}, {"msa", 6},
        {"KPK", 7}, {"kpk", 7}, {"TMK", 8}, {"tmk", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::vector<char> code = exact_copy(c.code);
        expect_site(setmysite(code.data(), current), rows[c.row]);
    }
}

TEST(sites, setmysite_no_match_keeps_the_record) {
    const char* codes[] = {
        "UKN", "",    "Tab",  "tAB",  "mLO",  "Kpk",   // mixed case
        "FLO",                                         // letter O: the code ends in a zero
        "ML",  "M",   "tm",   "TA",                    // short codes
        "XYZ", "MS0", "MLOX", "tmkk", "PKFX", "TABXY", // the code is compared whole
    };
    for (const char* c : codes) {
        SCOPED_TRACE(c);
        const std::vector<char> code = exact_copy(c);
        testing::internal::CaptureStdout();
        expect_site(setmysite(code.data(), current), current);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

// ---- The site of a run: the table after the options, then -u and -t ----------------

const char no_file_lines[] = "You must also enter an OPUS data file name(s).\nSTOP.\n";

// Runs the command line in this process, capturing what it prints; gives its status.
int run_in_process(std::vector<std::string> args, std::string* out, std::string* err) {
    args.insert(args.begin(), "quorix");
    std::vector<char*> argv = qtest::argv_of(args);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = quorix_run(static_cast<int>(args.size()), argv.data());
    *out = testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return status;
}

// Runs the command line (without file names, so no job runs) in this process and
// gives the site its options settle on (read_options, then settle_site), the one
// the run hands over.
site_info site_of_run(const std::vector<std::string>& args) {
    std::string out, err;
    EXPECT_EQ(run_in_process(args, &out, &err), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, no_file_lines);
    std::vector<std::string> words = args;
    words.insert(words.begin(), "quorix");
    std::vector<char*> argv = qtest::argv_of(words);
    run_settings s{};
    std::memcpy(s.spec_name, "NONE", 5);
    std::memcpy(s.site_code, "UKN", 4);
    read_options(static_cast<int>(words.size()), argv.data(), &s);
    bool named = false;
    EXPECT_EQ(settle_site(&s, &named), 0);
    return s.site;
}

TEST(sites, site_of_a_run) {
    struct run_case {
        std::vector<std::string> args;
        site_info want;
    };
    const site_info kpk_in_run{31.96, 111.59, 2060.0, 0, 0, 0};
    const run_case cases[] = {
        {{}, {0.0, 0.0, 0.0, 0, 0, 0}},
        {{"-w105", "-n40", "-e1600"}, {40.0, 105.0, 1600.0, 0, 0, 0}},
        // A table site replaces the position wherever -S stands.
        {{"-w105", "-n40", "-e1600", "-SKPK"}, kpk_in_run},
        {{"-SKPK", "-w105", "-n40", "-e1600"}, kpk_in_run},
        {{"-w105", "-SKPK", "-n40"}, kpk_in_run},
        {{"-Skpk", "-w105"}, kpk_in_run},
        // The table's UTC offset never stays: -u and -t always overwrite.
        {{"-STMK"}, {56.97576, 274.9537, 106.0, 0, 0, 0}},
        {{"-STMK", "-u3", "-t-20"}, {56.97576, 274.9537, 106.0, 3 * 3600, -20, 1}},
        {{"-u-7", "-SFL0"}, {40.038, 105.24, 1612.0, -7 * 3600, 0, 1}},
        // The default code names no site and leaves what the options made.
        {{"-SUKN", "-w1"}, {0.0, 1.0, 0.0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& a : c.args)
            what += a + " ";
        SCOPED_TRACE(what);
        expect_site(site_of_run(c.args), c.want);
    }
}

// Other codes that name no site end the run before the site is settled.
TEST(sites, codes_the_table_does_not_hold_are_refused) {
    const char* known = " (known: TAB MLO FL0 SGP PKF MSA KPK TMK)\n";
    struct refusal_case {
        std::vector<std::string> args;
        std::string err;
    };
    const refusal_case cases[] = {
        {{"-STab", "-w2"}, std::string("quorix: unknown site code Tab") + known},
        {{"-SFLO", "-w2"}, std::string("quorix: unknown site code FLO") + known},
        {{"-SML", "-n3"}, std::string("quorix: unknown site code ML") + known},
        {{"-w1", "-SXYZW"}, std::string("quorix: unknown site code XYZW") + known},
        {{"-S", "-e4"},
         "quorix: no value for -S: the value follows the letter in the same "
         "argument (-n67.366)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::string out, err;
        EXPECT_EQ(run_in_process(c.args, &out, &err), 2);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, c.err);
    }
}

// ---- The usage text shows the site as the options left it --------------------------

TEST(sites, usage_shows_the_site_of_the_options) {
    struct usage_case {
        std::vector<std::string> args;
        const char* w;
        const char* n;
        const char* e;
        const char* u = ""; // the -u line's hours; "": the zone in TIM
    };
    const usage_case cases[] = {
        // The table is looked up only after the options: -S has not acted yet.
        {{"-w105", "-SKPK", "-h"}, "105.00", "0.00", "0.00"},
        {{"-SKPK", "-h"}, "0.00", "0.00", "0.00"},
        {{"-w100", "-h"}, "100.00", "0.00", "0.00"},
        {{"-w-0", "-h"}, "0.00", "0.00", "0.00"},    // -0 is stored as +0
        {{"-w1e2", "-h"}, "100.00", "0.00", "2.00"}, // the value's e sets the elevation
        {{"-n-5", "-h"}, "0.00", "-5.00", "0.00"},
        {{"-w-105.24", "-n40.038", "-e1612", "-?"}, "-105.24", "40.04", "1612.00"},
        // -t reaches the site only after the options; a -u read so far is shown.
        {{"-u-7", "-t3600", "-h"}, "0.00", "0.00", "0.00", "-7"},
        {{"-h", "-u-7"}, "0.00", "0.00", "0.00"},
        {{"-u0", "-h"}, "0.00", "0.00", "0.00", "0"},
        // Usage ends the run even when a file name follows.
        {{"-w7", "-h", "file.0"}, "7.00", "0.00", "0.00"},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& a : c.args)
            what += a + " ";
        SCOPED_TRACE(what);
        qtest::temp_dir dir;
        ASSERT_FALSE(dir.path.empty());
        const qtest::run_result r = qtest::run_quorix(c.args, dir.path);
        EXPECT_EQ(r.out, qtest::usage_text(c.w, c.n, c.e, c.u));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(qtest::list_dir(dir.path).empty());
    }
}

// ---- The site reaches the file state -------------------------------------------------

TEST(sites, short_listing_uses_the_site) {
    qtest::temp_dir dir;
    ASSERT_FALSE(dir.path.empty());
    // 21 June 2010, 19:00:00 UTC in the phase block.
    ASSERT_TRUE(fixture::write(dir.file("f.0"), fixture::solar_measurement()));
    const std::string kpk = "     N Lat, W Lon, Alt      :  "
                            "           31.96           111.59           2060.0\n";
    const std::string given = "     N Lat, W Lon, Alt      :  "
                              "           40.00           105.00           1600.0\n";
    // The table's UTC offset (-7 for KPK) does not reach the time: -u gave 0.
    const std::string utc = "  Corrected UTC Date Time from Phase block: 06/21/2010\t19:00:00\n";
    // The documented solar position at latitude 40, west longitude 105.
    const std::string sun = "     S Azi, S Zen, RoE      :          358.5112          16.5670 ";
    struct listing_case {
        std::vector<std::string> args;
        const std::string* site_line;
    };
    const listing_case cases[] = {
        {{"-SKPK", "-w105", "-C", "f.0"}, &kpk},
        {{"-w105", "-n40", "-e1600", "-SKPK", "-C", "f.0"}, &kpk},
        {{"-w105", "-n40", "-e1600", "-C", "f.0"}, &given},
        {{"-w105", "-n40", "-e1600", "-SUKN", "-C", "f.0"}, &given},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& a : c.args)
            what += a + " ";
        SCOPED_TRACE(what);
        const qtest::run_result r = qtest::run_quorix(c.args, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.err.find(*c.site_line), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(utc), std::string::npos) << r.err;
        if (c.site_line == &given) {
            EXPECT_NE(r.err.find(sun), std::string::npos) << r.err;
        }
    }
}

// ---- The user's table (--sites) ----------------------------------------------------------
// "CODE LAT LON ALT", longitude east; its codes, compared whole, win over the
// built-in ones, which are still there for the others.

const char* station_table = "# code  lat (N)  lon (E)  alt (m)\n"
                            "SOD      67.3668  26.6310  188\n"
                            "\n"
                            "   # a note\n"
                            "KA\t49.1002\t8.4385\t133\r\n"
                            "TSUKUBA1 36.0513 140.1215 31\n"
                            "MLO 19.5 -155.6 3397\n"
                            "SOD 0 0 0\n"; // a later line of the same code is not used

TEST(sites, user_table_gives_the_site) {
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("f.0"), fixture::solar_measurement()));
    qtest::write_text(dir.file("stations.txt"), station_table);
    auto site_line = [](const char* lat, const char* lon, const char* alt) {
        auto col = [](const std::string& v) { return std::string(17 - v.size(), ' ') + v; };
        return "     N Lat, W Lon, Alt      : " + col(lat) + col(lon) + col(alt) + "\n";
    };
    struct table_case {
        const char* code;
        std::string line;
    };
    const table_case cases[] = {
        {"-SSOD", site_line("67.37", "-26.63", "188.0")},
        {"-SKA", site_line("49.10", "-8.44", "133.0")}, // a line that ends in CR LF
        {"-STSUKUBA1", site_line("36.05", "-140.12", "31.0")},
        {"-SMLO", site_line("19.50", "155.60", "3397.0")}, // the user's MLO wins
        {"-Smlo", site_line("19.50", "155.60", "3397.0")}, // in both spellings
        {"-SKPK", site_line("31.96", "111.59", "2060.0")}, // the built-in table stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto r = qtest::run_quorix({"--sites=stations.txt", c.code, "-C", "f.0"}, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(" File: <f.0>\n", 0), 0u); // a site was given
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    }
    // The values as read, the longitude turned west.
    const auto j = qtest::run_quorix({"--sites=stations.txt", "-SSOD", "-J", "f.0"}, dir.path);
    EXPECT_EQ(j.status, 0);
    EXPECT_NE(j.out.find(R"("site":{"lat":67.3668,"lon_west":-26.631,"alt_m":188})"),
              std::string::npos);
    // Without -S the table is read and checked all the same, and names no site.
    const auto none = qtest::run_quorix({"--sites=stations.txt", "-C", "f.0"}, dir.path);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.err.rfind(qtest::no_site_line + " File: <f.0>\n", 0), 0u);
}

// A row whose code is a built-in one, in either spelling, replaces both; -0 is 0.
TEST(sites, user_row_replaces_both_spellings) {
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("f.0"), fixture::solar_measurement()));
    const char* want = R"("site":{"lat":0,"lon_west":0,"alt_m":0})";
    for (const char* table : {"kpk -0 -0 -0\n", "KPK -0 -0.0 -0e3\n"}) {
        qtest::write_text(dir.file("t.txt"), table);
        for (const char* code : {"-SKPK", "-Skpk"}) {
            SCOPED_TRACE(std::string(table) + code);
            const auto r = qtest::run_quorix({"--sites=t.txt", code, "-J", "f.0"}, dir.path);
            EXPECT_EQ(r.status, 0);
            EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
        }
    }
}

// A table that cannot be opened or holds a line that does not read ends the run
// with status 2 before any file, whatever -S asks for.
TEST(sites, user_tables_that_do_not_read_are_refused) {
    qtest::temp_dir dir;
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    auto bad = [](int line, const std::string& text) {
        return "quorix: bad line " + std::to_string(line) + " of t.txt: " + text + "\n";
    };
    struct bad_table {
        const char* what;
        std::string content;
        std::string err;
    };
    const bad_table cases[] = {
        {"three fields", "SOD 67.3 26.6\n", bad(1, "SOD 67.3 26.6")},
        {"five fields", "# c\nSOD 67.3 26.6 188 x\n", bad(2, "SOD 67.3 26.6 188 x")},
        {"a code of nine", "SODANKYLA 67.3 26.6 188\n", bad(1, "SODANKYLA 67.3 26.6 188")},
        {"a code with a hyphen", "SO-D 67.3 26.6 188", bad(1, "SO-D 67.3 26.6 188")},
        {"latitude beyond 90", "SOD 90.5 26.6 188\n", bad(1, "SOD 90.5 26.6 188")},
        {"longitude beyond 360", "SOD 67.3 360.5 188\n", bad(1, "SOD 67.3 360.5 188")},
        {"a decimal comma", "SOD 67,3 26.6 188\n", bad(1, "SOD 67,3 26.6 188")},
        {"no number", "SOD nan 26.6 188\n", bad(1, "SOD nan 26.6 188")},
        {"hexadecimal numbers", "ZZZ 0x10 0x1p3 0x1A\n", bad(1, "ZZZ 0x10 0x1p3 0x1A")},
        {"an altitude too high", "SOD 67.3 26.6 100000.5\n", bad(1, "SOD 67.3 26.6 100000.5")},
        {"an altitude too deep", "SOD 67.3 26.6 -1001\n", bad(1, "SOD 67.3 26.6 -1001")},
        {"after the code asked for", "SOD 67.3 26.6 188\nKA 49.1 8.4\n", bad(2, "KA 49.1 8.4")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::write_text(dir.file("t.txt"), c.content);
        const auto r = qtest::run_quorix({"--sites=t.txt", "-SSOD", "-C", "f.0"}, dir.path);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 2);
    }
    const std::vector<std::pair<std::string, std::string>> unreadable = {
        {"missing.txt", "quorix: cannot open missing.txt: No such file or directory\n"},
        {"folder", "quorix: cannot open folder: Is a directory\n"},
    };
    for (const auto& [name, err] : unreadable) {
        SCOPED_TRACE(name);
        const auto r = qtest::run_quorix({"--sites=" + name, "-C", "f.0"}, dir.path);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.status, 2);
    }
    // A code in neither table names both.
    qtest::write_text(dir.file("t.txt"), station_table);
    const auto r = qtest::run_quorix({"--sites=t.txt", "-SXYZ", "-C", "f.0"}, dir.path);
    EXPECT_EQ(r.err, "quorix: unknown site code XYZ (known: TAB MLO FL0 SGP PKF MSA KPK TMK and "
                     "those of t.txt)\n");
    EXPECT_EQ(r.status, 2);
}

} // namespace
