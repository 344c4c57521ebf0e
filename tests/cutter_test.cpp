// cutter_test.cpp: golden tests of `quorix -M`, the micro-window cutter. Each case
// writes cutmws.inp and an OPUS fixture into a fresh directory, runs the tool
// there and compares standard output, standard error, the exit status, the log
// cutmws.out, every window file and the set of files left, byte for byte.
//
// The expected bytes are written out from the documented formats. The short
// listing that initialize prints ahead of the cutter's own lines is spelled out
// for the fixture, except the solar numbers, which come from the library's sun
// functions for the fixture's UTC time at site 0,0 (they are tested on their own).
//
// The fixture's spectrum: 16 points, values 1 .. 16 in file order. Stored
// descending (FXV 4000, LXV 3985) they come back reversed, so index k (wavenumber
// 3985 + k) holds 16 - k; stored ascending (FXV 3985, LXV 4000) it holds k + 1.
// The spacing is 1 either way.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "astro/astro.h"
#include "fixtures.h"
#include "output/output.h"
#include "run_quorix.h"
#include "state/state.h"

namespace {

using qtest::run_quorix;
using qtest::temp_dir;

// `v` right-aligned in `width` places, as "%<width>..." prints it.
std::string pad(const std::string& v, size_t width) {
    return std::string(v.size() < width ? width - v.size() : 0, ' ') + v;
}

// A short-listing line: its label up to the colon and two blanks, then %16 columns.
std::string row(const std::string& label, const std::vector<std::string>& values) {
    std::string s = label;
    for (size_t i = 0; i < values.size(); ++i)
        s += (i ? " " : "") + pad(values[i], 16);
    return s + "\n";
}

// "     S Azi, S Zen, RoE      :  %16.4lf %16.4lf %16.4lf\n\n" for 21 June 2010,
// 19:00:00 UTC at latitude 0, longitude 0.
std::string sun_row() {
    cal_date d{2010, 6, 21, 0};
    clock_time t{0.0, 19, 0, 0.0};
    sun_pos s{};
    az_and_zen(&d, &t, &s, 0.0, 0.0);
    rad_of_earth(&s, 0.0, 0.0);
    char buf[160];
    std::snprintf(buf, sizeof buf, "     S Azi, S Zen, RoE      :  %16.4lf %16.4lf %16.4lf\n\n",
                  s.azimuth, s.zenith, s.earth_radius);
    return buf;
}

// initialize's short listing of the fixture read from `file`, stored descending
// or ascending, at site 0,0 without offsets.
std::string listing(const std::string& file, bool descending, const std::string& npt = "16") {
    const std::string date = row("     Date and Time String   :  ", {"21/06/2010", "19:00:00"});
    return " File: <" + file + ">\n" + "  Acquisition Param Block Read OK.\n" +
           row("     NSS, GSW, GSG          :  ", {"2", "1", "1"}) +
           row("     RES, LFW, HFW          :  ", {"0.020000", "0.0", "15798.0"}) +
           "  FT Param Block Read OK.\n" +
           row("     LFQ, HFQ, APF          :  ", {"3800.0000", "11000.0000", "BX"}) +
           row("     PHR, ZFF, PHZ          :  ", {"1.000000", "2", "ML"}) +
           "  Optic Param Block Read OK.\n" +
           row("     APT, PGN, OPF          :  ", {"1.0 mm", "3", "Filter 3"}) +
           row("     BMS, DTC, SRC          :  ", {"CaF2", "RT-InGaAs [Internal]", "Sun"}) +
           row("     VEL, LPF, HPF          :  ", {"10.0", "10", "0"}) +
           "  Instrument Param Block Read OK.\n" +
           row("     DUR, ASG, LWN          :  ", {"56.4000", "0", "15798.000000"}) +
           row("     GFW, FBW, INS          :  ", {"1", "0", "IFS 125HR"}) +
           row("     LFL, HFL, SSP          :  ", {"0.0000", "15798.0000", "1"}) +
           row("     LFF, HFF, DFR          :  ", {"3800.0000", "11000.0000", "1"}) +
           row("     FOV, FOC, ABP          :  ", {"2.3923", "418.0000", "0"}) +
           "  Interferogram Param Block Read NOT OK!\n" +
           "  Single Channel Param Block Read OK.\n" + date +
           row("     FXV, LXV, NPT          :  ",
               descending ? std::vector<std::string>{"4000.0000", "3985.0000", npt}
                          : std::vector<std::string>{"3985.0000", "4000.0000", npt}) +
           row("     MNY, MXY, CSF          :  ", {"0.0125", "0.812500", "1.0"}) +
           row("     NF1, NF2, SN1          :  ", {"0.0021", "0.0034", "1250.5"}) +
           "  Phase Param Block Read OK.\n" + date +
           "  Corrected UTC Date Time from Phase block: 06/21/2010\t19:00:00\n" +
           row("     N Lat, W Lon, Alt      :  ", {"0.00", "0.00", "0.0"}) + sun_row();
}

// The cutter's progress lines on standard error up to the reading of the data:
// "  %12.4lf to %12.4lf %8d points spaced at %12.8lf\n" with the file's FXV, LXV,
// NPT 16 and spacing 1, "  Reading Spectra data block : %Xx\n" with 1031, and
// for a descending file the reversal notice.
const std::string grid_descending =
    "     4000.0000 to    3985.0000       16 points spaced at   1.00000000\n"
    "  Reading Spectra data block : 407x\n";
const std::string grid_ascending =
    "     3985.0000 to    4000.0000       16 points spaced at   1.00000000\n"
    "  Reading Spectra data block : 407x\n";
const std::string reversing = "Reversing order of data.\n";

// The whole standard error of a run that reads the fixture's spectrum.
std::string err_of_reading(bool descending) {
    return listing("sun.0", descending) +
           (descending ? grid_descending + reversing : grid_ascending);
}

// "%12.6lf  %12.6lf\n": a window as the log repeats it.
std::string log_window(const std::string& low, const std::string& high) {
    return pad(low, 12) + "  " + pad(high, 12) + "\n";
}

// "%14.6f,%14.6f\n": one line of a window file.
std::string point(const std::string& wavenumber, const std::string& value) {
    return pad(wavenumber, 14) + "," + pad(value, 14) + "\n";
}

// The four closing lines of the log for the fixture: AQPB.RES 0.02, field of view
// 1.0 mm / 418 mm = 2.3923 mrad, and the grid from 3985 to 4000.
const std::string log_closing = "Resolution[cm-1]   :     0.0200\n"
                                "Field of View [mr] :     2.3923\n"
                                "Low Wavenumber     :  3985.0000\n"
                                "High Wavenumber    :  4000.0000\n";

// "*Window %d (%.4f to %.4f cm-1) holds no point of the spectrum (%.4f to %.4f
// cm-1)\n": a window that gets no file, in the log and on standard error; the
// fixture's points run from 3985 to 4000.
std::string no_point(int number, const std::string& low, const std::string& high,
                     const std::string& top = "4000.0000") {
    return "*Window " + std::to_string(number) + " (" + low + " to " + high +
           " cm-1) holds no point of the spectrum (3985.0000 to " + top + " cm-1)\n";
}
constexpr int status_empty_window = 12;

struct expected {
    int status = 0;
    std::string out;
    std::string err;
    std::string log;
    std::vector<std::pair<std::string, std::string>> files; // path in the directory, content
    std::vector<std::string> entries;                       // every name in the directory, sorted
};

// Runs `args` in `dir` and compares everything the run leaves.
void check_run(const temp_dir& dir, const std::vector<std::string>& args, const expected& want) {
    const qtest::run_result r = run_quorix(args, dir.path);
    EXPECT_EQ(r.status, want.status);
    EXPECT_EQ(r.out, want.out);
    EXPECT_EQ(r.err, qtest::no_site_line + want.err); // -M runs here give no site
    EXPECT_EQ(qtest::read_file(dir.file("cutmws.out")), want.log);
    for (const auto& [path, content] : want.files) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(qtest::file_exists(dir.file(path)));
        EXPECT_EQ(qtest::read_file(dir.file(path)), content);
    }
    EXPECT_EQ(qtest::list_dir(dir.path), want.entries);
}

