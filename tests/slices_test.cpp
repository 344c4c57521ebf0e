// -J --slices on slice sets the writer makes, and on the real slice day. The
// made set: TPX 40, NSS 2 (scan 0 the points 0 .. 19 forward, scan 1 20 .. 39
// backward), data slices b100.0 .. b107.0 of five points each, 10 s apart from
// 12:00:00 on 22 December 2004, and the end slice b108.0 (VEL 7.50 kHz, SSM = SSP
// = 1: 15,000 points a second), in 041222.1/scan.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "opus_writer.h"
#include "output/output.h"
#include "run_quorix.h"

namespace {

using namespace opusw;

// Every name on the command line and every expected "folder" or "file" in the output starts with
// this path. It is relative to the temporary directory that the program is run in.
const std::string folder = "041222.1/scan";

struct made_slice {
    // The number in the file name b<number>.0. It is kept apart from the contents, so a case can
    // renumber a slice without changing its points or its time.
    uint32_t number;
    file f;
    // When false, write_day makes no file but still returns the name, so the program is given a
    // slice that is not on disk.
    bool written = true;
};

// Data slice i of the set above.
slice_points points_of(int i) {
    slice_points p;
    // Both ends are inclusive: slice 3 holds points 15 .. 19 and slice 4 starts at 20, the first
    // point of scan 1. Cases that break the chain of points change one of these two fields.
    p.fxv = 5 * i;
    p.lxv = 5 * i + 4;
    p.tpx = 40;
    // Slice i's values start at 100 * i, so a value shows which slice it came from. The stats case
    // rebuilds the joined scan from this rule.
    p.value0 = static_cast<float>(100 * i);
    char tim[32];
    // The slice's 10 * i seconds are split into minutes and seconds. For i = 7 that is 70 s: 70 /
    // 60 = 1 and 70 % 60 = 10, giving 12:01:10.
    std::snprintf(tim, sizeof tim, "12:%02d:%02d.000 (UTC+0)", 10 * i / 60, 10 * i % 60);
    p.tim = tim;
    return p;
}

// The set above, before a case changes it.
std::vector<made_slice> made_set() {
    std::vector<made_slice> set;
    // Position i holds slice 100 + i and position 8 holds the end slice. The cases below pick
    // slices by position, so (*s)[5] is slice 105, the second slice of scan 1.
    for (int i = 0; i < 8; ++i)
        set.push_back({static_cast<uint32_t>(100 + i), data_slice(points_of(i))});
    set.push_back({108, end_slice()});
    return set;
}

// The text of one .info file. Pressure and drift are passed as text, so each scan can have its
// own; the site is fixed. The longitude is signed with east positive, so -90.2732 is expected in
// the output as lon_west 90.2732.
std::string info_of(const std::string& pressure, const std::string& drift,
                    const std::string& status = "OK", const std::string& type = "Solar") {
    return info_text({{"Latitude", "45.9448"},
                      {"Longitude", "-90.2732"},
                      {"Altitude", "442"},
                      {"Zeno_Press_avg", pressure},
                      {"Zeno_Temp_avg", "-23.1"},
                      {"IFSDT_avg", drift},
                      {"ScanType", type},
                      {"ScanStatus", status}});
}

void write_text(const std::string& path, const std::string& text) {
    // Replaces a file that is already there, which lets a case rewrite an .info between two runs
    // in the same directory. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << text;
}

// Writes the slices (and .info texts named b100.<k>.info) into dir/folder and
// gives their names, relative to dir, in the order given.
std::vector<std::string> write_day(const qtest::temp_dir& dir, const std::vector<made_slice>& set,
                                   const std::vector<std::string>& infos = {}) {
    std::filesystem::create_directories(dir.file(folder));
    std::vector<std::string> names;
    for (const made_slice& s : set) {
        const std::string name = folder + "/b" + std::to_string(s.number) + ".0";
        if (s.written) {
            // A write that fails marks the test as failed but does not stop it, so the names still
            // match the set one for one.
            EXPECT_TRUE(write_file(dir.file(name), build(s.f)));
        }
        names.push_back(name);
    }
    // infos[k] belongs to scan k of the set that starts at slice 100, whatever slice that scan
    // itself starts at: scan 1's file is b100.1.info, not b104.1.info. A shorter list leaves the
    // later scans without an .info.
    for (size_t k = 0; k < infos.size(); ++k)
        write_text(dir.file(folder + "/b100." + std::to_string(k) + ".info"), infos[k]);
    return names;
}

// Runs the program inside the temporary directory, so the relative names from write_day resolve
// and come back unchanged in the output. Options go before the names.
qtest::run_result run_slices(const qtest::temp_dir& dir, const std::vector<std::string>& names,
                             std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"-J", "--slices"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), names.begin(), names.end());
    return qtest::run_quorix(args, dir.path);
}

