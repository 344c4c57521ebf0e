// The command line: option reading, the usage text and the version, the command
// lines refused with status 2, the run's status over several files, runs with
// standard descriptors closed or both streams in one log, and the -B block
// listing of fixture files, compared byte for byte.
#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cli/cli.h"
#include "fixtures.h"
#include "opus_writer.h"
#include "run_quorix.h"
#include "state/state.h"

namespace {

using namespace opusw;
using qtest::run_quorix;
using qtest::temp_dir;

struct option_case {
    const char* what;
    std::vector<std::string> args;
    char mode;
    int swap;
    const char* spec_name;
    const char* site_code;
    int32_t utc_seconds, time_offset;
    int first_file;
    double lon, lat, alt;
    char bad = 0;                       // the first unknown letter or option whose value is bad
    const char* bad_value = nullptr;    // that option's value
    const char* bad_argument = nullptr; // the unknown letter's argument
};

TEST(options, read_as_letters_values_and_file_names) {
    const double inf = HUGE_VAL;
    // clang-format off
    const option_case cases[] = {
        {"value letters act", {"-w1e2"}, 0, 0, "NONE", "UKN", 0, 0, 2, 100, 0, 2},
        {"negative latitude", {"-n-5"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, -5, 0},
        {"negative longitude", {"-w-105.24"}, 0, 0, "NONE", "UKN", 0, 0, 2, -105.24, 0, 0},
        {"utc offset", {"-u-7"}, 0, 0, "NONE", "UKN", -7 * 3600, 0, 2, 0, 0, 0},
        {"fractional hours", {"-u-5.5"}, 0, 0, "NONE", "UKN", -19800, 0, 2, 0, 0, 0},
        {"three quarters", {"-u5.75"}, 0, 0, "NONE", "UKN", 20700, 0, 2, 0, 0, 0},
        {"rounded to the second", {"-u0.0015"}, 0, 0, "NONE", "UKN", 5, 0, 2, 0, 0, 0},
        {"half a second rounds away", {"-u-.0001389"}, 0, 0, "NONE", "UKN", -1, 0, 2, 0, 0, 0},
        {"a signed point", {"-u+.5"}, 0, 0, "NONE", "UKN", 1800, 0, 2, 0, 0, 0},
        {"-u has no exponent: e acts", {"-u1e1"}, 0, 0, "NONE", "UKN", 3600, 0, 2, 0, 0, 1},
        {"-t uses up its argument", {"-t-3600"}, 0, 0, "NONE", "UKN", 0, -3600, 2, 0, 0, 0},
        {"site code of three", {"-SMLOX"}, 0, 0, "NONE", "MLO", 0, 0, 2, 0, 0, 0},
        {"short site code", {"-SML"}, 0, 0, "NONE", "ML", 0, 0, 2, 0, 0, 0},
        {"-R uses up its argument", {"-RSNGCs"}, 'R', 0, "SNGC", "UKN", 0, 0, 2, 0, 0, 0},
        {"grouped swap and -F", {"-sFEMIS"}, 'F', 1, "EMIS", "UKN", 0, 0, 2, 0, 0, 0},
        {"short name", {"-RTR"}, 'R', 0, "TR", "UKN", 0, 0, 2, 0, 0, 0},
        {"last mode wins", {"-RSNGC", "-B"}, 'B', 0, "SNGC", "UKN", 0, 0, 3, 0, 0, 0},
        {"-R then -F", {"-RSNGC", "-FEMIS"}, 'F', 0, "EMIS", "UKN", 0, 0, 3, 0, 0, 0},
        {"options after a file are files", {"-C", "f1", "-B"}, 'C', 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0},
        {"a lone hyphen is a file", {"-C", "-", "-P"}, 'C', 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0},
        {"-- ends the options", {"-C", "--", "-P"}, 'C', 0, "NONE", "UKN", 0, 0, 3, 0, 0, 0},
        {"option letters that read no value", {"-sC", "-BDLMP"}, 'P', 1, "NONE", "UKN", 0, 0, 3, 0, 0, 0},
        {"value's second character is read", {"-w5B"}, 'B', 0, "NONE", "UKN", 0, 0, 2, 5, 0, 0},
        {"the ends of the ranges",
         {"-n90", "-w360", "-u24", "-t2147483647", "-n-90", "-w-360", "-u-24", "-t-2147483648"},
         0, 0, "NONE", "UKN", -24 * 3600, -2147483648, 9, -360, -90, 0},
        {"blanks before a number", {"-w 5", "-u 2"}, 0, 0, "NONE", "UKN", 7200, 0, 3, 5, 0, 0},
        // Bad values are noted, the first one only; reading goes on as before.
        {"a value out of range still acts", {"-w1e3"}, 0, 0, "NONE", "UKN", 0, 0, 2, 1000, 0, 3, 'w', "1e3"},
        {"a value letter's own value", {"-w1ex"}, 0, 0, "NONE", "UKN", 0, 0, 2, 1, 0, 0, 'e', "x"},
        {"the first bad value", {"-n91", "-wabc"}, 0, 0, "NONE", "UKN", 0, 0, 3, 0, 91, 0, 'n', "91"},
        {"the value's first character is skipped", {"-wB"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 'w', "B"},
        {"value letter at the end", {"-Cw"}, 'C', 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 'w', ""},
        {"-w and its value in two arguments", {"-w", "105"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 'w', ""},
        {"bare -S", {"-S"}, 0, 0, "NONE", "", 0, 0, 2, 0, 0, 0, 'S', ""},
        {"-S value never from the next argument", {"-S", "MLO"}, 0, 0, "NONE", "", 0, 0, 2, 0, 0, 0, 'S', ""},
        {"-t without digits", {"-t+"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 't', "+"},
        {"-u without digits", {"-ux"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 'u', "x"},
        {"-u beyond a day", {"-u24.0002"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 'u', "24.0002"},
        {"-u of many digits", {"-u99999999999"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 'u', "99999999999"},
        {"-u infinite", {"-uinf"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 'u', "inf"},
        {"-u with two signs", {"-u--5"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 'u', "--5"},
        {"-t beyond 32 bits", {"-t2147483648"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 't', "2147483648"},
        {"int beyond long", {"-t999999999999999999999"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 't', "999999999999999999999"},
        // -t is an integer and nothing else.
        {"-t with an exponent", {"-t1e3"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 't', "1e3"},
        {"-t with a fraction", {"-t1.5"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 't', "1.5"},
        {"-t and a letter", {"-t-3600x"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 't', "-3600x"},
        {"-t after a blank", {"-t 7"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 't', " 7"},
        // Unknown letters: the first problem on the command line is kept.
        {"an unknown letter", {"-xyzC"}, 'C', 0, "NONE", "UKN", 0, 0, 2, 0, 0, 0, 'x', nullptr, "-xyzC"},
        {"upper-case W", {"-W-26.63", "-D"}, 'D', 0, "NONE", "UKN", 0, 0, 3, 0, 0, 0, 'W', nullptr, "-W-26.63"},
        {"a decimal comma", {"-n67,37"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 67, 0, ',', nullptr, "-n67,37"},
        {"a hexadecimal number", {"-w0x10"}, 0, 0, "NONE", "UKN", 0, 0, 2, 16, 0, 0, 'x', nullptr, "-w0x10"},
        {"a bad value before", {"-n91", "-x"}, 0, 0, "NONE", "UKN", 0, 0, 3, 0, 91, 0, 'n', "91"},
        {"an unknown letter before", {"-Q", "-n91"}, 0, 0, "NONE", "UKN", 0, 0, 3, 0, 91, 0, 'Q', nullptr, "-Q"},
        {"in a code or name it is no letter", {"-Sx!z", "-RS?#x"}, 'R', 0, "S?#x", "x!z", 0, 0, 3, 0, 0, 0},
        {"double beyond range", {"-w1e999"}, 0, 0, "NONE", "UKN", 0, 0, 2, inf, 0, 999, 'w', "1e999"},
        {"infinite elevation", {"-e-inf"}, 0, 0, "NONE", "UKN", 0, 0, 2, 0, 0, -inf, 'e', "-inf"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> words = {"quorix"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv = qtest::argv_of(words);
        run_settings s{};
        std::memcpy(s.spec_name, "NONE", 5);
        std::memcpy(s.site_code, "UKN", 4);
        read_options(static_cast<int>(words.size()), argv.data(), &s);
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.swap, c.swap);
        EXPECT_STREQ(s.spec_name, c.spec_name);
        EXPECT_STREQ(s.site_code, c.site_code);
        EXPECT_EQ(s.utc_seconds, c.utc_seconds);
        EXPECT_EQ(s.time_offset, c.time_offset);
        EXPECT_EQ(s.first_file, std::min<int>(c.first_file, static_cast<int>(words.size())));
        EXPECT_EQ(s.site.lon, c.lon);
        EXPECT_EQ(s.site.lat, c.lat);
        EXPECT_EQ(s.site.alt, c.alt);
        EXPECT_FALSE(std::signbit(s.site.lon) && s.site.lon == 0);
        EXPECT_EQ(s.bad_letter, c.bad);
        EXPECT_STREQ(s.bad_value, c.bad_value);
        EXPECT_STREQ(s.bad_argument, c.bad_argument);
    }
}

struct run_case {
    const char* what;
    std::vector<std::string> args;
    std::string out, err;
    int status;
};

void expect_runs(const std::vector<run_case>& cases, const temp_dir& dir) {
    for (const auto& c : cases) {
        std::string what = c.what;
        for (const auto& a : c.args)
            what += " " + a;
        SCOPED_TRACE(what);
        auto r = run_quorix(c.args, dir.path);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(cli, usage_and_version) {
    const std::string usage = qtest::usage_text("0.00", "0.00", "0.00");
    const std::string version = "quorix 0.1.0\n";
    const std::vector<run_case> cases = {
        {"-h", {"-h"}, usage, "", 0},
        {"--help", {"--help"}, usage, "", 0},
        {"--help after a value",
         {"-n-5", "--help", "f.0"},
         qtest::usage_text("0.00", "-5.00", "0.00"),
         "",
         0},
        {"-? before files", {"-?", "nofile.0"}, usage, "", 0},
        {"values read so far",
         {"-w100", "-t55", "-u3", "-n-5", "-h", "-e9"},
         qtest::usage_text("100.00", "-5.00", "0.00", "3"),
         "",
         0},
        {"-w-0", {"-w-0", "-h"}, usage, "", 0},
        {"-w1e2: the value's e sets the elevation",
         {"-w1e2", "-h"},
         qtest::usage_text("100.00", "0.00", "2.00"),
         "",
         0},
        // Usage and version answer when read, before the site code is checked.
        {"-h after an unknown site", {"-SKPL", "-h"}, usage, "", 0},
        {"--version", {"--version"}, version, "", 0},
        {"-V", {"-V"}, version, "", 0},
        {"-V in a group, files after it", {"-sV", "f.0"}, version, "", 0},
        {"-V inside a value", {"-w5V"}, version, "", 0},
        {"the first of them answers", {"--version", "-h"}, version, "", 0},
        {"the first of them answers", {"-h", "-V"}, usage, "", 0},
    };
    temp_dir dir;
    expect_runs(cases, dir);
    EXPECT_TRUE(qtest::list_dir(dir.path).empty());
}

// A refusal read before -h, -? or -V wins: status 2 and its message, nothing else.
TEST(cli, a_refusal_before_usage_or_version_wins) {
    const std::string usage = qtest::usage_text("0.00", "0.00", "0.00");
    const std::string version = "quorix 0.1.0\n";
    const std::string x_in_xV = "quorix: unknown option letter x in -xV\n";
    const std::vector<run_case> cases = {
        {"-xV", {"-xV"}, "", x_in_xV, 2},
        {"-xV with a file", {"-xV", "f.0"}, "", x_in_xV, 2},
        {"-x -h", {"-x", "-h"}, "", "quorix: unknown option letter x in -x\n", 2},
        {"-x?", {"-x?"}, "", "quorix: unknown option letter x in -x?\n", 2},
        {"-x --version", {"-x", "--version"}, "", "quorix: unknown option letter x in -x\n", 2},
        {"-x --help", {"-x", "--help"}, "", "quorix: unknown option letter x in -x\n", 2},
        {"a bad value, then -h", {"-wabc", "-h"}, "", "quorix: bad value for -w: abc\n", 2},
        {"a bad value, then --version",
         {"-wabc", "--version"},
         "",
         "quorix: bad value for -w: abc\n",
         2},
        {"an unknown long option, then -V",
         {"--nosuch", "-V"},
         "",
         "quorix: unknown option --nosuch\n",
         2},
        // The answer that comes first still wins over a later refusal.
        {"-Vx", {"-Vx"}, version, "", 0},
        {"-h -x", {"-h", "-x"}, usage, "", 0},
    };
    temp_dir dir;
    expect_runs(cases, dir);
    EXPECT_TRUE(qtest::list_dir(dir.path).empty());
}

// Every refusal ends with status 2 before any file is read: no " File:" line, and
// f.0 need not exist.
TEST(cli, refused_command_lines) {
    const std::string no_file = "You must also enter an OPUS data file name(s).\nSTOP.\n";
    const std::string stats_needs_json = "quorix: --stats needs -J\n";
    const std::string unknown_site = " (known: TAB MLO FL0 SGP PKF MSA KPK TMK)\n";
    auto bad = [](const std::string& rest) { return "quorix: bad value for " + rest + "\n"; };
    // "quorix: no value for -%c: the value follows the letter in the same argument (-n67.366)\n"
    auto none = [](char letter) {
        return std::string("quorix: no value for -") + letter +
               ": the value follows the letter in the same argument (-n67.366)\n";
    };
    auto two_jobs = [](char first, char second) {
        return std::string("quorix: two jobs given (-") + first + " and -" + second +
               "): give one\n";
    };
    auto unknown = [](const std::string& letter, const std::string& argument) {
        return "quorix: unknown option letter " + letter + " in " + argument + "\n";
    };
    const std::vector<run_case> cases = {
        // Values that hold no number
        {"no number", {"-wabc", "-C", "f.0"}, "", bad("-w: abc"), 2},
        {"empty at the end of its argument", {"-n", "-C", "f.0"}, "", none('n'), 2},
        {"value in the next argument", {"-w", "105", "-C", "f.0"}, "", none('w'), 2},
        {"-n and its value in two arguments", {"-n", "67.366", "-C", "f.0"}, "", none('n'), 2},
        {"-e at the end of a group", {"-Ce", "f.0"}, "", none('e'), 2},
        {"-u empty", {"-u", "-C", "f.0"}, "", none('u'), 2},
        {"-e without a number", {"-e.", "-C", "f.0"}, "", bad("-e: ."), 2},
        {"-u without digits", {"-u+", "-C", "f.0"}, "", bad("-u: +"), 2},
        {"-t empty", {"-Ct"}, "", none('t'), 2},
        {"-t without digits", {"-t-x", "-C", "f.0"}, "", bad("-t: -x"), 2},
        {"a bare -S", {"-S", "-C", "f.0"}, "", none('S'), 2},
        {"-S and its code in two arguments", {"-S", "MLO", "-C", "f.0"}, "", none('S'), 2},
        // Values out of range
        {"latitude above 90", {"-n90.5", "-C", "f.0"}, "", bad("-n: 90.5"), 2},
        {"latitude below -90", {"-n-91", "-C", "f.0"}, "", bad("-n: -91"), 2},
        {"longitude beyond 360", {"-w-360.01", "-C", "f.0"}, "", bad("-w: -360.01"), 2},
        {"-w1e3 is 1000 degrees", {"-w1e3", "-C", "f.0"}, "", bad("-w: 1e3"), 2},
        {"UTC offset beyond a day", {"-u25", "-C", "f.0"}, "", bad("-u: 25"), 2},
        {"UTC offset beyond a day back", {"-u-25", "-C", "f.0"}, "", bad("-u: -25"), 2},
        {"-t beyond 32 bits", {"-t2147483648", "-C", "f.0"}, "", bad("-t: 2147483648"), 2},
        {"-t beyond 32 bits back", {"-t-2147483649", "-C", "f.0"}, "", bad("-t: -2147483649"), 2},
        {"NaN", {"-wnan", "-C", "f.0"}, "", bad("-w: nan"), 2},
        {"infinite", {"-einf", "-C", "f.0"}, "", bad("-e: inf"), 2},
        {"too large for a double", {"-n1e999", "-C", "f.0"}, "", bad("-n: 1e999"), 2},
        // -t takes an integer and nothing else; -u's hours have no exponent
        {"-t with an exponent", {"-t1e3", "-C", "f.0"}, "", bad("-t: 1e3"), 2},
        {"-t with a fraction", {"-t1.5", "-C", "f.0"}, "", bad("-t: 1.5"), 2},
        {"-t and a letter", {"-t3600x", "-C", "f.0"}, "", bad("-t: 3600x"), 2},
        {"-u hours beyond a day", {"-u-24.01", "-C", "f.0"}, "", bad("-u: -24.01"), 2},
        {"-u infinite", {"-uinf", "-C", "f.0"}, "", bad("-u: inf"), 2},
        // Characters read as letters that are no option letters
        {"upper-case W and N",
         {"-W-26.63", "-N67.37", "-D", "so.0"},
         "",
         unknown("W", "-W-26.63"),
         2},
        {"a decimal comma", {"-n67,37", "-C", "f.0"}, "", unknown(",", "-n67,37"), 2},
        {"a letter of its own", {"-x", "-C", "f.0"}, "", unknown("x", "-x"), 2},
        {"in a group", {"-sCq", "f.0"}, "", unknown("q", "-sCq"), 2},
        {"behind a value", {"-w0x10", "-C", "f.0"}, "", unknown("x", "-w0x10"), 2},
        {"a blank read as a letter", {"-u5 x", "-C", "f.0"}, "", unknown(" ", "-u5 x"), 2},
        {"behind -u's hours", {"-u5.5z", "-C", "f.0"}, "", unknown("z", "-u5.5z"), 2},
        // The first unknown letter or bad value on the command line, inner letters included
        {"an unknown letter, then a bad value",
         {"-Z", "-n91", "-C", "f.0"},
         "",
         unknown("Z", "-Z"),
         2},
        {"a bad value, then an unknown letter", {"-n91", "-Z", "-C", "f.0"}, "", bad("-n: 91"), 2},
        {"both in one argument", {"-w1ex!", "-C", "f.0"}, "", bad("-e: x!"), 2},
        {"an unknown letter before the site", {"-SKPL", "-Z"}, "", unknown("Z", "-Z"), 2},
        {"an unknown letter before no file", {"-Z"}, "", unknown("Z", "-Z"), 2},
        {"an unknown letter before no mode", {"-Z", "f.0"}, "", unknown("Z", "-Z"), 2},
        // The first bad value on the command line, inner letters included
        {"two bad values", {"-n91", "-wabc", "-C", "f.0"}, "", bad("-n: 91"), 2},
        {"the inner letter's value", {"-w1ex", "-C", "f.0"}, "", bad("-e: x"), 2},
        {"before the site and the file", {"-SKPL", "-ux"}, "", bad("-u: x"), 2},
        // Long options: an unknown name, a setting without its value or with one that
        // does not read, a switch with a value; the first refusal of any kind wins.
        {"unknown long option",
         {"--presure=800", "-C", "f.0"},
         "",
         "quorix: unknown option --presure\n",
         2},
        {"unknown switch", {"--nul", "-C", "f.0"}, "", "quorix: unknown option --nul\n", 2},
        {"setting without its value",
         {"--pressure", "-C", "f.0"},
         "",
         "quorix: --pressure needs its value after '=': --pressure=VALUE\n",
         2},
        {"--sites and a file",
         {"--sites", "stations.txt", "-SKA", "-C", "f.0"},
         "",
         "quorix: --sites needs its value after '=': --sites=VALUE\n",
         2},
        {"setting with an empty value", {"--sites=", "-C", "f.0"}, "", bad("--sites: "), 2},
        {"value in the next argument",
         {"--temperature", "11", "-C", "f.0"},
         "",
         "quorix: --temperature needs its value after '=': --temperature=VALUE\n",
         2},
        {"a value that is no number",
         {"--pressure=8e2x", "-C", "f.0"},
         "",
         bad("--pressure: 8e2x"),
         2},
        {"a pressure below zero", {"--pressure=-1", "-C", "f.0"}, "", bad("--pressure: -1"), 2},
        {"a temperature of nan",
         {"--temperature=nan", "-C", "f.0"},
         "",
         bad("--temperature: nan"),
         2},
        {"a switch with a value", {"--stats=1", "-J", "f.0"}, "", bad("--stats: 1"), 2},
        {"a long option, then a bad letter",
         {"--x", "-n91", "-C", "f.0"},
         "",
         "quorix: unknown option --x\n",
         2},
        {"a bad letter, then a long option", {"-n91", "--x", "-C", "f.0"}, "", bad("-n: 91"), 2},
        // Site codes the table does not hold
        {"unknown site",
         {"-SKPL", "-C", "f.0"},
         "",
         "quorix: unknown site code KPL" + unknown_site,
         2},
        {"mixed case",
         {"-STab", "-C", "f.0"},
         "",
         "quorix: unknown site code Tab" + unknown_site,
         2},
        {"two letters",
         {"-SML", "-C", "f.0"},
         "",
         "quorix: unknown site code ML" + unknown_site,
         2},
        {"letter O for digit 0",
         {"-SFLO", "-C"},
         "",
         "quorix: unknown site code FLO" + unknown_site,
         2},
        {"lower-case ukn",
         {"-Sukn", "-C", "f.0"},
         "",
         "quorix: unknown site code ukn" + unknown_site,
         2},
        {"the whole code is named",
         {"-SSODANKYLA", "-C", "f.0"},
         "",
         "quorix: unknown site code SODANKYLA" + unknown_site,
         2},
        // No file name, then no mode
        {"no arguments", {}, "", no_file, 2},
        {"options only", {"-B", "-s"}, "", no_file, 2},
        {"no file and no mode", {"-s"}, "", no_file, 2},
        {"files without a mode",
         {"missing.0", "other.0"},
         "",
         qtest::usage_text("0.00", "0.00", "0.00"),
         2},
        {"-s and a file", {"-s", "f.0"}, "", qtest::usage_text("0.00", "0.00", "0.00"), 2},
        // The usage shows the site as the options and -S made it.
        {"the mode after the first file name",
         {"-SKPK", "105", "-C", "f.0"},
         "",
         qtest::usage_text("111.59", "31.96", "2060.00"),
         2},
        // --stats goes with -J alone, and is refused last: after a missing mode
        {"--stats with -C", {"--stats", "-C", "f.0"}, "", stats_needs_json, 2},
        // Two jobs: a mode letter after the letter of another job. A kind (-R, -F)
        // may come before the job.
        {"-J then -R", {"-J", "-RIFGM", "f.0"}, "", two_jobs('J', 'R'), 2},
        {"-C then -D", {"-C", "-D", "f.0"}, "", two_jobs('C', 'D'), 2},
        {"in one group", {"-sJC", "f.0"}, "", two_jobs('J', 'C'), 2},
        {"-M then -F", {"-M", "-FSNGC", "f.0"}, "", two_jobs('M', 'F'), 2},
        {"-B, -L", {"-B", "-L", "f.0"}, "", two_jobs('B', 'L'), 2},
        {"-P, -B", {"-P", "-B", "f.0"}, "", two_jobs('P', 'B'), 2},
        {"two jobs, then -h", {"-C", "-D", "-h"}, "", two_jobs('C', 'D'), 2},
        {"a bad value before two jobs", {"-wx", "-C", "-D"}, "", bad("-w: x"), 2},
        // --kind: one of the seven kinds, whole.
        {"unknown kind", {"--kind=SNGCX", "-C", "f.0"}, "", bad("--kind: SNGCX"), 2},
        {"kind in lower case", {"--kind=sngc", "-C", "f.0"}, "", bad("--kind: sngc"), 2},
        {"kind without '='",
         {"--kind", "IFGM", "-J", "f.0"},
         "",
         "quorix: --kind needs its value after '=': --kind=VALUE\n",
         2},
        // Numbers are decimal; an altitude lies in -1000 to 100000 m.
        {"hexadecimal pressure", {"--pressure=0x10", "-C", "f.0"}, "", bad("--pressure: 0x10"), 2},
        {"hexadecimal float",
         {"--temperature=0x1p3", "-C", "f.0"},
         "",
         bad("--temperature: 0x1p3"),
         2},
        {"elevation too high", {"-e100001", "-C", "f.0"}, "", bad("-e: 100001"), 2},
        {"elevation too deep", {"-e-1000.5", "-C", "f.0"}, "", bad("-e: -1000.5"), 2},
        // Site codes are compared whole.
        {"a code with one letter more",
         {"-SPKFX", "-C", "f.0"},
         "",
         "quorix: unknown site code PKFX" + unknown_site,
         2},
        {"a code with three more",
         {"-STABXY", "-C", "f.0"},
         "",
         "quorix: unknown site code TABXY" + unknown_site,
         2},
        {"a short code",
         {"-SPK", "-C", "f.0"},
         "",
         "quorix: unknown site code PK" + unknown_site,
         2},
        {"a code in mixed case",
         {"-SKpk", "-C", "f.0"},
         "",
         "quorix: unknown site code Kpk" + unknown_site,
         2},
        {"--stats without a mode",
         {"--stats", "f.0"},
         "",
         qtest::usage_text("0.00", "0.00", "0.00"),
         2},
        {"--stats without a file", {"--stats", "-C"}, "", no_file, 2},
        {"--stats after an unknown site",
         {"--stats", "-SKPL", "-C", "f.0"},
         "",
         "quorix: unknown site code KPL" + unknown_site,
         2},
    };
    temp_dir dir;
    expect_runs(cases, dir);
    EXPECT_TRUE(qtest::list_dir(dir.path).empty());
}

// The default code and every table code in either case are accepted.
TEST(cli, known_site_codes_are_accepted) {
    temp_dir dir;
    fixture::write(dir.file("f.0"), fixture::solar_measurement());
    for (const char* code : {"-SUKN", "-STAB", "-Stmk", "-SFL0", "-Sfl0", "-SMSA"}) {
        SCOPED_TRACE(code);
        auto r = run_quorix({code, "-C", "f.0"}, dir.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        // UKN, the default written out, names no site.
        const std::string first = std::strcmp(code, "-SUKN") == 0 ? qtest::no_site_line : "";
        EXPECT_EQ(r.err.rfind(first + " File: <f.0>\n", 0), 0u);
    }
}

// A failed file keeps its code as the run's status, whatever files follow it.
TEST(cli, status_is_that_of_the_last_failed_file) {
    temp_dir dir;
    fixture::write(dir.file("good.0"), fixture::solar_measurement());
    qtest::write_text(dir.file("bad.0"), "This is no OPUS file.\n");
    const auto good = run_quorix({"-D", "good.0"}, dir.path);
    ASSERT_EQ(good.status, 0);
    const std::string bad_err = " File: <bad.0>\n*Could not find blocktype 30\n";
    const std::string bad_out = " Initialize error rc = 3 \n";
    // Without a site the run says so once, before its first file.
    const std::string& no_site = qtest::no_site_line;
    ASSERT_EQ(good.err.rfind(no_site, 0), 0u);
    const std::string good_err = good.err.substr(no_site.size());

    auto r = run_quorix({"-D", "bad.0", "good.0"}, dir.path);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, bad_out + good.out);
    EXPECT_EQ(r.err, no_site + bad_err + good_err);

    r = run_quorix({"-D", "good.0", "bad.0"}, dir.path);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, good.out + bad_out);

    // Of two failures, the later one's code.
    r = run_quorix({"-D", "bad.0", "missing.0", "good.0"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, bad_out + " Initialize error rc = 1 \n" + good.out);

    r = run_quorix({"-D", "good.0", "good.0"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, good.out + good.out);
}

// The line that says no site was given: once, before the first file, in the
// modes that compute the sun, and only without -S, -n, -w and -e.
TEST(cli, a_run_without_a_site_says_so_once) {
    temp_dir dir;
    fixture::write(dir.file("f.0"), fixture::solar_measurement());
    qtest::write_text(dir.file("cutmws.inp"), "$ f.0 3 $ 1 $ 3987.0,3990.0 $ ./ $ w\n");
    struct site_case {
        std::vector<std::string> args;
        bool said;
    };
    const site_case cases[] = {
        {{"-C", "f.0", "f.0"}, true},
        {{"-D", "f.0"}, true},
        {{"-RSNGC", "f.0"}, true},
        {{"-FSNGC", "f.0"}, true},
        {{"-M", "x"}, true},
        {{"-J", "f.0"}, true},
        {{"-SUKN", "-C", "f.0"}, true},
        {{"-B", "f.0"}, false},
        {{"-L", "f.0"}, false},
        {{"-P", "f.0"}, false},
        {{"-n0", "-C", "f.0"}, false},
        {{"-w0", "-C", "f.0"}, false},
        {{"-e0", "-C", "f.0"}, false},
        {{"-SKPK", "-C", "f.0"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const auto r = run_quorix(c.args, dir.path);
        EXPECT_EQ(r.status, 0);
        const size_t at = r.err.find(qtest::no_site_line);
        EXPECT_EQ(at, c.said ? 0u : std::string::npos);
        if (c.said) {
            EXPECT_EQ(r.err.find(qtest::no_site_line, 1), std::string::npos);
        }
    }
}

// --files-from: the names of a list, after those of the command line, as one
// run: the same bytes and status as the names given on the command line.
TEST(cli, files_from_a_list) {
    temp_dir dir;
    fixture::write(dir.file("a.0"), fixture::solar_measurement());
    fixture::write(dir.file("-a.0"), fixture::solar_measurement());
    qtest::write_text(dir.file("notes.txt"), "This is no OPUS file.\n");
    fixture::measurement m;
    m.dat = "21/06/10";
    fixture::write(dir.file("we\nird.0"), fixture::solar_measurement(m));
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    struct list_case {
        const char* what;
        std::string list;
        std::vector<std::string> args;  // with the list
        std::vector<std::string> plain; // the same run with the names on the command line
        bool from_stdin = false;
    };
    const std::string weird = "we\nird.0";
    const list_case cases[] = {
        {"after the command line",
         "notes.txt\na.0\n",
         {"-B", "--files-from=l.txt", "a.0"},
         {"-B", "a.0", "notes.txt", "a.0"}},
        {"empty names passed over, the last without a line end",
         "\n\na.0\n\nnotes.txt",
         {"-n1", "-D", "--files-from=l.txt"},
         {"-n1", "-D", "a.0", "notes.txt"}},
        {"NUL-separated, a line end inside a name",
         std::string("a.0\0", 4) + weird + '\0',
         {"-J", "--null", "--files-from=l.txt"},
         {"-J", "a.0", weird}},
        {"standard input",
         std::string("a.0\0notes.txt", 13),
         {"-J", "--null", "--files-from=-"},
         {"-J", "a.0", "notes.txt"},
         true},
        {"an empty list", "", {"-J", "--files-from=l.txt"}, {}},
        {"a second list after the first, in order",
         "a.0\n",
         {"-P", "--files-from=l.txt", "--files-from=m.txt", "--files-from=l.txt", "notes.txt"},
         {"-P", "notes.txt", "a.0", "notes.txt", "a.0", "a.0"}},
        {"- is standard input", "", {"-P", "a.0", "-"}, {"-P", "a.0", "a.0"}},
        {"-- ends the options", "", {"-P", "--", "-a.0", "-"}, {"-P", "a.0", "a.0"}},
    };
    qtest::write_text(dir.file("m.txt"), "notes.txt\na.0\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::write_text(dir.file("l.txt"), c.list);
        qtest::run_options o;
        if (c.from_stdin) o.stdin_path = dir.file("l.txt");
        if (c.args.back() == "-") o.stdin_path = dir.file("a.0");
        const auto r = run_quorix(c.args, dir.path, o);
        if (c.plain.empty()) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
            continue;
        }
        const auto want = run_quorix(c.plain, dir.path);
        EXPECT_NE(want.out + want.err, "");
        EXPECT_EQ(r.out, want.out);
        EXPECT_EQ(r.err, want.err);
        EXPECT_EQ(r.status, want.status);
    }
    // The names come through whole: the line of the odd name, and its failure.
    qtest::write_text(dir.file("l.txt"), weird + std::string(1, '\0'));
    const auto r = run_quorix({"-J", "--null", "--files-from=l.txt"}, dir.path);
    EXPECT_EQ(r.out.rfind(R"({"file":"we\nird.0","byte_order":)", 0), 0u);
    EXPECT_EQ(r.err, qtest::no_site_line + weird + ": *No valid date and time in " + weird +
                         ": DAT '21/06/10' TIM '19:00:00.000 (GMT+0)'\n");
    EXPECT_EQ(r.status, 11);

    // A list that cannot be opened: status 2 before any file. One whose reading
    // fails (a folder opens, then fails) stops there with status 2, whatever the
    // files before it gave.
    const auto missing = run_quorix({"-B", "--files-from=missing.txt", "a.0"}, dir.path);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "quorix: cannot read missing.txt: No such file or directory\n");
    EXPECT_EQ(missing.status, 2);
    const auto folder = run_quorix({"-P", "--files-from=folder", "a.0"}, dir.path);
    const auto a = run_quorix({"-P", "a.0"}, dir.path);
    EXPECT_EQ(folder.out, a.out);
    EXPECT_EQ(folder.err, "quorix: cannot read folder: Is a directory\n");
    EXPECT_EQ(folder.status, 2);
    // A NUL byte in a list of lines (find -print0 without --null), and a name
    // longer than the system takes: the files before it run, then status 2.
    const std::string nul_list = std::string("a.0\nnotes.txt\0a.0\0", 18);
    const std::string too_long = "a.0\n" + std::string(PATH_MAX, 'x') + "\na.0\n";
    const std::string fits = "a.0\n" + std::string(PATH_MAX - 1, 'x') + "\n";
    struct refused_list {
        const char* what;
        std::string list;
        std::string err;
        int status;
    };
    const refused_list refused[] = {
        {"a NUL byte", nul_list,
         "quorix: l.txt holds a NUL byte: with --null the names are separated by NUL\n", 2},
        {"a name too long", too_long,
         "quorix: a name in l.txt is longer than " + std::to_string(PATH_MAX - 1) + " bytes\n", 2},
        {"the longest name", fits, "", 1},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        qtest::write_text(dir.file("l.txt"), c.list);
        const auto got = run_quorix({"-P", "--files-from=l.txt"}, dir.path);
        EXPECT_EQ(got.out.rfind(a.out, 0), 0u);
        EXPECT_EQ(got.err.find(c.err), c.err.empty() ? 0u : got.err.size() - c.err.size())
            << got.err;
        EXPECT_EQ(got.status, c.status);
    }
    // Without a mode the list is not read.
    const auto no_mode = run_quorix({"--files-from=missing.txt"}, dir.path);
    EXPECT_EQ(no_mode.err, qtest::usage_text("0.00", "0.00", "0.00"));
    EXPECT_EQ(no_mode.status, 2);
}

TEST(cli, standard_output_that_cannot_be_written_is_a_failure) {
    temp_dir dir;
    auto r = run_quorix({"-h"}, dir.path, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quorix: cannot write standard output\n");

    fixture::write(dir.file("f.0"), fixture::solar_measurement());
    const auto good = run_quorix({"-D", "f.0"}, dir.path, dir.file("db.out"));
    EXPECT_EQ(good.status, 0);
    EXPECT_NE(qtest::read_file(dir.file("db.out")), "");
    r = run_quorix({"-D", "f.0"}, dir.path, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, good.err + "quorix: cannot write standard output\n");
}

// ---- Reasons in every mode ------------------------------------------------------------

// What each mode prints when it meets a file: on standard output, standard
// error and as its status.
struct mode_case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
};

// A mode's run in a directory holding `name` as cutmws.inp's OPUS file, so that
// -M meets the same file as the others.
qtest::run_result run_mode(const temp_dir& dir, const std::vector<std::string>& args,
                           const std::string& name) {
    qtest::write_text(dir.file("cutmws.inp"), "$ " + name + " 3 $ 1 $ 3987.0,3990.0 $ ./ $ w\n");
    return run_quorix(args, dir.path);
}

// A file that cannot be opened: every mode names it and, on the next line, the
// system's reason. The loading modes add their result line.
TEST(every_mode, a_file_that_cannot_be_opened_names_the_system_s_reason) {
    struct reason_case {
        const char* name;
        const char* reason;
    };
    const reason_case reasons[] = {
        {"missing.0", "fopen call: No such file or directory\n"},
        {"plain/x.0", "fopen call: Not a directory\n"},
    };
    for (const auto& why : reasons) {
        const std::string name = why.name;
        const std::string cannot = "Cannot open " + name + " opus file \n" + why.reason;
        // The loading modes, run without a site, say so before the first file.
        const std::string file_line = qtest::no_site_line + " File: <" + name + ">\n";
        const std::string rc1 = " Initialize error rc = 1 \n";
        const mode_case cases[] = {
            {{"-B", name}, "", cannot, 1},
            {{"-L", name}, "", cannot, 1},
            {{"-P", name}, "", cannot, 1},
            {{"-C", name}, rc1, file_line + cannot, 1},
            {{"-D", name}, rc1, file_line + cannot, 1},
            {{"-RSNGC", name}, rc1, file_line + cannot, 1},
            {{"-FSNGC", name}, rc1, file_line + cannot, 1},
            {{"-M", "x"}, "", file_line + cannot + rc1, 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(name + " " + c.args[0]);
            temp_dir dir;
            qtest::write_text(dir.file("plain"), "a file, not a folder\n");
            const auto r = run_mode(dir, c.args, name);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.status, c.status);
        }
    }
}

// A measurement of the other byte order read without -s, and one of this
// machine's order read with -s: every mode gives its reason (no directory, or no
// acquisition block 48 = 30x) and then the hint, which with -s says to leave the
// option out.
TEST(every_mode, a_file_of_the_wrong_byte_order_is_named_after_the_reason) {
    struct order_case {
        bool swapped;
        std::string flag, hint;
    };
    const order_case orders[] = {
        {true, "-", "*f.0 is an OPUS file of the other byte order (the option -s swaps)\n"},
        {false, "-s",
         "*f.0 is an OPUS file of this machine's byte order (leave out the option -s)\n"},
    };
    for (const auto& o : orders) {
        const std::string no_dir = "*Could not get OPUS Dir block in f.0\n" + o.hint;
        const std::string no_48 =
            qtest::no_site_line + " File: <f.0>\n*Could not find blocktype 30\n" + o.hint;
        const std::string rc3 = " Initialize error rc = 3 \n";
        const std::string& f = o.flag;
        const mode_case cases[] = {
            {{f + "B", "f.0"}, "", no_dir, 2},     {{f + "L", "f.0"}, "", no_dir, 2},
            {{f + "P", "f.0"}, "\n", no_dir, 2},   {{f + "C", "f.0"}, rc3, no_48, 3},
            {{f + "D", "f.0"}, rc3, no_48, 3},     {{f + "RSNGC", "f.0"}, rc3, no_48, 3},
            {{f + "FSNGC", "f.0"}, rc3, no_48, 3}, {{f + "M", "x"}, "", no_48 + rc3, 3},
        };
        fixture::measurement m;
        m.swapped = o.swapped;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.args[0]);
            temp_dir dir;
            fixture::write(dir.file("f.0"), fixture::solar_measurement(m));
            const auto r = run_mode(dir, c.args, "f.0");
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.status, c.status);
        }
    }
}

// ---- Inputs that cannot be sought ---------------------------------------------------
// A FIFO, and /dev/stdin on a pipe (as in cat f.0 | quorix -C /dev/stdin, or a
// process substitution), is read whole first: every mode then gives, byte for byte, what it gives for the same
// bytes in a regular file, its files included, but for the name.

// Writes `bytes` into the FIFO `path` (which it opens, waiting for the reader),
// or into the descriptor `to` (which it closes), from a thread of its own;
// SIGPIPE is blocked there alone, so a reader that goes early ends the write
// instead of the test, and the tool meets the dispositions it has.
struct fifo_feed {
    std::thread writer;
    fifo_feed(const std::string& path, std::string bytes, int to = -1) {
        writer = std::thread([path, bytes, to] {
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            const int fd = to >= 0 ? to : open(path.c_str(), O_WRONLY);
            if (fd < 0) return;
            for (size_t done = 0; done < bytes.size();) {
                const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            close(fd);
        });
    }
    ~fifo_feed() {
        writer.join();
    }
    fifo_feed(const fifo_feed&) = delete;
    fifo_feed& operator=(const fifo_feed&) = delete;
};

// Every occurrence of `from` in `text` replaced by `to`.
std::string renamed(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(every_mode, an_input_that_cannot_be_sought_reads_as_a_regular_file) {
    fixture::measurement big;
    big.npt = 300000; // more than a pipe holds at once, and more than an image of a file
    std::string measurement, large, unknown;
    {
        temp_dir tmp;
        fixture::write(tmp.file("m.0"), fixture::solar_measurement());
        fixture::write(tmp.file("b.0"), fixture::solar_measurement(big));
        // -L notes an item of an unknown type on standard error, from a pipe too.
        opusw::file u = fixture::solar_measurement();
        auto& items = fixture::find_block(u, 48)->items;
        items.insert(items.begin(), opusw::raw("UNK", 7, 2, {1, 2, 3, 4}));
        fixture::find_block(u, 48)->length_words.reset();
        fixture::write(tmp.file("u.0"), u);
        measurement = qtest::read_file(tmp.file("m.0"));
        large = qtest::read_file(tmp.file("b.0"));
        unknown = qtest::read_file(tmp.file("u.0"));
    }
    struct input_case {
        std::string what, bytes;
        std::vector<std::string> modes;
        std::vector<bool> on_stdin;
    };
    const input_case cases[] = {
        {"a measurement",
         measurement,
         {"-B", "-L", "-P", "-C", "-D", "-J", "-RSNGC", "-FSNGC", "-M"},
         {false, true}},
        {"a large measurement", large, {"-C", "-J", "-FSNGC"}, {false}},
        {"an item of an unknown type", unknown, {"-L", "-C"}, {false, true}},
        {"a text", "no spectra here\n", {"-B", "-C", "-J"}, {false}},
        {"nothing", "", {"-L", "-P"}, {true}},
    };
    for (const auto& c : cases) {
        const std::string& what = c.what;
        const std::string& bytes = c.bytes;
        for (const auto& mode : c.modes) {
            for (const bool on_stdin : c.on_stdin) {
                SCOPED_TRACE(what + " " + mode + (on_stdin ? " /dev/stdin" : " a FIFO"));
                // The same run on the regular file f.0 and on the FIFO p.0.
                const std::string name = on_stdin ? "/dev/stdin" : "p.0";
                temp_dir regular, piped;
                qtest::write_text(regular.file("f.0"), bytes);
                if (!on_stdin) {
                    ASSERT_EQ(mkfifo(piped.file("p.0").c_str(), 0600), 0);
                }
                for (const auto* d : {&regular, &piped})
                    qtest::write_text(d->file("cutmws.inp"),
                                      "$ " + std::string(d == &regular ? "f.0" : name) +
                                          " 3 $ 1 $ 3987.0,3990.0 $ ./ $ w\n");
                const auto want = run_quorix({mode, "f.0"}, regular.path);
                qtest::run_result got;
                {
                    int p[2] = {-1, -1};
                    if (on_stdin) {
                        ASSERT_EQ(pipe(p), 0);
                    }
                    fifo_feed feed(piped.file("p.0"), bytes, p[1]);
                    qtest::run_options options;
                    options.stdin_fd = p[0];
                    auto run = qtest::start_quorix({mode, name}, piped.path, options);
                    if (on_stdin) close(p[0]); // the run holds the only reading end
                    got = qtest::finish_quorix(&run);
                }
                EXPECT_EQ(renamed(got.out, name, "f.0"), want.out);
                EXPECT_EQ(renamed(got.err, name, "f.0"), want.err);
                EXPECT_EQ(got.status, want.status);
                for (const char* file : {"SNGC.bnr", "quorix.out", "w"})
                    EXPECT_EQ(qtest::read_file(piped.file(file)),
                              qtest::read_file(regular.file(file)))
                        << file;
                EXPECT_EQ(renamed(qtest::read_file(piped.file("cutmws.out")), name, "f.0"),
                          qtest::read_file(regular.file("cutmws.out")));
            }
        }
    }
}

// ---- Closed standard descriptors ------------------------------------------------------
// A descriptor among 0, 1 and 2 that the caller closed must not be taken by a file
// the run opens: the bnr file and quorix.out come out as in a run with every
// descriptor open, and lines meant for a closed stream land nowhere. A closed
// standard output still counts as one that cannot be written.

struct closed_case {
    const char* what;
    std::vector<int> closed;
    bool stdout_lost; // standard output was closed: its lines are lost, status 1
};

TEST(cli, closed_standard_descriptors_are_not_taken_by_files) {
    const closed_case cases[] = {
        {"standard output closed", {1}, true},
        {"standard error closed", {2}, false},
        {"standard input closed", {0}, false},
        {"all three closed", {0, 1, 2}, true},
    };
    const std::string lost = "quorix: cannot write standard output\n";
    temp_dir open_dir;
    fixture::write(open_dir.file("f.0"), fixture::solar_measurement());
    const auto good = run_quorix({"-FSNGC", "f.0"}, open_dir.path);
    ASSERT_EQ(good.status, 0);
    ASSERT_NE(good.out, "");
    const std::string bnr = qtest::read_file(open_dir.file("SNGC.bnr"));
    const std::string summary = qtest::read_file(open_dir.file("quorix.out"));
    ASSERT_NE(bnr, "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        fixture::write(dir.file("f.0"), fixture::solar_measurement());
        qtest::run_options streams;
        streams.closed = c.closed;
        const auto r = run_quorix({"-FSNGC", "f.0"}, dir.path, streams);
        EXPECT_EQ(qtest::read_file(dir.file("SNGC.bnr")), bnr);
        EXPECT_EQ(qtest::read_file(dir.file("quorix.out")), summary);
        EXPECT_EQ(qtest::list_dir(dir.path),
                  (std::vector<std::string>{"SNGC.bnr", "f.0", "quorix.out"}));
        EXPECT_EQ(r.out, c.stdout_lost ? "" : good.out);
        const bool stderr_closed = std::find(c.closed.begin(), c.closed.end(), 2) != c.closed.end();
        EXPECT_EQ(r.err, stderr_closed ? "" : good.err + (c.stdout_lost ? lost : ""));
        EXPECT_EQ(r.status, c.stdout_lost ? 1 : 0);
    }

    // The cutter keeps its log open while the short listing goes to standard
    // error; over several files that listing outgrows any buffer, so a closed
    // standard error taken by the log would fill it with the listing.
    const std::string inp = "Micro-windows $ f.0 3\ncount $\n1\nlow,high $\n3987.0,3990.0\n"
                            "directory $\nw/\nnames $\nw1.dat\n";
    const std::vector<std::string> cut_args(9, "f.0");
    std::vector<std::string> args = {"-M"};
    args.insert(args.end(), cut_args.begin(), cut_args.end());
    std::string log, window;
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "-M, standard error closed" : "-M");
        temp_dir dir;
        fixture::write(dir.file("f.0"), fixture::solar_measurement());
        qtest::write_text(dir.file("cutmws.inp"), inp);
        mkdir(dir.file("w").c_str(), 0755);
        qtest::run_options streams;
        if (closed) streams.closed = {2};
        const auto r = run_quorix(args, dir.path, streams);
        EXPECT_EQ(r.status, 0);
        if (!closed) {
            ASSERT_GT(r.err.size(), 16384u);
            log = qtest::read_file(dir.file("cutmws.out"));
            window = qtest::read_file(dir.file("w/w1.dat"));
            ASSERT_NE(window, "");
            continue;
        }
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(qtest::read_file(dir.file("cutmws.out")), log);
        EXPECT_EQ(qtest::read_file(dir.file("w/w1.dat")), window);
    }

    // -D writes only to the two streams: with standard output closed the line is
    // lost and the run says so.
    const auto db = run_quorix({"-D", "f.0"}, open_dir.path);
    ASSERT_EQ(db.status, 0);
    qtest::run_options no_output;
    no_output.closed = {1};
    const auto r = run_quorix({"-D", "f.0"}, open_dir.path, no_output);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, db.err + lost);
}

// ---- Streams that cannot be written, a reader that has gone ---------------------------
// Standard error is the output of -C and -B: one that cannot be written ends the
// run with status 1, as standard output does. A pipe whose reader has gone ends
// the run by SIGPIPE (141), as pipelines expect of `quorix -D *.0 | head`; a
// caller who ignores SIGPIPE gets status 1 instead, the run stopped after the
// file whose output was lost. The cases set SIGPIPE's
// disposition themselves, since that is what they are about.

TEST(cli, streams_that_cannot_be_written_end_the_run_with_status_1) {
    temp_dir dir;
    fixture::write(dir.file("f.0"), fixture::solar_measurement());
    const std::string lost = "quorix: cannot write standard output\n";
    for (const char* mode : {"-C", "-B", "-D"}) {
        SCOPED_TRACE(mode);
        const auto good = run_quorix({mode, "f.0", "f.0"}, dir.path);
        ASSERT_EQ(good.status, 0);
        ASSERT_NE(good.err, "");

        qtest::run_options full;
        full.stderr_path = "/dev/full";
        auto r = run_quorix({mode, "f.0", "f.0"}, dir.path, full);
        EXPECT_EQ(r.status, 1) << "standard error on /dev/full";
        EXPECT_EQ(r.out, good.out);

        for (bool ignored : {false, true}) {
            SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE default");
            qtest::run_options gone;
            (ignored ? gone.ignored_signals : gone.default_signals) = {SIGPIPE};
            gone.stderr_reader_gone = true;
            r = run_quorix({mode, "f.0", "f.0"}, dir.path, gone);
            EXPECT_EQ(r.status, ignored ? 1 : 128 + SIGPIPE) << "standard error's reader gone";
            EXPECT_EQ(r.out, ignored ? good.out : "");

            if (good.out.empty()) continue; // -C writes nothing to standard output
            gone.stderr_reader_gone = false;
            gone.stdout_reader_gone = true;
            r = run_quorix({mode, "f.0", "f.0"}, dir.path, gone);
            EXPECT_EQ(r.status, ignored ? 1 : 128 + SIGPIPE) << "standard output's reader gone";
            // The run stops after the file whose output was lost.
            const auto one = run_quorix({mode, "f.0"}, dir.path);
            EXPECT_EQ(r.err, ignored ? one.err + lost : good.err.substr(0, r.err.size()));
        }
    }
}

// A run killed while it waits on a FIFO keeps, in one log of both streams, every
// line of the files before it and the line that names the FIFO: both streams are
// written out at the end of each file's job, and standard error after " File:".
TEST(cli, a_run_killed_mid_way_keeps_the_lines_so_far) {
    temp_dir dir;
    fixture::write(dir.file("a.0"), fixture::solar_measurement());
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    for (const char* mode : {"-C", "-D"}) {
        SCOPED_TRACE(mode);
        const auto alone = run_quorix({mode, "a.0"}, dir.path);
        ASSERT_EQ(alone.status, 0);
        const std::string want = alone.err + alone.out + " File: <fifo>\n";
        qtest::run_options log;
        log.stdout_path = dir.file("log");
        log.stderr_to_stdout = true;
        log.default_signals = {SIGTERM}; // as a scheduler's run has it
        auto run = qtest::start_quorix({mode, "a.0", "fifo"}, dir.path, log);
        // The run blocks in opening the FIFO, which no one writes.
        std::string got;
        for (int i = 0; i < 2000 && got.size() < want.size(); ++i) {
            usleep(5000);
            got = qtest::read_file(dir.file("log"));
        }
        kill(run.pid, SIGTERM);
        const auto r = qtest::finish_quorix(&run);
        EXPECT_EQ(r.status, 128 + SIGTERM);
        EXPECT_EQ(qtest::read_file(dir.file("log")), want);
    }
}

// ---- -B ----------------------------------------------------------------------------

const std::string zero_word("\0\0\0\0", 4);

file listing_fixture() {
    file f;
    f.blocks.push_back(data(1031, std::vector<float>(10000, 0.5f)));
    f.blocks.push_back(params(48, {real64("RES", 0.02), end()})); // 24 bytes
    return f;
}

const char* dir_desc = "      Directory block\n";
const char* sngc_desc =
    "      Amplitude data\n      Sample data\n      Spectrum, undefined y-units\n";
const char* aq_desc = "      Acquisition parameters\n";

TEST(blocks, lists_the_directory_with_descriptions) {
    temp_dir dir;
    fixture::write(dir.file("f.0"), listing_fixture());
    auto r = run_quorix({"-B", "f.0"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "\rThe blocks in the file 'f.0' are:\n"
                     "\r 1. Blocktype =  13312 3400x Length = 36\n"
                     " \r 2. Blocktype =   1031  407x Length = 40000\n"
                     " \r 3. Blocktype =     48   30x Length = 24\n");
    EXPECT_EQ(r.out, zero_word + dir_desc + sngc_desc + aq_desc + "&&&&\n");
}

TEST(blocks, count_two_lists_entries_zero_and_one) {
    temp_dir dir;
    file f = listing_fixture();
    f.count = 2;
    fixture::write(dir.file("f.0"), f);
    auto r = run_quorix({"-B", "f.0"}, dir.path);
    EXPECT_EQ(r.err, "\rThe blocks in the file 'f.0' are:\n"
                     "\r 1. Blocktype =  13312 3400x Length = 36\n"
                     " \r 2. Blocktype =   1031  407x Length = 40000\n");
    EXPECT_EQ(r.out, zero_word + dir_desc + sngc_desc + "&&&&\n");
    EXPECT_EQ(r.status, 0);
}

// A file whose write stopped inside a block (here half-way through its data
// block, the directory whole): -B, -L and -J list what is there and then name
// every entry whose block ends past the end of the file, with the result 3.
TEST(blocks, blocks_past_the_end_of_the_file_are_named) {
    temp_dir dir;
    file f = listing_fixture();
    f.truncate = 20060;
    fixture::write(dir.file("f.0"), f);
    const std::string past = qtest::past_end_line(2, 1031, "f.0", 60, 40000, 20060) +
                             qtest::past_end_line(3, 48, "f.0", 40060, 24, 20060);

    auto r = run_quorix({"-B", "f.0"}, dir.path);
    EXPECT_EQ(r.out, zero_word + dir_desc + sngc_desc + aq_desc + "&&&&\n");
    EXPECT_EQ(r.err, "\rThe blocks in the file 'f.0' are:\n"
                     "\r 1. Blocktype =  13312 3400x Length = 36\n"
                     " \r 2. Blocktype =   1031  407x Length = 40000\n"
                     " \r 3. Blocktype =     48   30x Length = 24\n" +
                         past);
    EXPECT_EQ(r.status, 3);

    // -L: each block's header; block 48 holds no item that can be read.
    const std::string equals(57, '='), hyphens(57, '-');
    auto header = [&](const std::string& type, const std::string& desc, const std::string& words,
                      const std::string& pointer) {
        return equals + "\nBlock Type = " + type + " \n" + desc + "   Length: " + words +
               " 4-byte-words\n   Pointer: " + pointer + " hex\n" + hyphens + "\n";
    };
    r = run_quorix({"-L", "f.0"}, dir.path);
    EXPECT_EQ(r.out, zero_word + header("3400 hex (13312)", dir_desc, "9", "18") +
                         header("407 hex (1031)", sngc_desc, "10000", "3C") +
                         header("30 hex (48)", aq_desc, "6", "9C7C") + "&&&&\n");
    EXPECT_EQ(r.err, "number of blocks : 3\n*Could not read item in block 30\n" + past);
    EXPECT_EQ(r.status, 3);

    // -J: the first such entry is the error, over the block that cannot be read,
    // and each such entry is marked.
    r = run_quorix({"-J", "f.0"}, dir.path);
    const std::string error = past.substr(0, past.find('\n'));
    EXPECT_EQ(r.err, qtest::no_site_line + "f.0: " + error + "\n");
    EXPECT_NE(r.out.find("\"offset\":60,\"length\":10000,\"past_end\":true}"), std::string::npos);
    EXPECT_NE(r.out.find("\"offset\":40060,\"length\":6,\"past_end\":true,\"params\":{}"),
              std::string::npos);
    EXPECT_EQ(r.out.find("\"offset\":24,\"length\":9,\"past_end\""), std::string::npos);
    EXPECT_NE(r.out.find(",\"result\":3,\"error\":\"" + error + "\"}\n"), std::string::npos);
    EXPECT_EQ(r.status, 3);
}

// -B reads the directory in the byte order -s gives, as the jobs that load a
// file do. A file read in the wrong order has no directory; when it reads in
// the other order, a second line says what to do.
TEST(blocks, read_in_the_byte_order_of_the_swap_flag) {
    const std::string listed = "\rThe blocks in the file 'f.0' are:\n"
                               "\r 1. Blocktype =  13312 3400x Length = 36\n"
                               " \r 2. Blocktype =   1031  407x Length = 40000\n"
                               " \r 3. Blocktype =     48   30x Length = 24\n";
    const std::string frame = zero_word + dir_desc + sngc_desc + aq_desc + "&&&&\n";
    const std::string wrong =
        "*Could not get OPUS Dir block in f.0\n"
        "*f.0 is an OPUS file of the other byte order (the option -s swaps)\n";
    const std::string wrong_s =
        "*Could not get OPUS Dir block in f.0\n"
        "*f.0 is an OPUS file of this machine's byte order (leave out the option -s)\n";
    struct order_case {
        bool swapped, flag;
        std::string out, err;
        int status;
    };
    const order_case cases[] = {
        {false, false, frame, listed, 0},
        {true, true, frame, listed, 0},
        {true, false, "", wrong, 2},
        {false, true, "", wrong_s, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.swapped ? "other order" : "machine order") +
                     (c.flag ? ", -sB" : ", -B"));
        temp_dir dir;
        file f = listing_fixture();
        f.swapped = c.swapped;
        fixture::write(dir.file("f.0"), f);
        auto r = run_quorix({c.flag ? "-sB" : "-B", "f.0"}, dir.path);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(blocks, codes_print_as_stored) {
    temp_dir dir;
    file f = listing_fixture();
    f.blocks[0].type = 0x40000000 | 1031;
    f.blocks[1].type = static_cast<int32_t>(0x80000030u);
    fixture::write(dir.file("f.0"), f);
    auto r = run_quorix({"-B", "f.0"}, dir.path);
    EXPECT_EQ(r.err, "\rThe blocks in the file 'f.0' are:\n"
                     "\r 1. Blocktype =  13312 3400x Length = 36\n"
                     " \r 2. Blocktype = 1073742855 40000407x Length = 40000\n"
                     " \r 3. Blocktype = -2147483600 80000030x Length = 24\n");
    EXPECT_EQ(r.out, zero_word + dir_desc + sngc_desc + aq_desc + "&&&&\n");
}

// A file without a readable directory entry says so and gives 2, with nothing
// on standard output: not even the result word. None of these reads as a
// directory in the other byte order either, so no hint follows.
TEST(blocks, bad_files_give_their_result_and_one_line) {
    temp_dir dir;
    const auto plain = fixture::write_files_without_directory(dir.path);
    ASSERT_FALSE(plain.empty());
    file far = listing_fixture();
    far.dir_offset = 1 << 30;
    fixture::write(dir.file("far.0"), far);
    file negative = listing_fixture();
    negative.dir_offset = -100;
    fixture::write(dir.file("negative.0"), negative);
    file cut = listing_fixture();
    cut.truncate = 30; // inside entry 0
    fixture::write(dir.file("cut.0"), cut);
    file low = listing_fixture();
    low.dir_offset = 2; // entry 0 reads, but its count would lie at -2
    fixture::write(dir.file("low.0"), low);

    std::vector<std::string> names = plain;
    for (const char* n : {"far.0", "negative.0", "cut.0", "low.0"})
        names.push_back(n);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        for (const char* flag : {"-B", "-sB"}) {
            // Swapped, far.0's offset 2^30 reads as 64, inside the file.
            if (name == "far.0" && flag[1] == 's') continue;
            auto r = run_quorix({flag, name}, dir.path);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "*Could not get OPUS Dir block in " + name + "\n");
            EXPECT_EQ(r.status, 2);
        }
    }
    auto r = run_quorix({"-B", "missing.0"}, dir.path);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Cannot open missing.0 opus file \nfopen call: No such file or directory\n");
    EXPECT_EQ(r.status, 1);

    // The listing goes on past such a file, and its result stays the run's status.
    fixture::write(dir.file("f.0"), listing_fixture());
    r = run_quorix({"-B", "notes.txt", "f.0"}, dir.path);
    EXPECT_EQ(r.out, zero_word + dir_desc + sngc_desc + aq_desc + "&&&&\n");
    EXPECT_EQ(r.status, 2);
    r = run_quorix({"-B", "f.0", "notes.txt"}, dir.path);
    EXPECT_EQ(r.out, zero_word + dir_desc + sngc_desc + aq_desc + "&&&&\n");
    EXPECT_EQ(r.err, "\rThe blocks in the file 'f.0' are:\n"
                     "\r 1. Blocktype =  13312 3400x Length = 36\n"
                     " \r 2. Blocktype =   1031  407x Length = 40000\n"
                     " \r 3. Blocktype =     48   30x Length = 24\n"
                     "*Could not get OPUS Dir block in notes.txt\n");
    EXPECT_EQ(r.status, 2);
}

// A file that ends inside its directory, after entry 0, is listed up to where
// it ends and closed as usual with "&&&&"; then a line names the entries read
// (entry 0 counted) and the count, and the result is 2. A count of entries that
// the file holds, or of 1 (the directory alone), is no cut.
TEST(blocks, directory_cut_short_is_listed_up_to_its_end) {
    const std::string title = "\rThe blocks in the file 'f.0' are:\n"
                              "\r 1. Blocktype =  13312 3400x Length = 36\n";
    const std::string entry_1 = " \r 2. Blocktype =   1031  407x Length = 40000\n";
    struct cut_case {
        const char* what;
        int truncate;
        int32_t count; // 0: as written (3)
        std::string err, out;
        int status;
    };
    // The entries read whose blocks end past the end of the file are named after
    // the listing; the cut directory's 2 stays the result.
    auto past = [](int number, int type, long long offset, long long bytes, long long size) {
        return qtest::past_end_line(number, type, "f.0", offset, bytes, size);
    };
    const cut_case cases[] = {
        {"entries 0 and 1 whole, entry 2 cut", 24 + 24 + 4, 0,
         title + entry_1 + past(1, 13312, 24, 36, 52) + past(2, 1031, 60, 40000, 52) +
             "*OPUS directory of f.0 cut short: 2 of 3 entries\n",
         zero_word + dir_desc + sngc_desc + "&&&&\n", 2},
        {"entry 0 whole, entry 1 cut", 24 + 12 + 5, 0,
         title + past(1, 13312, 24, 36, 41) + "*OPUS directory of f.0 cut short: 1 of 3 entries\n",
         zero_word + dir_desc + "&&&&\n", 2},
        {"the file ends with its directory, a count far past it", 24 + 36, 1000000,
         title + entry_1 + " \r 3. Blocktype =     48   30x Length = 24\n" +
             past(2, 1031, 60, 40000, 60) + past(3, 48, 40060, 24, 60) +
             "*OPUS directory of f.0 cut short: 3 of 1000000 entries\n",
         zero_word + dir_desc + sngc_desc + aq_desc + "&&&&\n", 2},
        // The directory alone is no cut, but its block ends past the file: 3.
        {"count 1, entry 1 cut", 24 + 12 + 5, 1, title + past(1, 13312, 24, 36, 41),
         zero_word + dir_desc + "&&&&\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        file f = listing_fixture();
        if (c.truncate != 0) f.truncate = c.truncate;
        if (c.count != 0) f.count = c.count;
        fixture::write(dir.file("f.0"), f);
        auto r = run_quorix({"-B", "f.0"}, dir.path);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(blocks, several_files_and_the_last_failure_is_the_status) {
    temp_dir dir;
    fixture::write(dir.file("f.0"), listing_fixture());
    const std::string frame = zero_word + dir_desc + sngc_desc + aq_desc + "&&&&\n";
    auto r = run_quorix({"-B", "f.0", "missing.0"}, dir.path);
    EXPECT_EQ(r.out, frame);
    EXPECT_EQ(r.status, 1);
    r = run_quorix({"-B", "missing.0", "f.0", "f.0"}, dir.path);
    EXPECT_EQ(r.out, frame + frame);
    EXPECT_EQ(r.status, 1); // the failed file's result stays
    r = run_quorix({"-B", "f.0", "f.0"}, dir.path);
    EXPECT_EQ(r.out, frame + frame);
    EXPECT_EQ(r.status, 0);
}

TEST(blocks, long_file_names_are_used_whole) {
    temp_dir dir;
    std::string path = dir.path;
    std::string rel;
    for (int i = 0; i < 3; ++i) { // three components of 120 characters
        std::string part(120, static_cast<char>('a' + i));
        path += "/" + part;
        rel += (rel.empty() ? "" : "/") + part;
        mkdir(path.c_str(), 0755);
    }
    rel += "/f.0";
    ASSERT_GT(rel.size(), 300u);
    fixture::write(dir.file(rel), listing_fixture());
    auto r = run_quorix({"-B", rel}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "\rThe blocks in the file '" + rel + "' are:\n");
}

// ---- One log for both streams -------------------------------------------------------
// With both streams on one descriptor (>log 2>&1) the log must hold the bytes in
// the order an unbuffered standard error gives: standard error's bytes when they
// are printed, standard output's when its buffer is written out. That buffer is
// written before each file's job, at the end of the run, and whenever the bytes
// pending exceed it; it holds st_blksize bytes of the log (BUFSIZ when that is 0
// or larger), and a write that overflows it writes it whole.

// The log built from what each stream prints, in the order it is printed.
struct interleaving {
    size_t buffer = 0;
    std::string log, pending;
    void err(const std::string& bytes) {
        log += bytes;
    }
    void out(const std::string& bytes) {
        pending += bytes;
        while (pending.size() > buffer) {
            log += pending.substr(0, buffer);
            pending.erase(0, buffer);
        }
    }
    void flush() {
        log += pending;
        pending.clear();
    }
};

size_t stdout_buffer_of(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_blksize > 0 && st.st_blksize < BUFSIZ ? static_cast<size_t>(st.st_blksize)
                                                       : BUFSIZ;
}

qtest::run_result run_into_one_log(const std::vector<std::string>& args, const temp_dir& dir) {
    qtest::run_options streams;
    streams.stdout_path = dir.file("both.log");
    streams.stderr_to_stdout = true;
    auto r = run_quorix(args, dir.path, streams);
    r.out = qtest::read_file(dir.file("both.log"));
    return r;
}

// Each file's job prints all its standard error ahead of standard output's first
// write here, so the log is every file's standard error and then its standard
// output, file after file. What each file prints comes from runs with the streams
// apart on the first k files and on the first k - 1 (a file's job may depend on
// the files before it: the spectrum chosen for the first is asked for on the rest).
// -P ends the run at the file it cannot open, so its last message comes out at
// the exit.
TEST(cli, one_log_holds_each_file_s_lines_together) {
    temp_dir dir;
    fixture::write(dir.file("a.0"), fixture::solar_measurement());
    fixture::measurement later;
    later.dat = "22/06/2010";
    later.tim = "07:30:00.000 (GMT+0)";
    fixture::write(dir.file("b.0"), fixture::solar_measurement(later));
    fixture::write(dir.file("small.0"), listing_fixture());
    const std::vector<std::string> files = {"a.0", "missing.0", "b.0", "small.0"};
    for (const char* mode : {"-C", "-D", "-B", "-L", "-P", "-FSNGC", "-RSNGC"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args = {"-n40", mode}; // two words ahead of the files
        args.insert(args.end(), files.begin(), files.end());
        qtest::run_result apart;
        std::vector<qtest::run_result> jobs;
        for (size_t k = 1; k <= files.size(); ++k) {
            const auto before = apart;
            apart =
                run_quorix(std::vector<std::string>(args.begin(), args.begin() + 2 + k), dir.path);
            ASSERT_EQ(apart.out.substr(0, before.out.size()), before.out);
            ASSERT_EQ(apart.err.substr(0, before.err.size()), before.err);
            qtest::run_result job;
            job.out = apart.out.substr(before.out.size());
            job.err = apart.err.substr(before.err.size());
            jobs.push_back(job);
        }

        const auto r = run_into_one_log(args, dir);
        interleaving want;
        want.buffer = stdout_buffer_of(dir.file("both.log"));
        ASSERT_GT(want.buffer, 0u);
        for (const auto& job : jobs) {
            want.flush();
            want.err(job.err);
            want.out(job.out);
        }
        want.flush();
        EXPECT_EQ(r.out, want.log);
        EXPECT_EQ(r.status, apart.status);
    }
}

// A -B listing of a large directory writes its standard output in many buffers,
// each after the standard-error lines printed before the entry that overflowed it.
TEST(cli, one_log_holds_the_lines_of_a_large_listing_in_print_order) {
    temp_dir dir;
    file big;
    const int entries = 600;
    for (int i = 0; i < entries; ++i)
        big.blocks.push_back(i % 3 == 0 ? params(48, {end()}) : raw_block(1031, {}));
    fixture::write(dir.file("big.0"), big);
    fixture::write(dir.file("small.0"), listing_fixture());

    // The big file's listing, line by line as it is printed.
    interleaving want;
    std::vector<std::pair<bool, std::string>> big_lines; // (on standard error, bytes)
    char line[128];
    big_lines.push_back({false, zero_word});
    big_lines.push_back({true, "\rThe blocks in the file 'big.0' are:\n"});
    std::snprintf(line, sizeof line, "\r%2d. Blocktype = %6d %4Xx Length = %d\n", 1, 13312, 13312u,
                  12 * (entries + 1));
    big_lines.push_back({true, line});
    big_lines.push_back({false, dir_desc});
    for (int i = 0; i < entries; ++i) {
        const bool aq = i % 3 == 0;
        const int type = aq ? 48 : 1031;
        std::snprintf(line, sizeof line, " \r%2d. Blocktype = %6d %4Xx Length = %d\n", i + 2, type,
                      static_cast<unsigned>(type), aq ? 8 : 0);
        big_lines.push_back({true, line});
        big_lines.push_back({false, aq ? aq_desc : sngc_desc});
    }
    big_lines.push_back({false, "&&&&\n"});
    std::string big_out, big_err;
    for (const auto& [on_err, bytes] : big_lines)
        (on_err ? big_err : big_out) += bytes;
    const auto alone = run_quorix({"-B", "big.0"}, dir.path);
    ASSERT_EQ(alone.out, big_out);
    ASSERT_EQ(alone.err, big_err);
    const auto small = run_quorix({"-B", "small.0"}, dir.path);

    const auto r = run_into_one_log({"-B", "small.0", "big.0", "small.0"}, dir);
    want.buffer = stdout_buffer_of(dir.file("both.log"));
    ASSERT_GT(want.buffer, 0u);
    ASSERT_GT(big_out.size(), 3 * want.buffer);
    want.err(small.err);
    want.out(small.out);
    want.flush();
    for (const auto& [on_err, bytes] : big_lines)
        on_err ? want.err(bytes) : want.out(bytes);
    want.flush();
    want.err(small.err);
    want.out(small.out);
    want.flush();
    EXPECT_EQ(r.out, want.log);
    EXPECT_EQ(r.status, 0);
}

TEST(blocks, lists_every_real_sample) {
    const std::string samples = qtest::samples_dir();
    if (samples.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    temp_dir dir;
    int listed = 0;
    for (const std::string& sub : qtest::list_dir(samples)) {
        const std::string folder = samples + "/" + sub;
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        for (const std::string& name : qtest::list_dir(folder)) {
            SCOPED_TRACE(name);
            auto r = run_quorix({"-B", folder + "/" + name}, dir.path);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out.substr(0, 4), zero_word);
            EXPECT_EQ(r.out.substr(r.out.size() - 5), "&&&&\n");
            ++listed;
        }
    }
    EXPECT_GT(listed, 0);
}

TEST(blocks, real_sample_with_flag_bits_lists_codes_as_stored) {
    const std::string samples = qtest::samples_dir();
    if (samples.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    temp_dir dir;
    auto r = run_quorix({"-B", samples + "/tum-esm-utils/ma20240514s0e00a.0975"}, dir.path);
    EXPECT_NE(r.err.find(" \r 4. Blocktype = 1073741872 40000030x Length = 272\n"),
              std::string::npos);
    EXPECT_NE(r.err.find(" \r11. Blocktype = 1073741856 40000020x Length = 512\n"),
              std::string::npos);
}

} // namespace