// A directory with the fixture as sun.0 and `inp` as cutmws.inp.
void prepare(const temp_dir& dir, const opusw::file& f, const std::string& inp) {
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(fixture::write(dir.file("sun.0"), f));
    qtest::write_text(dir.file("cutmws.inp"), inp);
}

fixture::measurement ascending() {
    fixture::measurement m;
    m.fxv = 3985.0;
    m.lxv = 4000.0;
    return m;
}

// ---- The windows cut ---------------------------------------------------------------

// A descending file, in both byte orders: a comment that a '$' word inside ends
// (and one whose value glued to the '$' is lost), bounds on and between grid
// points, a one-point window and one whose high bound lies below its low bound,
// into a directory named by the prefix "mws/". The last holds no point: it gets
// no file, its line says so, and the result is 12.
TEST(cutter, cuts_windows_from_a_descending_file) {
    const std::string inp = "Micro-windows for $linefit sun.0 3\n"
                            "windows: count $40\n"
                            "4\n"
                            "low,high in cm-1 $\n"
                            "3987.0,3990.0\n"
                            "3990.5,3992.5\n"
                            "3995.2,3995.7\n"
                            "3999.0,3997.0\n"
                            "directory for the files $\n"
                            "mws/\n"
                            "file names $\n"
                            "w1.dat w2.dat w3.dat w4.dat\n";
    expected want;
    const std::string w4 = no_point(4, "3999.0000", "3997.0000");
    want.status = status_empty_window;
    want.err = err_of_reading(true) + w4;
    want.log = "Opus file and type sun.0 : 3\n"
               "Opening OPUS file...\n"
               "# mws : 4\n" +
               log_window("3987.000000", "3990.000000") + log_window("3990.500000", "3992.500000") +
               log_window("3995.200000", "3995.700000") + log_window("3999.000000", "3997.000000") +
               "End of mws\n"
               "mws/\n"
               "w1.dat\nw2.dat\nw3.dat\nw4.dat\n"
               "End of mws filenames\n"
               "mws/w1.dat\nmws/w2.dat\nmws/w3.dat\nmws/w4.dat\n"
               "End of mws path/filenames\n"
               "  SNGC Data block Found.\n"
               // (low - 3985) / 1 and (high - 3985) / 1, truncated
               "  0:  2 5 3987.000000 3990.000000\n"
               "  1:  5 7 3990.000000 3992.000000\n"
               "  2:  10 10 3995.000000 3995.000000\n" +
               w4 + log_closing;
    want.files = {
        // values 14, 13, 12, 11, mean 12.5
        {"mws/w1.dat", point("3987.000000", "1.120000") + point("3988.000000", "1.040000") +
                           point("3989.000000", "0.960000") + point("3990.000000", "0.880000")},
        // values 11, 10, 9, mean 10
        {"mws/w2.dat", point("3990.000000", "1.100000") + point("3991.000000", "1.000000") +
                           point("3992.000000", "0.900000")},
        {"mws/w3.dat", point("3995.000000", "1.000000")},
    };
    want.entries = {"cutmws.inp", "cutmws.out", "mws", "sun.0"};
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "other byte order, -s" : "machine byte order");
        temp_dir dir;
        fixture::measurement m;
        m.swapped = swapped;
        prepare(dir, fixture::solar_measurement(m), inp);
        ASSERT_EQ(mkdir(dir.file("mws").c_str(), 0755), 0);
        // The file name on the command line only makes the job run.
        check_run(dir, {swapped ? "-sM" : "-M", "x.0"}, want);
        EXPECT_EQ(qtest::list_dir(dir.file("mws")),
                  (std::vector<std::string>{"w1.dat", "w2.dat", "w3.dat"}));
    }
}

// An ascending file, a prefix without its '/', a path of exactly 39 characters,
// and two file arguments: the job runs twice and the log is the second run's,
// whole.
TEST(cutter, ascending_file_prefix_without_slash_two_runs) {
    const std::string name36 = "abcdefghijklmnopqrstuvwxyz0123456789";
    temp_dir dir;
    prepare(dir, fixture::solar_measurement(ascending()),
            "$ sun.0 3\n$ 2\n$\n3986.0,3988.0\n3999.5,4000.0\n$ mws\n$ w1.dat " + name36 + "\n");
    expected want;
    want.err = err_of_reading(false) + err_of_reading(false);
    want.log = "Opus file and type sun.0 : 3\n"
               "Opening OPUS file...\n"
               "# mws : 2\n" +
               log_window("3986.000000", "3988.000000") + log_window("3999.500000", "4000.000000") +
               "End of mws\n"
               "mws\n"
               "w1.dat\n" +
               name36 + "\n" +
               "End of mws filenames\n"
               "mwsw1.dat\n"
               "mws" +
               name36 + "\n" +
               "End of mws path/filenames\n"
               "  SNGC Data block Found.\n"
               "  0:  1 3 3986.000000 3988.000000\n"
               "  1:  14 15 3999.000000 4000.000000\n" +
               log_closing;
    want.files = {
        // values 2, 3, 4, mean 3
        {"mwsw1.dat", point("3986.000000", "0.666667") + point("3987.000000", "1.000000") +
                          point("3988.000000", "1.333333")},
        // values 15, 16, mean 15.5
        {"mws" + name36, point("3999.000000", "0.967742") + point("4000.000000", "1.032258")},
    };
    want.entries = {"cutmws.inp", "cutmws.out", "mws" + name36, "mwsw1.dat", "sun.0"};
    check_run(dir, {"-M", "a", "b"}, want);
}

// n of 0: no window file, and the log still holds every line it reads and the
// closing lines; a prefix of 79 characters, the most there is room for, is read.
TEST(cutter, no_windows) {
    for (const std::string& prefix : {std::string("mws/"), std::string(79, 'p')}) {
        SCOPED_TRACE(prefix);
        temp_dir dir;
        prepare(dir, fixture::solar_measurement(), "$ sun.0 3 $ 0 $ $ " + prefix + " $\n");
        expected want;
        want.err = err_of_reading(true);
        want.log = "Opus file and type sun.0 : 3\n"
                   "Opening OPUS file...\n"
                   "# mws : 0\n"
                   "End of mws\n" +
                   prefix + "\n" +
                   "End of mws filenames\n"
                   "End of mws path/filenames\n"
                   "  SNGC Data block Found.\n" +
                   log_closing;
        want.entries = {"cutmws.inp", "cutmws.out", "sun.0"};
        check_run(dir, {"-M", "x"}, want);
    }
}