// Splits the output at its newlines. The newline at the end adds no empty line, and empty output
// gives no lines at all, so the size of the result is the number of JSON lines.
std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        const size_t end = out.find('\n', at);
        // On a last line without a newline, end is npos and the count is larger than what is left;
        // substr then stops at the end of the text.
        lines.push_back(out.substr(at, end - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

// The text of member `name` of a line: from its value's first byte, `n` bytes.
std::string member(const std::string& line, const std::string& name, size_t n) {
    // The first match in the line counts, at whatever depth it is nested. The colon is part of the
    // search, so a string value that happens to equal the name does not match.
    const size_t at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return "(no " + name + ")";
    // The 3 skips the two quotes and the colon. Callers pass the length of the text they expect,
    // so the comparison checks how the value begins and ignores what follows it.
    return line.substr(at + name.size() + 3, n);
}

// The value of member `name` up to the comma or brace that ends it (a number,
// null, a string without commas).
std::string value(const std::string& line, const std::string& name) {
    const size_t at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return "(no " + name + ")";
    const size_t from = at + name.size() + 3;
    // An object or array would be cut at its first comma, so those are read with member() or
    // problems() instead.
    return line.substr(from, line.find_first_of(",}", from) - from);
}

// The whole "problems" array, brackets included. Its entries hold commas and braces, so the end is
// found by the "result" member that follows it, not by the first delimiter.
std::string problems(const std::string& line) {
    const size_t at = line.find("\"problems\":");
    const size_t end = line.find(",\"result\":");
    if (at == std::string::npos || end == std::string::npos) return "(no problems)";
    // 11 is the length of "problems": with its quotes and colon.
    return line.substr(at + 11, end - at - 11);
}

// The part of a line that says which slices make up scan 0 of the made set; slices_1 does the same
// for scan 1.
const std::string slices_0 =
    R"({"first":100,"last":103,"count":4,"index":0,"direction":"forward"})";
const std::string slices_1 =
    R"({"first":104,"last":107,"count":4,"index":1,"direction":"backward"})";

} // namespace

TEST(slices, a_whole_set_of_two_scans) {
    qtest::temp_dir dir;
    // The two drifts differ on purpose: both scans must use their mean, (-2 - 3) / 2 = -2.5 s,
    // while each scan keeps its own pressure.
    const auto names = write_day(dir, made_set(), {info_of("964.4", "-2"), info_of("964.6", "-3")});
    const auto r = run_slices(dir, names);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u);
    const std::string set = R"({"first":100,"end":108,"catalogue":"2004 12 22 1 100"})";
    const std::string channels = R"([{"block":2055,"npt":20},{"block":34823,"npt":20}])";
    const std::string site = R"({"lat":45.9448,"lon_west":90.2732,"alt_m":442,"from":"info"})";
    // 3 t2 - 2 t3 = 12:00:10 - 10 s, then less the mean drift of -2.5 s; DUR 20 / 15,000 s.
    const std::string scan_0 =
        R"({"start":"2004-12-22T11:59:52.500Z","middle":"2004-12-22T11:59:52.501Z","dur_s":0.0013333333333333333,"sun_at":"middle","pressure_hpa":964.4,"temperature_c":-23.1,)";
    // The first 30 bytes reach just past the name "set", which pins the order of the first two
    // members.
    EXPECT_EQ(lines[0].substr(0, 30), R"({"folder":"041222.1/scan","set)");
    EXPECT_EQ(member(lines[0], "set", set.size()), set);
    EXPECT_EQ(member(lines[0], "slices", slices_0.size()), slices_0);
    EXPECT_EQ(member(lines[0], "channels", channels.size()), channels);
    EXPECT_EQ(member(lines[0], "site", site.size()), site);
    EXPECT_EQ(member(lines[0], "time", 35), R"({"rule":"3*t2-2*t3","drift_s":-2.5})");
    EXPECT_EQ(member(lines[0], "scan", scan_0.size()), scan_0);
    EXPECT_EQ(value(lines[0], "file"), R"("041222.1/scan/b100.0.info")");
    EXPECT_EQ(problems(lines[0]), "[]");
    // The last 24 bytes of the line, so this also checks that nothing comes after "error".
    EXPECT_EQ(lines[0].substr(lines[0].size() - 24), R"("result":0,"error":null})");
    EXPECT_EQ(member(lines[1], "slices", slices_1.size()), slices_1);
    // 3 · 12:00:50 - 2 · 12:01:00, less the drift.
    EXPECT_EQ(member(lines[1], "scan", 35), R"({"start":"2004-12-22T12:00:32.500Z")");
    EXPECT_EQ(value(lines[1], "pressure_hpa"), "964.6");
    EXPECT_EQ(value(lines[1], "file"), R"("041222.1/scan/b100.1.info")");
    // Given in any order, the slices make the same lines.
    std::vector<std::string> reversed(names.rbegin(), names.rend());
    // The runs share the same files and differ only in the order of the arguments, so the whole
    // output must match byte for byte.
    EXPECT_EQ(run_slices(dir, reversed).out, r.out);
}