// Forty windows, the most there is room for.
TEST(cutter, forty_windows) {
    std::string inp = "$ sun.0 3 $ 40 $\n";
    std::string names;
    for (int i = 0; i < 40; ++i) {
        inp += "3990.0,3990.0\n";
        names += "m" + std::to_string(100 + i) + "\n";
    }
    inp += "$ ./ $\n" + names;
    temp_dir dir;
    prepare(dir, fixture::solar_measurement(), inp);
    expected want;
    want.err = err_of_reading(true);
    want.log = "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 40\n";
    for (int i = 0; i < 40; ++i)
        want.log += log_window("3990.000000", "3990.000000");
    want.log += "End of mws\n./\n" + names + "End of mws filenames\n";
    for (int i = 0; i < 40; ++i)
        want.log += "./m" + std::to_string(100 + i) + "\n";
    want.log += "End of mws path/filenames\n  SNGC Data block Found.\n";
    for (int i = 0; i < 40; ++i)
        want.log += pad(std::to_string(i), 3) + ":  5 5 3990.000000 3990.000000\n";
    want.log += log_closing;
    want.entries = {"cutmws.inp", "cutmws.out"};
    for (int i = 0; i < 40; ++i) {
        const std::string name = "m" + std::to_string(100 + i);
        want.files.push_back({name, point("3990.000000", "1.000000")});
        want.entries.push_back(name);
    }
    want.entries.push_back("sun.0");
    check_run(dir, {"-M", "x"}, want);
}