TEST(slices, stats_of_the_joined_scan_and_of_one_slice) {
    qtest::temp_dir dir;
    const auto names = write_day(dir, made_set());
    const auto r = run_slices(dir, names, {"--stats"});
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u);
    // Scan 1 joins slices 4 .. 7: values 400 + i, 500 + i, ...; the cut-off from
    // the end slice's LWN, SSM and SSP.
    std::vector<double> y;
    // The points are joined in slice order, though scan 1 runs backward: 400 .. 404, then 500 ..
    // 504, up to 704.
    for (int i = 4; i < 8; ++i)
        for (int j = 0; j < 5; ++j)
            y.push_back(100.0 * i + j);
    std::vector<double> smooth(y.size());
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    // The expected text comes from the library's own function, called on the joined points. The
    // case therefore tests how the slices are joined and which cut-off is used, not the statistics
    // themselves.
    ifg_scan_json(out, y.data(), static_cast<int32_t>(y.size()), ifg_cutoff_fraction(15798.1, 1, 1),
                  smooth.data());
    // open_memstream sets text and size when the stream is flushed or closed, so the stream must
    // be closed before text is read. The buffer then belongs to the caller, hence the free below.
    std::fclose(out);
    const std::string want = R"([{"block":2055,"npt":20,"stats":)" + std::string(text) + "}";
    std::free(text);
    EXPECT_EQ(member(lines[1], "channels", want.size()), want);
    // A slice's entry 0 is its first data block: -J --stats on one slice reports both channels.
    const auto one = qtest::run_quorix({"-J", "--stats", names[0]}, dir.path);
    EXPECT_NE(one.out.find(R"("stats":[{"block":2055,"npt":5,)"), std::string::npos);
    EXPECT_NE(one.out.find(R"({"block":34823,"npt":5,)"), std::string::npos);
}

TEST(slices, time_rules_on_either_side_of_the_firmware_change) {
    struct rule_case {
        const char* what;
        std::string dat;
        // Slices in each of the two scans. The 20 points of a scan are divided evenly among them,
        // so this must divide 20.
        int slices_per_scan;
        std::string time; // the line's "time"
        std::string start;
        // Extra options for the run; empty unless a case sets them.
        std::vector<std::string> options = {};
    };
    // Dates are day/month/year. With slices at 0, 10 and 20 s, the old rule gives 2 * 10 - 20 = 0
    // s, so 12:00:00, and the new one 3 * 10 - 2 * 20 = -10 s, so 11:59:50. In the last case 13
    // hours back and 30 s on turn 12:00:00 on 12 August into 23:00:30 on the 11th, where the old
    // rule holds. No .info is written, so the drift is null.
    const rule_case cases[] = {
        {"the last day of the old rule", "11/08/2004", 4, R"({"rule":"2*t2-t3","drift_s":null})",
         "2004-08-11T12:00:00.000Z"},
        {"the first day of the new rule", "12/08/2004", 4, R"({"rule":"3*t2-2*t3","drift_s":null})",
         "2004-08-12T11:59:50.000Z"},
        {"a scan of two slices takes its first slice's time", "12/08/2004", 2,
         R"({"rule":"first slice","drift_s":null})", "2004-08-12T12:00:00.000Z"},
        {"-u and -t move each slice's time, and the rule with the date",
         "12/08/2004",
         4,
         R"({"rule":"2*t2-t3","drift_s":null})",
         "2004-08-11T23:00:30.000Z",
         {"-u-13", "-t30"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        std::vector<made_slice> set;
        // Points per slice: 5 for four slices, 10 for two. TPX stays 40, so both layouts fill the
        // same two scans.
        const int each = 20 / c.slices_per_scan;
        for (int i = 0; i < 2 * c.slices_per_scan; ++i) {
            slice_points p = points_of(i);
            p.fxv = each * i;
            p.lxv = each * i + each - 1;
            p.dat = c.dat;
            set.push_back({static_cast<uint32_t>(100 + i), data_slice(p)});
        }
        // The end slice takes the number right after the last data slice, 108 or 104, so that no
        // slice counts as missing.
        set.push_back({static_cast<uint32_t>(100 + 2 * c.slices_per_scan), end_slice()});
        const auto r = run_slices(dir, write_day(dir, set), c.options);
        const auto lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(member(lines[0], "time", c.time.size()), c.time);
        // The 2 extra bytes are the quotes around the time.
        EXPECT_EQ(member(lines[0], "start", c.start.size() + 2), "\"" + c.start + "\"");
        EXPECT_EQ(value(lines[0], "count"), std::to_string(c.slices_per_scan));
    }
}

TEST(slices, with_and_without_info) {
    qtest::temp_dir dir;
    // One text only, so it becomes b100.0.info and belongs to scan 0.
    const auto names = write_day(dir, made_set(), {info_of("964.4", "-2")});
    // Scan 1 has no .info: no station, no drift from it, the mean of scan 0's alone.
    auto r = run_slices(dir, names);
    auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(member(lines[0], "time", 33), R"({"rule":"3*t2-2*t3","drift_s":-2})");
    EXPECT_EQ(value(lines[1], "station"), "null");
    EXPECT_EQ(problems(lines[1]), R"([{"problem":"no .info"}])");
    EXPECT_EQ(member(lines[1], "site", 46), R"({"lat":0,"lon_west":0,"alt_m":0,"from":"none"})");
    EXPECT_EQ(value(lines[1], "pressure_hpa"), "1013.25"); // the standard atmosphere at 0 m
    EXPECT_EQ(value(lines[1], "result"), "0");
    // A site option wins over the .info's site, --pressure over its pressure.
    r = run_slices(dir, names, {"-n10", "-w20", "-e30", "--pressure=900", "--temperature=5"});
    lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(member(lines[0], "site", 52),
              R"({"lat":10,"lon_west":20,"alt_m":30,"from":"options"})");
    EXPECT_EQ(value(lines[0], "pressure_hpa"), "900");
    EXPECT_EQ(value(lines[0], "temperature_c"), "5");
    // A line that does not read is left out with a note; the others are kept.
    write_text(dir.file(folder + "/b100.0.info"),
               "Zeno_Press_avg: high\nno key here\nZeno_Temp_avg: -20.5\n" +
                   std::string(5000, 'x') + "\nScanStatus: OK\nScanType: Solar\n");
    lines = lines_of(run_slices(dir, names).out);
    ASSERT_EQ(lines.size(), 2u);
    // 250 is more than the rest of the line holds, so the comparison runs to the end of the line
    // and also checks that the bad lines of the .info cause no problem and no failure.
    EXPECT_EQ(
        member(lines[0], "station", 250),
        R"({"file":"041222.1/scan/b100.0.info","Zeno_Temp_avg":-20.5,"ScanType":"Solar","ScanStatus":"OK","notes":["line 1: the value does not read","line 2 holds no key and value","line 4 is longer than 4096 bytes"]},"problems":[],"result":0,"error":null})");
}

// Each case makes one change to the made set and compares the full list of problems on one line,
// so a further problem that appears there fails the case too. Problems that spoil a scan give
// result 3 for the line and the program; the others are reported with result 0. In these cases a
// missing .info is listed only on lines that succeed.
TEST(slices, each_problem_of_a_day) {
    struct problem_case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture; they change the set and the
        // .info texts through their arguments before anything is written.
        void (*change)(std::vector<made_slice>*, std::vector<std::string>* infos);
        // An index into the output lines: 0 for scan 0 and 1 for scan 1 when both are there.
        size_t line; // the line that names it
        std::string problems;
        int result; // that line's
        int status;
    };
    const problem_case cases[] = {
        {"a slice missing inside a set",
         [](std::vector<made_slice>* s, std::vector<std::string>*) {
             (*s)[2].written = false;
             // Slice 102 is taken out of the list altogether. Slice 103 then starts at point 15
             // while 101 ended at 9, so the gap in numbers also shows up as a gap in points.
             s->erase(s->begin() + 2);
         },
         0,
         R"([{"problem":"slices missing","from":102,"to":102},{"problem":"first point does not follow the previous slice's last","slices":[103]}])",
         3, 3},
        {"a number given twice",
         [](std::vector<made_slice>* s, std::vector<std::string>*) { s->push_back((*s)[1]); }, 0,
         R"([{"problem":"given twice","slices":[101]},{"problem":"no .info"}])", 0, 0},
        {"a slice of 0 bytes",
         [](std::vector<made_slice>* s, std::vector<std::string>*) { (*s)[5].f.truncate = 0; }, 1,
         R"([{"problem":"cannot be read","slices":[105],"reason":"no directory"},{"problem":"first point does not follow the previous slice's last","slices":[106]}])",
         3, 3},
        {"a slice cut short",
         [](std::vector<made_slice>* s, std::vector<std::string>*) { (*s)[5].f.truncate = 100; }, 1,
         R"([{"problem":"cannot be read","slices":[105],"reason":"cut short"},{"problem":"first point does not follow the previous slice's last","slices":[106]}])",
         3, 3},
        {"data slices after the last end slice",
         [](std::vector<made_slice>* s, std::vector<std::string>*) { s->pop_back(); }, 1,
         R"([{"problem":"set not finished: no end slice, so no VEL, no DUR and no middle"},{"problem":"no .info"}])",
         0, 0},
        {"a set whose start is not in the list",
         [](std::vector<made_slice>* s, std::vector<std::string>*) {
             // Leaves 107 and the end slice. Slice 107 starts at point 35, so it cannot be the
             // start of a set.
             s->erase(s->begin(), s->begin() + 7);
         },
         0, R"([{"problem":"the set's start is not in the list","slices":[107]}])", 3, 3},
        {"an end slice whose data slices are not there",
         [](std::vector<made_slice>* s, std::vector<std::string>*) {
             // Leaves the end slice alone.
             s->erase(s->begin(), s->begin() + 8);
         },
         0, R"([{"problem":"end slice whose data slices are not there","slices":[108]}])", 3, 3},
        {"a first point that does not follow",
         [](std::vector<made_slice>* s, std::vector<std::string>*) {
             slice_points p = points_of(2);
             // Slice 101 ends at point 9, so 102 should start at 10. Its last point stays 14, so
             // 103 still follows and only 102 is named.
             p.fxv = 11;
             (*s)[2].f = data_slice(p);
         },
         0,
         R"([{"problem":"first point does not follow the previous slice's last","slices":[102]}])",
         3, 3},
        {"a scan that goes past the end",
         [](std::vector<made_slice>* s, std::vector<std::string>*) {
             slice_points p = points_of(3);
             // With TPX 40 and NSS 2 each scan has 20 points, so scan 0 ends at point 19 and point
             // 20 is one too far.
             p.lxv = 20;
             (*s)[3].f = data_slice(p);
         },
         0, R"([{"problem":"goes past the end of the scan","slices":[103]}])", 3, 3},
        {"a set cut short before TPX",
         [](std::vector<made_slice>* s, std::vector<std::string>*) {
             slice_points p = points_of(7);
             // TPX 40 needs a last point of 39, so the set is one point short.
             p.lxv = 38;
             (*s)[7].f = data_slice(p);
         },
         1, R"([{"problem":"set cut short: it ends before TPX","slices":[107]}])", 3, 3},
        {"download stress",
         [](std::vector<made_slice>* s, std::vector<std::string>*) {
             slice_points p = points_of(3);
             // Slice 102 is at 12:00:20, so the gap is 34 s, over the limit of 23 s. The scan is
             // still good and the result stays 0.
             p.tim = "12:00:54.000 (UTC+0)";
             (*s)[3].f = data_slice(p);
         },
         0,
         R"([{"problem":"download stress: more than 23 s between two slices","slices":[102,103],"gap_s":34},{"problem":"no .info"}])",
         0, 0},
        {"ScanStatus and ScanType",
         [](std::vector<made_slice>*, std::vector<std::string>* infos) {
             // Becomes scan 0's .info. Both problems name slice 100, the first of the scan, and
             // neither makes the line fail.
             infos->push_back(info_of("964.4", "0", "Aborted", "Lamp"));
         },
         0,
         R"([{"problem":"ScanStatus other than OK","slices":[100],"value":"Aborted"},{"problem":"ScanType other than Solar","slices":[100],"value":"Lamp"}])",
         0, 0},
        {"master and slave that disagree in points",
         [](std::vector<made_slice>* s, std::vector<std::string>*) {
             slice_points p = points_of(1);
             // Only slice 101 is changed, and its own range of points still fits between its
             // neighbours, so no other problem is expected.
             p.slave_shift = 1;
             (*s)[1].f = data_slice(p);
         },
         0, R"([{"problem":"master and slave disagree in points","slices":[101]}])", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        std::vector<made_slice> set = made_set();
        std::vector<std::string> infos;
        c.change(&set, &infos);
        const auto r = run_slices(dir, write_day(dir, set, infos));
        const auto lines = lines_of(r.out);
        // Stops the whole test when the line is not there, since the checks below index into the
        // vector.
        ASSERT_GT(lines.size(), c.line);
        EXPECT_EQ(problems(lines[c.line]), c.problems);
        EXPECT_EQ(value(lines[c.line], "result"), std::to_string(c.result));
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(slices, failed_lines_on_standard_error_and_names_that_are_no_slices) {
    qtest::temp_dir dir;
    std::vector<made_slice> set = made_set();
    set[5].f.truncate = 0;
    auto names = write_day(dir, set);
    // This name has no file behind it; it is rejected for its form.
    names.push_back("notes.txt");
    const auto r = run_slices(dir, names);
    EXPECT_EQ(r.status, 3);
    // A failed scan is named by its first slice, 104, with the slice at fault, 105, in brackets.
    // Scan 0 is good and must not appear here.
    EXPECT_EQ(r.err, "041222.1/scan/b104.0: cannot be read (slice 105)\n"
                     "notes.txt: not a slice name\n");
    const auto lines = lines_of(r.out);
    // The two scans come first, and the name that is no slice gets a line of its own after them.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(
        lines[2],
        R"({"file":"notes.txt","problems":[{"problem":"not a slice name"}],"result":3,"error":"not a slice name"})");
    EXPECT_EQ(value(lines[1], "error"), R"("cannot be read")");
    // --slices with any other mode is refused.
    const auto refused = qtest::run_quorix({"-C", "--slices", names[0]}, dir.path);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "quorix: --slices needs -J\n");
    EXPECT_EQ(refused.out, "");
    // --check judges whole files, not the scans of a day.
    for (const char* check : {"--check", "--check=structure"}) {
        const auto both = qtest::run_quorix({"-J", "--slices", check, names[0]}, dir.path);
        EXPECT_EQ(both.status, 2);
        EXPECT_EQ(both.err, "quorix: --check does not go with --slices\n");
        EXPECT_EQ(both.out, "");
    }
}

// Hostile days: numbers far apart, 100,000 names of slices that are not there,
// an .info of one endless line. Each ends, in time linear in its input.
TEST(slices, bad_input_ends) {
    qtest::temp_dir dir;
    std::filesystem::create_directories(dir.file(folder));
    {
        std::vector<made_slice> set = made_set();
        // Two slices move far out of the set. The numbers between them must be reported as one
        // range; an entry for each missing number would make close to a billion.
        set[1].number = 1000000;
        set[2].number = 999999999;
        const auto r = run_slices(dir, write_day(dir, set));
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.out.find(R"({"problem":"slices missing","from":1000001,"to":999999998})"),
                  std::string::npos);
    }
    {
        // About 2.4 MB of names, passed through a list file to keep them off the command line.
        // None of the files exist, and the 100,000 consecutive numbers must come back as a single
        // line with no scan index.
        std::string list;
        for (int i = 0; i < 100000; ++i)
            list += folder + "/b" + std::to_string(200000 + i) + ".0\n";
        write_text(dir.file("list"), list);
        const auto r = qtest::run_quorix({"-J", "--slices", "--files-from=list"}, dir.path);
        EXPECT_EQ(r.status, 3);
        const auto lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(member(lines[0], "slices", 57),
                  R"({"first":200000,"last":299999,"count":100000,"index":null)");
    }
    {
        // 20 MiB without a newline, written as scan 0's .info. write_day is given no .info texts
        // here, so it leaves this file in place. The reader must note the long line once and go on
        // to give both scans.
        write_text(dir.file(folder + "/b100.0.info"), std::string(20 << 20, 'k'));
        const auto names = write_day(dir, made_set());
        const auto lines = lines_of(run_slices(dir, names).out);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find(R"("notes":["line 1 is longer than 4096 bytes"])"),
                  std::string::npos);
    }
}

TEST(slices, the_sample_day) {
    const std::string day = QUORIX_SAMPLES "/../slice-samples/041222.1/scan";
    struct stat st;
    // The real slices may not be installed; the test is then skipped, not failed.
    if (stat(day.c_str(), &st) != 0) GTEST_SKIP() << "no slice samples at " << day;
    std::vector<std::string> names;
    // 19 names: 18 data slices, nine to a scan, and the end slice 385752. They have no folder in
    // front because the program is run inside the day's own directory.
    for (int n = 385734; n <= 385752; ++n)
        names.push_back("b" + std::to_string(n) + ".0");
    std::vector<std::string> args = {"-J", "--slices"};
    args.insert(args.end(), names.begin(), names.end());
    const auto r = qtest::run_quorix(args, day);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u);
    const std::string set = R"({"first":385734,"end":385752,"catalogue":"2004 12 22 1 385734"})";
    const std::string channels = R"([{"block":2055,"npt":1564011},{"block":34823,"npt":1564011}])";
    const struct {
        std::string slices, start, pressure;
    } want[] = {
        {R"({"first":385734,"last":385742,"count":9,"index":0,"direction":"forward"})",
         "2004-12-22T14:39:54.520Z", "964.4"},
        {R"({"first":385743,"last":385751,"count":9,"index":1,"direction":"backward"})",
         "2004-12-22T14:41:43.490Z", "964.6"},
    };
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(member(lines[k], "set", set.size()), set);
        EXPECT_EQ(member(lines[k], "slices", want[k].slices.size()), want[k].slices);
        EXPECT_EQ(member(lines[k], "channels", channels.size()), channels);
        EXPECT_EQ(value(lines[k], "start"), "\"" + want[k].start + "\"");
        EXPECT_EQ(value(lines[k], "pressure_hpa"), want[k].pressure);
        // The pressure used for the scan must be the one its own .info gives, so the same value is
        // expected in both members.
        EXPECT_EQ(value(lines[k], "Zeno_Press_avg"), want[k].pressure);
        EXPECT_EQ(problems(lines[k]), "[]");
    }
}