// A window whose mean, the divisor of every value, is 0 or not a finite number
// gets no file: its index line, then the reason in the log and on standard
// error, and the result 12. Values 2, -2 and 0 add up to +0; an infinite value
// makes the mean infinite.
TEST(cutter, window_whose_mean_cannot_divide) {
    struct mean_case {
        const char* what;
        float v0, v1, v2;
        const char* mean;
    };
    const float inf = INFINITY;
    const mean_case cases[] = {
        {"values that add up to zero", 2.0f, -2.0f, 0.0f, "0"},
        {"an infinite value", 1.0f, inf, 3.0f, "inf"},
        {"a value of minus infinity", 1.0f, 2.0f, -inf, "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        opusw::file f = fixture::solar_measurement(ascending());
        std::vector<float> values = fixture::ramp(16);
        values[0] = c.v0;
        values[1] = c.v1;
        values[2] = c.v2;
        fixture::find_block(f, 1031)->floats = values;
        temp_dir dir;
        prepare(dir, f, "$ sun.0 3 $ 1 $ 3985.0,3987.0 $ ./ $ z.dat\n");
        const std::string message = "*Window 1 (3985.0000 to 3987.0000 cm-1) has a mean of " +
                                    std::string(c.mean) + ": its values cannot be divided by it\n";
        expected want;
        want.status = status_empty_window;
        want.err = err_of_reading(false) + message;
        want.log = "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 1\n" +
                   log_window("3985.000000", "3987.000000") +
                   "End of mws\n./\nz.dat\nEnd of mws filenames\n./z.dat\n"
                   "End of mws path/filenames\n  SNGC Data block Found.\n"
                   "  0:  0 2 3985.000000 3987.000000\n" +
                   message + log_closing;
        want.entries = {"cutmws.inp", "cutmws.out", "sun.0"};
        check_run(dir, {"-M", "x"}, want);
    }
}

// Windows less than one spacing below the first point or above the last, and one
// whose bounds are reversed inside the spectrum, hold no point, though their
// truncated indices name one: no file, their lines, result 12. A window inside
// the spectrum between two points keeps the point below its low bound.
TEST(cutter, windows_within_a_spacing_outside_or_reversed) {
    temp_dir dir;
    prepare(dir, fixture::solar_measurement(ascending()),
            "$ sun.0 3 $ 4 $\n3984.1,3984.9\n4000.1,4000.9\n3987.7,3987.3\n3987.3,3987.7\n"
            "$ ./ $ a1 a2 a3 a4\n");
    const std::string a1 = no_point(1, "3984.1000", "3984.9000");
    const std::string a2 = no_point(2, "4000.1000", "4000.9000");
    const std::string a3 = no_point(3, "3987.7000", "3987.3000");
    expected want;
    want.status = status_empty_window;
    want.err = err_of_reading(false) + a1 + a2 + a3;
    want.log = "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 4\n" +
               log_window("3984.100000", "3984.900000") + log_window("4000.100000", "4000.900000") +
               log_window("3987.700000", "3987.300000") + log_window("3987.300000", "3987.700000") +
               "End of mws\n./\na1\na2\na3\na4\nEnd of mws filenames\n"
               "./a1\n./a2\n./a3\n./a4\nEnd of mws path/filenames\n"
               "  SNGC Data block Found.\n" +
               a1 + a2 + a3 + "  3:  2 2 3987.000000 3987.000000\n" + log_closing;
    want.files = {{"a4", point("3987.000000", "1.000000")}};
    want.entries = {"a4", "cutmws.inp", "cutmws.out", "sun.0"};
    check_run(dir, {"-M", "x"}, want);
}

// A window file whose name is an input of the run (the OPUS file, cutmws.inp,
// cutmws.out, or a symbolic or hard link to one of them) is not written: the
// reason after its index line in the log and on standard error, result 12; the
// other windows are cut and the inputs stay as they were.
TEST(cutter, window_file_that_would_replace_an_input) {
    temp_dir dir;
    const std::string inp =
        "$ sun.0 3 $ 6 $ 3995,3995 3995,3995 3995,3995 3995,3995 3995,3995 3995,3995 $ ./ $ "
        "sun.0 cutmws.inp cutmws.out soft hard new.dat\n";
    prepare(dir, fixture::solar_measurement(), inp);
    ASSERT_EQ(symlink("sun.0", dir.file("soft").c_str()), 0);
    ASSERT_EQ(link(dir.file("cutmws.inp").c_str(), dir.file("hard").c_str()), 0);
    const std::string sun = qtest::read_file(dir.file("sun.0"));
    const char* names[] = {"sun.0", "cutmws.inp", "cutmws.out", "soft", "hard", "new.dat"};
    std::string log = "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 6\n";
    for (int i = 0; i < 6; ++i)
        log += log_window("3995.000000", "3995.000000");
    log += "End of mws\n./\n";
    for (const char* name : names)
        log += std::string(name) + "\n";
    log += "End of mws filenames\n";
    for (const char* name : names)
        log += "./" + std::string(name) + "\n";
    log += "End of mws path/filenames\n  SNGC Data block Found.\n";
    std::string refused;
    for (int i = 0; i < 6; ++i) {
        log += "  " + std::to_string(i) + ":  10 10 3995.000000 3995.000000\n";
        if (i == 5) break;
        const std::string line = "*Window " + std::to_string(i + 1) + " file ./" + names[i] +
                                 " would replace an input of the run\n";
        log += line;
        refused += line;
    }
    // The log read back after the run: cutmws.out is the log itself.
    expected want;
    want.status = status_empty_window;
    want.err = err_of_reading(true) + refused;
    want.log = log + log_closing;
    want.files = {{"new.dat", point("3995.000000", "1.000000")}, {"cutmws.inp", inp}};
    want.entries = {"cutmws.inp", "cutmws.out", "hard", "new.dat", "soft", "sun.0"};
    check_run(dir, {"-M", "x"}, want);
    EXPECT_EQ(qtest::read_file(dir.file("sun.0")), sun);
}

// Windows reaching outside the grid are cut to it; the log says so ahead of the
// index line, which shows the indices used. A window wholly below or above holds
// no point: no file, its line in the log and on standard error, and the result
// 12, while the other windows are cut. A bound less than one spacing below the
// first point truncates toward zero to index 0 and is no cut.
TEST(cutter, windows_outside_the_spectrum) {
    temp_dir dir;
    prepare(dir, fixture::solar_measurement(ascending()),
            "$ sun.0 3 $ 5 $\n3980.0,3987.0\n3998.0,4010.0\n3970.0,3975.0\n4005.0,4008.0\n"
            "3984.5,3985.5\n$ ./ $ o1 o2 o3 o4 o5\n");
    expected want;
    const std::string o3 = no_point(3, "3970.0000", "3975.0000");
    const std::string o4 = no_point(4, "4005.0000", "4008.0000");
    want.status = status_empty_window;
    want.err = err_of_reading(false) + o3 + o4;
    want.log = "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 5\n" +
               log_window("3980.000000", "3987.000000") + log_window("3998.000000", "4010.000000") +
               log_window("3970.000000", "3975.000000") + log_window("4005.000000", "4008.000000") +
               log_window("3984.500000", "3985.500000") +
               "End of mws\n./\no1\no2\no3\no4\no5\nEnd of mws filenames\n"
               "./o1\n./o2\n./o3\n./o4\n./o5\nEnd of mws path/filenames\n"
               "  SNGC Data block Found.\n"
               "  0:  window reaches outside the spectrum; indices -5 2 cut to 0 2\n"
               "  0:  0 2 3985.000000 3987.000000\n"
               "  1:  window reaches outside the spectrum; indices 13 25 cut to 13 15\n"
               "  1:  13 15 3998.000000 4000.000000\n" +
               o3 + o4 + "  4:  0 0 3985.000000 3985.000000\n" + log_closing;
    want.files = {
        // values 1, 2, 3, mean 2
        {"o1", point("3985.000000", "0.500000") + point("3986.000000", "1.000000") +
                   point("3987.000000", "1.500000")},
        // values 14, 15, 16, mean 15
        {"o2", point("3998.000000", "0.933333") + point("3999.000000", "1.000000") +
                   point("4000.000000", "1.066667")},
        {"o5", point("3985.000000", "1.000000")},
    };
    want.entries = {"cutmws.inp", "cutmws.out", "o1", "o2", "o5", "sun.0"};
    check_run(dir, {"-M", "x"}, want);
}

// An ascending data block of 10 values under an NPT of 16: the indices stop at
// the last value read.
TEST(cutter, ascending_block_shorter_than_npt) {
    opusw::file f = fixture::solar_measurement(ascending());
    fixture::find_block(f, 1031)->floats = fixture::ramp(10);
    temp_dir dir;
    prepare(dir, f, "$ sun.0 3 $ 1 $ 3990.0,3998.0 $ ./ $ s.dat\n");
    expected want;
    want.err = err_of_reading(false);
    want.log = "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 1\n" +
               log_window("3990.000000", "3998.000000") +
               "End of mws\n./\ns.dat\nEnd of mws filenames\n./s.dat\n"
               "End of mws path/filenames\n  SNGC Data block Found.\n"
               "  0:  window reaches outside the spectrum; indices 5 13 cut to 5 9\n"
               "  0:  5 9 3990.000000 3994.000000\n" +
               log_closing;
    // values 6 .. 10, mean 8
    want.files = {{"s.dat", point("3990.000000", "0.750000") + point("3991.000000", "0.875000") +
                                point("3992.000000", "1.000000") +
                                point("3993.000000", "1.125000") +
                                point("3994.000000", "1.250000")}};
    want.entries = {"cutmws.inp", "cutmws.out", "s.dat", "sun.0"};
    check_run(dir, {"-M", "x"}, want);
}

// An NPT of -2^31 leaves no grid point with a value: the window holds none and
// gets no file; its line gives the spectrum's ends. (The spacing is 15 / (2^31 - 1), the divisor wrapped in
// 32 bits, and first - spacing still prints as 3985.000000.)
TEST(cutter, npt_not_positive) {
    fixture::measurement m = ascending();
    m.npt = INT32_MIN;
    opusw::file f = fixture::solar_measurement(m);
    fixture::find_block(f, 1031)->floats = fixture::ramp(16);
    temp_dir dir;
    prepare(dir, f, "$ sun.0 3 $ 1 $ 3985.0,3985.0 $ ./ $ e.dat\n");
    expected want;
    const std::string e = no_point(1, "3985.0000", "3985.0000");
    want.status = status_empty_window;
    want.err = listing("sun.0", false, "-2147483648") +
               "     3985.0000 to    4000.0000 -2147483648 points spaced at   0.00000001\n"
               "  Reading Spectra data block : 407x\n" +
               e;
    want.log = "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 1\n" +
               log_window("3985.000000", "3985.000000") +
               "End of mws\n./\ne.dat\nEnd of mws filenames\n./e.dat\n"
               "End of mws path/filenames\n  SNGC Data block Found.\n" +
               e + log_closing;
    want.entries = {"cutmws.inp", "cutmws.out", "sun.0"};
    check_run(dir, {"-M", "x"}, want);
}

// A data block of 10 values under an NPT of 16: a window beyond the last value
// read holds no point; its line gives the last point there is, 3994. The window
// before it is cut.
TEST(cutter, window_beyond_a_block_shorter_than_npt) {
    opusw::file f = fixture::solar_measurement(ascending());
    fixture::find_block(f, 1031)->floats = fixture::ramp(10);
    temp_dir dir;
    prepare(dir, f, "$ sun.0 3 $ 2 $ 3996.0,3998.0 3986.0,3987.0 $ ./ $ b.dat a.dat\n");
    expected want;
    const std::string b = no_point(1, "3996.0000", "3998.0000", "3994.0000");
    want.status = status_empty_window;
    want.err = err_of_reading(false) + b;
    want.log = "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 2\n" +
               log_window("3996.000000", "3998.000000") + log_window("3986.000000", "3987.000000") +
               "End of mws\n./\nb.dat\na.dat\nEnd of mws filenames\n./b.dat\n./a.dat\n"
               "End of mws path/filenames\n  SNGC Data block Found.\n" +
               b + "  1:  1 2 3986.000000 3987.000000\n" + log_closing;
    // values 2, 3, mean 2.5
    want.files = {{"a.dat", point("3986.000000", "0.800000") + point("3987.000000", "1.200000")}};
    want.entries = {"a.dat", "cutmws.inp", "cutmws.out", "sun.0"};
    check_run(dir, {"-M", "x"}, want);
}

// A spectrum named on the command line is the one cut: a file whose only
// spectrum is the second channel's (SNG2: data 33799 = 8407x, parameters 33815)
// does not load without the name (8), is cut with -RSNG2 -M, and a name the file
// lacks fails as loading fails (9).
TEST(cutter, spectrum_named_on_the_command_line) {
    opusw::file f = fixture::solar_measurement();
    fixture::find_block(f, 1031)->type = 33799;
    fixture::find_block(f, 1047)->type = 33815;
    const std::string inp = "$ sun.0 3 $ 1 $ 3987.0,3990.0 $ ./ $ w1.dat\n";
    const std::string head = "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 1\n" +
                             log_window("3987.000000", "3990.000000") +
                             "End of mws\n./\nw1.dat\nEnd of mws filenames\n./w1.dat\n"
                             "End of mws path/filenames\n";
    std::string err = err_of_reading(true);
    const std::string sngc = "  Single Channel Param Block Read OK.\n";
    err.replace(err.find(sngc), sngc.size(), "  SNG2 Param Block Read OK.\n");
    const std::string block = "  Reading Spectra data block : 407x\n";
    err.replace(err.find(block), block.size(), "  Reading Spectra data block : 8407x\n");

    temp_dir dir;
    prepare(dir, f, inp);
    expected want;
    want.err = err;
    want.log = head + "  SNG2 Data block Found.\n  0:  2 5 3987.000000 3990.000000\n" + log_closing;
    // values 14, 13, 12, 11, mean 12.5
    want.files = {{"w1.dat", point("3987.000000", "1.120000") + point("3988.000000", "1.040000") +
                                 point("3989.000000", "0.960000") +
                                 point("3990.000000", "0.880000")}};
    want.entries = {"cutmws.inp", "cutmws.out", "sun.0", "w1.dat"};
    check_run(dir, {"-RSNG2", "-M", "x"}, want);

    for (const char* name : {"NONE", "TRAN"}) {
        SCOPED_TRACE(name);
        temp_dir other;
        prepare(other, f, inp);
        std::vector<std::string> args = {"-M", "x"};
        if (std::string(name) != "NONE") args.insert(args.begin(), std::string("-R") + name);
        const qtest::run_result r = run_quorix(args, other.path);
        const int rc = std::string(name) == "NONE" ? 8 : 9;
        EXPECT_EQ(r.status, rc);
        EXPECT_TRUE(r.err.ends_with(" Initialize error rc = " + std::to_string(rc) + " \n"));
        EXPECT_EQ(qtest::read_file(other.file("cutmws.out")), head);
        EXPECT_EQ(qtest::list_dir(other.path),
                  (std::vector<std::string>{"cutmws.inp", "cutmws.out", "sun.0"}));
    }
}

// ---- What ends the run ----------------------------------------------------------------

// The lines a run with the three main windows logs before its window files.
const std::string three_windows_inp =
    "$ sun.0 3 $ 3 $ 3987.0,3990.0 3990.5,3992.5 3995.2,3995.7 $ ./ $ ";
std::string three_windows_log(const std::string& names, const std::string& paths) {
    return "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 3\n" +
           log_window("3987.000000", "3990.000000") + log_window("3990.500000", "3992.500000") +
           log_window("3995.200000", "3995.700000") + "End of mws\n./\n" + names +
           "End of mws filenames\n" + paths + "End of mws path/filenames\n" +
           "  SNGC Data block Found.\n"
           "  0:  2 5 3987.000000 3990.000000\n"
           "  1:  5 7 3990.000000 3992.000000\n";
}
const std::string w1_content = point("3987.000000", "1.120000") + point("3988.000000", "1.040000") +
                               point("3989.000000", "0.960000") + point("3990.000000", "0.880000");

// A window file that cannot be created ends the run, though a second file
// argument follows: status 1, the window before it stays, none after it.
TEST(cutter, window_file_cannot_be_created) {
    temp_dir dir;
    prepare(dir, fixture::solar_measurement(),
            three_windows_inp + "w1.dat missing/w2.dat w3.dat\n");
    expected want;
    want.status = 1;
    want.err = err_of_reading(true) + "Cannot open ./missing/w2.dat output file.\n";
    want.log = three_windows_log("w1.dat\nmissing/w2.dat\nw3.dat\n",
                                 "./w1.dat\n./missing/w2.dat\n./w3.dat\n") +
               "*Window 2 file ./missing/w2.dat could not be written\n";
    want.files = {{"w1.dat", w1_content}};
    want.entries = {"cutmws.inp", "cutmws.out", "sun.0", "w1.dat"};
    check_run(dir, {"-M", "a", "b"}, want);
}

// A window file whose lines pass the file-size limit: the run ends with status 1,
// the window before it is written, an earlier file of its name stays as it was
// and nothing of the new one is left under any name. The log, written in place,
// shows how far the run got.
TEST(cutter, window_file_cannot_be_written) {
    temp_dir dir;
    prepare(dir, fixture::solar_measurement(),
            "$ sun.0 3 $ 2 $ 3995.2,3995.7 3985.0,4000.0 $ ./ $ w1.dat w2.dat\n");
    qtest::write_text(dir.file("w2.dat"), "an earlier window\n");
    qtest::run_options limited;
    limited.file_size_limit = 450; // the log and w1.dat fit, w2.dat's 16 lines do not
    const qtest::run_result r = run_quorix({"-M", "a", "b"}, dir.path, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              qtest::no_site_line + err_of_reading(true) + "Cannot write ./w2.dat output file.\n");
    EXPECT_EQ(qtest::read_file(dir.file("cutmws.out")),
              "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 2\n" +
                  log_window("3995.200000", "3995.700000") +
                  log_window("3985.000000", "4000.000000") +
                  "End of mws\n./\nw1.dat\nw2.dat\nEnd of mws filenames\n./w1.dat\n./w2.dat\n"
                  "End of mws path/filenames\n  SNGC Data block Found.\n"
                  "  0:  10 10 3995.000000 3995.000000\n"
                  "  1:  0 15 3985.000000 4000.000000\n"
                  "*Window 2 file ./w2.dat could not be written\n");
    EXPECT_EQ(qtest::read_file(dir.file("w1.dat")), point("3995.000000", "1.000000"));
    EXPECT_EQ(qtest::read_file(dir.file("w2.dat")), "an earlier window\n");
    EXPECT_EQ(qtest::list_dir(dir.path),
              (std::vector<std::string>{"cutmws.inp", "cutmws.out", "sun.0", "w1.dat", "w2.dat"}));
}

// A run ended by SIGTERM while it writes a window file removes that file's
// temporary file and ends with 143; the earlier window file stays, and only the
// log, written in place, is new. The signal is
// set to its default action, as a scheduler's run has it (the test process may
// have been started with it ignored).
TEST(cutter, window_file_of_a_run_ended_by_a_signal_is_not_left) {
    temp_dir dir;
    fixture::measurement m;
    m.npt = 1 << 20; // a window of a million lines takes a while to write
    m.fxv = 0.0;
    m.lxv = m.npt - 1.0;
    prepare(dir, fixture::solar_measurement(m), "$ sun.0 3 $ 1 $ 0.0,1048575.0 $ ./ $ w1.dat\n");
    qtest::write_text(dir.file("w1.dat"), "an earlier window\n");
    qtest::run_options options;
    options.default_signals = {SIGTERM};
    qtest::dir_watch watch(dir.path);
    ASSERT_GE(watch.fd, 0);
    auto run = qtest::start_quorix({"-M", "a"}, dir.path, options);
    const bool seen = watch.wait_for(".w1.dat.", 20000);
    if (seen) kill(run.pid, SIGTERM);
    const auto r = qtest::finish_quorix(&run);
    ASSERT_TRUE(seen);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(qtest::read_file(dir.file("w1.dat")), "an earlier window\n");
    EXPECT_EQ(qtest::list_dir(dir.path),
              (std::vector<std::string>{"cutmws.inp", "cutmws.out", "sun.0", "w1.dat"}));
}

// cutmws.out names every window cut before a signal ends the run: the log is
// written out after each window. Window 3's file is a FIFO, whose opening waits
// for a reader, so the run stops there after two windows; SIGTERM (set to its
// default action, as a scheduler's run has it) then ends it, and the log holds
// the index lines of windows 1 and 2 and nothing of 3 or 4.
TEST(cutter, log_of_a_run_ended_by_a_signal_names_the_windows_cut) {
    temp_dir dir;
    prepare(dir, fixture::solar_measurement(),
            "$ sun.0 3 $ 4 $ 3995,3995 3996,3996 3997,3997 3998,3998 $ ./ $ w1 w2 w3 w4\n");
    ASSERT_EQ(mkfifo(dir.file("w3").c_str(), 0600), 0);
    qtest::run_options options;
    options.default_signals = {SIGTERM};
    auto run = qtest::start_quorix({"-M", "a"}, dir.path, options);
    const std::string second = "  1:  11 11 3996.000000 3996.000000\n";
    bool seen = false;
    for (int waited = 0; waited < 20000 && !seen; waited += 10) {
        seen = qtest::read_file(dir.file("cutmws.out")).ends_with(second);
        if (!seen) usleep(10000);
    }
    kill(run.pid, SIGTERM);
    const auto r = qtest::finish_quorix(&run);
    ASSERT_TRUE(seen);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(
        qtest::read_file(dir.file("cutmws.out")),
        "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 4\n" +
            log_window("3995.000000", "3995.000000") + log_window("3996.000000", "3996.000000") +
            log_window("3997.000000", "3997.000000") + log_window("3998.000000", "3998.000000") +
            "End of mws\n./\nw1\nw2\nw3\nw4\nEnd of mws filenames\n"
            "./w1\n./w2\n./w3\n./w4\nEnd of mws path/filenames\n"
            "  SNGC Data block Found.\n"
            "  0:  10 10 3995.000000 3995.000000\n" +
            second);
    EXPECT_EQ(qtest::read_file(dir.file("w1")), point("3995.000000", "1.000000"));
    EXPECT_EQ(qtest::read_file(dir.file("w2")), point("3996.000000", "1.000000"));
    EXPECT_EQ(qtest::list_dir(dir.path),
              (std::vector<std::string>{"cutmws.inp", "cutmws.out", "sun.0", "w1", "w2", "w3"}));
}

// What is at a window file's name: a symbolic link is followed, so what it
// points to gets the window and the link stays; a file this user may not write is
// refused like one that cannot be created (unless the user is root, who may
// write it).
TEST(cutter, window_file_replaces_what_is_at_its_name) {
    {
        SCOPED_TRACE("a symbolic link");
        temp_dir dir;
        prepare(dir, fixture::solar_measurement(), "$ sun.0 3 $ 1 $ 3995.0,3995.0 $ ./ $ one\n");
        qtest::write_text(dir.file("target"), "not a window\n");
        ASSERT_EQ(symlink("target", dir.file("one").c_str()), 0);
        const qtest::run_result r = run_quorix({"-M", "a"}, dir.path);
        EXPECT_EQ(r.status, 0);
        struct stat st;
        ASSERT_EQ(lstat(dir.file("one").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(qtest::read_file(dir.file("target")), point("3995.000000", "1.000000"));
        EXPECT_EQ(qtest::list_dir(dir.path),
                  (std::vector<std::string>{"cutmws.inp", "cutmws.out", "one", "sun.0", "target"}));
    }
    {
        SCOPED_TRACE("a read-only file, run as nobody when root");
        temp_dir dir;
        prepare(dir, fixture::solar_measurement(), "$ sun.0 3 $ 1 $ 3995.0,3995.0 $ ./ $ one\n");
        qtest::write_text(dir.file("one"), "kept\n");
        ASSERT_EQ(chmod(dir.file("one").c_str(), 0444), 0);
        ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
        const std::string why = qtest::nobody_cannot_run_in(dir.path);
        if (!why.empty()) GTEST_SKIP() << why;
        qtest::run_options nobody;
        nobody.as_nobody = true;
        const qtest::run_result r = run_quorix({"-M", "a", "b"}, dir.path, nobody);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  qtest::no_site_line + err_of_reading(true) + "Cannot open ./one output file.\n");
        EXPECT_EQ(qtest::read_file(dir.file("one")), "kept\n");
        EXPECT_EQ(qtest::list_dir(dir.path),
                  (std::vector<std::string>{"cutmws.inp", "cutmws.out", "one", "sun.0"}));
    }
}

// A log on a full disk: the windows are written, then the log's close fails and
// the run ends with status 1.
TEST(cutter, log_cannot_be_written) {
    temp_dir dir;
    prepare(dir, fixture::solar_measurement(), "$ sun.0 3 $ 1 $ 3995.0,3995.0 $ ./ $ one\n");
    ASSERT_EQ(symlink("/dev/full", dir.file("cutmws.out").c_str()), 0);
    const qtest::run_result r = run_quorix({"-M", "a", "b"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, qtest::no_site_line + err_of_reading(true) +
                         "Cannot write cutmws.out output file.\n");
    EXPECT_EQ(qtest::read_file(dir.file("one")), point("3995.000000", "1.000000"));
}

// The log or the input that cannot be opened: the message on standard output,
// status 1, and no second run.
TEST(cutter, log_or_input_cannot_be_opened) {
    {
        SCOPED_TRACE("no cutmws.inp");
        temp_dir dir;
        expected want;
        want.status = 1;
        want.out = "Cannot open cutmws.inp input file.\n";
        want.entries = {"cutmws.out"}; // left empty
        check_run(dir, {"-M", "a", "b"}, want);
    }
    {
        SCOPED_TRACE("cutmws.out is a directory");
        temp_dir dir;
        ASSERT_EQ(mkdir(dir.file("cutmws.out").c_str(), 0755), 0);
        qtest::write_text(dir.file("cutmws.inp"), "$ sun.0 3 $ 0 $ $ ./ $\n");
        const qtest::run_result r = run_quorix({"-M", "a", "b"}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Cannot open cutmws.out output file.\n");
        EXPECT_EQ(r.err, qtest::no_site_line);
    }
}

// A file type other than 3 is logged, said on standard error too, and ends the
// run with status 1, though a second file argument follows.
TEST(cutter, file_type_other_than_3) {
    temp_dir dir;
    prepare(dir, fixture::solar_measurement(), "$ sun.0 2 $ 1 $ 3995.0,3995.0 $ ./ $ one\n");
    expected want;
    want.status = 1;
    want.err = "Only support OPUS files exiting...\n";
    want.log = "Opus file and type sun.0 : 2\nOnly support OPUS files exiting...\n";
    want.entries = {"cutmws.inp", "cutmws.out", "sun.0"};
    check_run(dir, {"-M", "a", "b"}, want);
}

// ---- Failures that are the job's result ----------------------------------------------------

// An OPUS file name of 254 characters is used whole; the file is not there, so
// initialize fails with 1, and that is the job's result and the exit status.
TEST(cutter, initialize_fails) {
    const std::string name(254, 'q');
    temp_dir dir;
    qtest::write_text(dir.file("cutmws.inp"), "$ " + name + " 3 $ 0 $ $ ./ $\n");
    expected want;
    want.err = " File: <" + name + ">\nCannot open " + name + " opus file \n" +
               "fopen call: No such file or directory\n Initialize error rc = 1 \n";
    want.status = 1;
    want.log = "Opus file and type " + name +
               " : 3\nOpening OPUS file...\n# mws : 0\nEnd of mws\n./\n"
               "End of mws filenames\nEnd of mws path/filenames\n";
    want.entries = {"cutmws.inp", "cutmws.out"};
    check_run(dir, {"-M", "x"}, want);
}

// The data block missing, shorter than NPT in a descending file, or reaching past
// the end of the file.
TEST(cutter, data_block_failures) {
    const std::string inp = "$ sun.0 3 $ 1 $ 3995.0,3995.0 $ ./ $ one\n";
    const std::string log_head = "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 1\n" +
                                 log_window("3995.000000", "3995.000000") +
                                 "End of mws\n./\none\nEnd of mws filenames\n./one\n"
                                 "End of mws path/filenames\n";
    struct block_case {
        const char* what;
        void (*change)(opusw::file&);
        int status;
        std::string err_tail;
        std::string log_tail;
    };
    const block_case cases[] = {
        {"no data block", [](opusw::file& f) { fixture::drop_block(f, 1031); }, 1,
         " *Cannot find data block : SNGC 407x\n", ""},
        {"10 values under an NPT of 16, descending",
         [](opusw::file& f) { fixture::find_block(f, 1031)->floats = fixture::ramp(10); }, 3,
         " *Cannot read data.\n", "  SNGC Data block Found.\n"},
        {"a length of 2^30 words",
         [](opusw::file& f) { fixture::find_block(f, 1031)->length_words = 1 << 30; }, 3,
         " *Cannot read data.\n", "  SNGC Data block Found.\n"},
        {"an offset past the end",
         [](opusw::file& f) { fixture::find_block(f, 1031)->offset = 1 << 24; }, 3,
         " *Cannot read data.\n", "  SNGC Data block Found.\n"},
    };
    for (const block_case& c : cases) {
        SCOPED_TRACE(c.what);
        opusw::file f = fixture::solar_measurement();
        c.change(f);
        temp_dir dir;
        prepare(dir, f, inp);
        expected want;
        want.status = c.status;
        want.err = listing("sun.0", true) + grid_descending + c.err_tail;
        want.log = log_head + c.log_tail;
        want.entries = {"cutmws.inp", "cutmws.out", "sun.0"};
        check_run(dir, {"-M", "x"}, want);
    }
}

// A spectrum whose first or last wavenumber or scale factor is not a finite
// number puts no value on a grid: "Cannot read data", result 3, no window file.
TEST(cutter, spectrum_not_finite) {
    const std::pair<const char*, double> cases[] = {
        {"FXV", NAN}, {"LXV", INFINITY}, {"CSF", -INFINITY}};
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        opusw::file f = fixture::solar_measurement();
        fixture::set_item(*fixture::find_block(f, 1047), opusw::real64(name, value));
        temp_dir dir;
        prepare(dir, f, "$ sun.0 3 $ 1 $ 3995.0,3995.0 $ ./ $ one\n");
        const qtest::run_result r = run_quorix({"-M", "x"}, dir.path);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.out, "");
        const std::string tail = "  Reading Spectra data block : 407x\n *Cannot read data.\n";
        ASSERT_GE(r.err.size(), tail.size());
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
        EXPECT_EQ(qtest::read_file(dir.file("cutmws.out")),
                  "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 1\n" +
                      log_window("3995.000000", "3995.000000") +
                      "End of mws\n./\none\nEnd of mws filenames\n./one\n"
                      "End of mws path/filenames\n  SNGC Data block Found.\n");
        EXPECT_EQ(qtest::list_dir(dir.path),
                  (std::vector<std::string>{"cutmws.inp", "cutmws.out", "sun.0"}));
    }
}

// Inputs that do not read as prescribed: result 4, a message on standard error, a
// log of what was read, and no window file.
TEST(cutter, input_refused) {
    const std::string head = "Opus file and type sun.0 : 3\nOpening OPUS file...\n";
    const std::string name40(40, 'n');
    const std::string name38(38, 'n');
    const std::string prefix80(80, 'p');
    struct input_case {
        const char* what;
        std::string inp;
        std::string err;
        std::string log;
    };
    const input_case cases[] = {
        {"a comment that never meets a '$' word", "micro-windows for linefit\n",
         " *No '$' word ends the comment before the OPUS file name in cutmws.inp input file.\n",
         ""},
        {"an empty input", "",
         " *No '$' word ends the comment before the OPUS file name in cutmws.inp input file.\n",
         ""},
        {"an OPUS file name of 255 characters", "$ " + std::string(255, 'q') + " 3\n",
         " *Cannot read the OPUS file name from cutmws.inp input file: longer than 254 "
         "characters.\n",
         ""},
        {"no file type", "$ sun.0\n", " *Cannot read the file type from cutmws.inp input file.\n",
         ""},
        {"a file type that is no number", "$ sun.0 three $ 1\n",
         " *Cannot read the file type from cutmws.inp input file.\n", ""},
        {"an input that ends after the type", "$ sun.0 3\n",
         " *No '$' word ends the comment before the number of micro-windows in cutmws.inp input "
         "file.\n",
         head},
        {"a count that is no number", "$ sun.0 3 $ four $\n",
         " *Cannot read the number of micro-windows from cutmws.inp input file.\n", head},
        {"a count beyond 32 bits", "$ sun.0 3 $ 4294967299 $\n",
         " *Cannot read the number of micro-windows from cutmws.inp input file.\n", head},
        {"41 windows", "$ sun.0 3 $ 41 $\n",
         " *Cannot read the number of micro-windows from cutmws.inp input file: 41 is not "
         "between 0 and 40.\n",
         head + "# mws : 41\n"},
        {"a negative count", "$ sun.0 3 $ -1 $\n",
         " *Cannot read the number of micro-windows from cutmws.inp input file: -1 is not "
         "between 0 and 40.\n",
         head + "# mws : -1\n"},
        {"a window without its comma", "$ sun.0 3 $ 1 $ 3987.0 3990.0 $ ./ $ w\n",
         " *Cannot read the micro-windows from cutmws.inp input file.\n", head + "# mws : 1\n"},
        {"a blank before the comma", "$ sun.0 3 $ 2 $ 3987.0,3990.0 3991.0 ,3992.0 $ ./ $ w v\n",
         " *Cannot read the micro-windows from cutmws.inp input file.\n",
         head + "# mws : 2\n" + log_window("3987.000000", "3990.000000")},
        {"fewer windows than the count", "$ sun.0 3 $ 2 $ 3987.0,3990.0\n",
         " *Cannot read the micro-windows from cutmws.inp input file.\n",
         head + "# mws : 2\n" + log_window("3987.000000", "3990.000000")},
        {"no '$' word ahead of the prefix", "$ sun.0 3 $ 1 $ 3987.0,3990.0 prefix\n",
         " *No '$' word ends the comment before the prefix in cutmws.inp input file.\n",
         head + "# mws : 1\n" + log_window("3987.000000", "3990.000000") + "End of mws\n"},
        {"a prefix of 80 characters", "$ sun.0 3 $ 1 $ 3987.0,3990.0 $ " + prefix80 + " $ w\n",
         " *Cannot read the prefix from cutmws.inp input file: longer than 79 characters.\n",
         head + "# mws : 1\n" + log_window("3987.000000", "3990.000000") + "End of mws\n"},
        {"fewer file names than windows", "$ sun.0 3 $ 2 $ 3987.0,3990.0 3991.0,3992.0 $ ./ $ w1\n",
         " *Cannot read the micro-window file names from cutmws.inp input file.\n",
         head + "# mws : 2\n" + log_window("3987.000000", "3990.000000") +
             log_window("3991.000000", "3992.000000") + "End of mws\n./\nw1\n"},
        {"a file name of 40 characters", "$ sun.0 3 $ 1 $ 3987.0,3990.0 $ ./ $ " + name40 + "\n",
         " *Cannot read the micro-window file names from cutmws.inp input file: longer than 39 "
         "characters.\n",
         head + "# mws : 1\n" + log_window("3987.000000", "3990.000000") + "End of mws\n./\n"},
        {"a path of 40 characters", "$ sun.0 3 $ 1 $ 3987.0,3990.0 $ ./ $ " + name38 + "\n",
         " *Path ./" + name38 + " of micro-window 0 is longer than 39 characters.\n",
         head + "# mws : 1\n" + log_window("3987.000000", "3990.000000") + "End of mws\n./\n" +
             name38 + "\n"},
    };
    for (const input_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        prepare(dir, fixture::solar_measurement(), c.inp);
        expected want;
        want.status = 4;
        want.err = c.err;
        want.log = c.log;
        want.entries = {"cutmws.inp", "cutmws.out", "sun.0"};
        check_run(dir, {"-M", "x"}, want);
    }
}

// ---- In the process ----------------------------------------------------------------------

// Run twice in one process, as for two file arguments: after each cut the log
// is whole on disk (it was closed, not left in a buffer), no stream is left open
// once the run has closed the state's reader, and the preparation names the
// OPUS file that cutmws.inp gives, for the run to load.
TEST(cutter, each_run_closes_its_streams) {
    temp_dir dir;
    prepare(dir, fixture::solar_measurement(), "$ sun.0 3 $ 1 $ 3995.0,3995.0 $ ./ $ one\n");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    const std::string log = "Opus file and type sun.0 : 3\nOpening OPUS file...\n# mws : 1\n" +
                            log_window("3995.000000", "3995.000000") +
                            "End of mws\n./\none\nEnd of mws filenames\n./one\n"
                            "End of mws path/filenames\n  SNGC Data block Found.\n"
                            "  0:  10 10 3995.000000 3995.000000\n" +
                            log_closing;
    const size_t streams = qtest::list_dir("/proc/self/fd").size();
    file_state fs;
    file_state_init(&fs, site_info{}, site_air{});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        mws_setup setup{};
        ASSERT_EQ(opusmws_prepare(&setup), 0);
        EXPECT_STREQ(setup.file_name, "sun.0");
        const int loaded = initialize(&fs, setup.file_name, "NONE", 0);
        EXPECT_EQ(opusmws_cut(fs, loaded, &setup, 0), 0);
        EXPECT_EQ(setup.log, nullptr);
        mws_setup_done(&setup);
        file_state_close(&fs); // as the run does after each job
        EXPECT_EQ(fs.opus, nullptr);
        EXPECT_EQ(qtest::read_file("cutmws.out"), log);
        EXPECT_EQ(qtest::read_file("one"), point("3995.000000", "1.000000"));
        EXPECT_EQ(qtest::list_dir("/proc/self/fd").size(), streams);
    }
    ASSERT_EQ(chdir(cwd), 0);
}

// ---- Large blocks ------------------------------------------------------------------------

// The block is read once, in pieces of 65536 values, up to the last point a window
// needs: windows given out of order, two overlapping across the end of the first
// piece, one cut at each end of the grid. Descending spectra of 200,000 points (a
// file read whole into memory) and 300,000 (one read where it lies), spaced
// 1/128 so that every wavenumber is exact; index k holds npt - k. Each window file
// holds its points' values divided by their mean, as the documented format
// prints them.
TEST(cutter, windows_across_pieces_of_a_large_block) {
    struct window {
        int64_t lo, hi; // as asked for, in grid indices
        int64_t cut_lo, cut_hi;
    };
    for (int npt : {200000, 300000}) {
        SCOPED_TRACE(npt);
        fixture::measurement m;
        m.npt = npt;
        m.fxv = 4000.0;
        m.lxv = 4000.0 - (npt - 1) / 128.0;
        const window windows[] = {
            {npt - 10, npt + 5, npt - 10, npt - 1},
            {65530, 65545, 65530, 65545},
            {-384, 3, 0, 3},
            {65540, 65560, 65540, 65560},
        };
        std::string inp = "$ sun.0 3 $ 4 $\n";
        for (const window& w : windows) {
            char line[80];
            std::snprintf(line, sizeof line, "%.8f,%.8f\n", m.lxv + (w.lo + 0.5) / 128.0,
                          m.lxv + (w.hi + 0.5) / 128.0);
            inp += line;
        }
        inp += "$ ./ $ a b c d\n";
        temp_dir dir;
        prepare(dir, fixture::solar_measurement(m), inp);
        const qtest::run_result r = run_quorix({"-M", "x"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        const char* names[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(names[i]);
            const window& w = windows[i];
            double sum = 0.0;
            for (int64_t k = w.cut_lo; k <= w.cut_hi; ++k)
                sum += static_cast<double>(static_cast<float>(npt - k));
            const double mean = sum / static_cast<double>(w.cut_hi - w.cut_lo + 1);
            std::string want;
            for (int64_t k = w.cut_lo; k <= w.cut_hi; ++k) {
                char line[80];
                std::snprintf(line, sizeof line, "%14.6f,%14.6f\n", m.lxv + k / 128.0,
                              static_cast<double>(static_cast<float>(npt - k)) / mean);
                want += line;
            }
            EXPECT_EQ(qtest::read_file(dir.file(names[i])), want);
        }
    }
}

// ---- A real file ---------------------------------------------------------------------------

// A descending laboratory single-channel spectrum: the window file has one line
// per index of its log line, at rising wavenumbers, and its values average to 1.
TEST(cutter, real_single_channel_spectrum) {
    const std::string samples = qtest::samples_dir();
    if (samples.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    temp_dir dir;
    ASSERT_FALSE(dir.path.empty());
    qtest::write_text(dir.file("cutmws.inp"), "$ " + samples +
                                                  "/brukeropus/file.0 3 $ 1 $ "
                                                  "2000.0,2010.0 $ ./ $ real.dat\n");
    const qtest::run_result r = run_quorix({"-M", "x"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Reversing order of data.\n"), std::string::npos);

    const std::string log = qtest::read_file(dir.file("cutmws.out"));
    const size_t at = log.find("  0:  ");
    ASSERT_NE(at, std::string::npos) << log;
    long lo = 0, hi = 0;
    double low = 0, high = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "  0:  %ld %ld %lf %lf", &lo, &hi, &low, &high), 4);
    EXPECT_LE(low, 2000.0);
    EXPECT_LE(high, 2010.0);
    ASSERT_LE(lo, hi);

    std::istringstream lines(qtest::read_file(dir.file("real.dat")));
    std::string line;
    long n = 0;
    double sum = 0, previous = 0;
    while (std::getline(lines, line)) {
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf", &x, &y), 2) << line;
        if (n == 0)
            EXPECT_DOUBLE_EQ(x, low);
        else
            EXPECT_GT(x, previous);
        previous = x;
        sum += y;
        ++n;
    }
    EXPECT_EQ(n, hi - lo + 1);
    EXPECT_NEAR(previous, high, 5e-7);                    // both printed with six decimals
    EXPECT_NEAR(sum / static_cast<double>(n), 1.0, 1e-6); // each value rounded to 5e-7
}

} // namespace
