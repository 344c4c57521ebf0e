// The member "check" of -J --check: one writer-built file per problem of the
// structure and of the values, the thresholds and their options, a file with
// several problems, a usable one with none, the command line's refusals, and
// the real EM27/SUN files with copies spoilt at run time. Each line is compared
// byte for byte with the line of -J alone, the member put in before "result".
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fixtures.h"
#include "opus_writer.h"
#include "output/output.h"
#include "run_quorix.h"

namespace {

using namespace opusw;

// The length is chosen against the thresholds: 1100 passes the default minimum of 1055 and falls
// one short of the 1101 asked for in thresholds_from_options. The fixed indexes used below, up to
// 900, must stay inside it.
constexpr int scan_n = 1100; // points a scan: two scans under DD a block

// A scan of 1.0 with one point at 1.25 and one at 0.75: a DC level, small
// variation, every value exact in single precision.
std::vector<float> flat_scan(float level = 1.0f) {
    // The two odd points lie equally far above and below the level, so the plain mean stays at the
    // level: for 1.0 they are 1.25 and 0.75. Both scale with the level, so a dim scan differs in
    // its size and not in its shape.
    std::vector<float> y(scan_n, level);
    y[300] = level * 1.25f;
    y[800] = level * 0.75f;
    return y;
}

// The order matters: `a` becomes scan 0 and `b` scan 1 of the block, which is how the expected
// problems number them.
std::vector<float> two_scans(const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<float> v = a;
    v.insert(v.end(), b.begin(), b.end());
    return v;
}

// The solar measurement with both channels' interferograms under DD, two flat
// scans each: a file that loads and has no problem.
file ifg_measurement(const std::vector<float>& first, const std::vector<float>& second) {
    // NPT is taken from the vector given, so block and parameters agree at first; a case that
    // wants them to disagree changes or drops an item afterwards. The second channel's values are
    // appended last, and the past_end case relies on that to work out where they start.
    file f = fixture::solar_measurement();
    // Under DD a block's values are split into two halves of equal length, so 2200 values give two
    // scans of 1100.
    fixture::set_item(*fixture::find_block(f, 48), enumeration("AQM", "DD"));
    f.blocks.push_back(params(
        2071, {int32("NPT", static_cast<int32_t>(first.size())), real64("CSF", 1.0), end()}));
    f.blocks.push_back(data(2055, first));
    f.blocks.push_back(params(
        34839, {int32("NPT", static_cast<int32_t>(second.size())), real64("CSF", 1.0), end()}));
    f.blocks.push_back(data(34823, second));
    return f;
}

// The starting point for most structure cases: each spoils a single thing in it, so that what is
// reported can only come from that change.
file usable_file() {
    const std::vector<float> both = two_scans(flat_scan(), flat_scan());
    return ifg_measurement(both, both);
}

// Gives the shortest text that reads back as the same double, for numbers that the messages carry.
// to_chars writes no terminating zero, so the string is built up to r.ptr.
std::string shortest(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// `block` and `scan` are JSON text put in without quotes, which lets "null" stand for a problem
// that belongs to no block or no scan.
struct problem {
    std::string code, block, scan, text;
};

// The strings go in as they are, with no escaping, so an expected text must hold no quote or
// backslash.
std::string problems_json(const std::vector<problem>& ps) {
    std::string s;
    for (const problem& p : ps) {
        if (!s.empty()) s += ",";
        s += R"({"code":")" + p.code + R"(","block":)" + p.block + R"(,"scan":)" + p.scan +
             R"(,"text":")" + p.text + R"("})";
    }
    return s;
}

// The member carries the thresholds even when nothing is set. The words null and false each occur
// once here, and value_problems relies on that when it replaces them.
const std::string default_thresholds =
    R"("thresholds":{"min_points":1055,"dc_min":0.05,"dc_var":0.1,"limits":null,"expect_dc":false})";

// The scans of both channels under DD, each usable or not as `usable` says.
std::string scans_json(const std::vector<bool>& usable) {
    // The position in `usable` selects the scan: the first channel's two, then the second's. At
    // most four flags may be passed, since there are four names.
    const char* names[] = {R"({"block":2055,"scan":0)", R"({"block":2055,"scan":1)",
                           R"({"block":34823,"scan":0)", R"({"block":34823,"scan":1)"};
    std::string s;
    for (size_t i = 0; i < usable.size(); ++i) {
        if (i > 0) s += ",";
        s += std::string(names[i]) + (usable[i] ? R"(,"usable":true})" : R"(,"usable":false})");
    }
    return s;
}

const std::vector<bool> all_usable = {true, true, true, true};
const std::vector<bool> none_usable = {false, false, false, false};

// `usable` is the verdict on the file and is given apart from the flags inside `scans`, because a
// file can stay usable while one of its scans is not.
std::string member_json(bool values, const std::string& thresholds, const std::vector<problem>& ps,
                        const std::string& scans, bool usable) {
    return std::string(R"(,"check":{"values":)") + (values ? "true," : "false,") + thresholds +
           R"(,"problems":[)" + problems_json(ps) + R"(],"scans":[)" + scans + R"(],"usable":)" +
           (usable ? "true}" : "false}");
}

// `plain` with `member` put in before "result".
std::string with_member(const std::string& plain, const std::string& member) {
    // If there is no result member, the text returned quotes the whole line, so the comparison
    // that follows fails and shows what was printed.
    const size_t at = plain.find(R"(,"result":)");
    if (at == std::string::npos) return "no result in " + plain;
    return plain.substr(0, at) + member + plain.substr(at);
}

// Runs -J with and without `options` on `f`: the line with them must be the
// line without, the member put in, with the same standard error and status.
void expect_member(const file& f, const std::vector<std::string>& options,
                   const std::string& member) {
    // The expected line is made from a second run without the options, so nothing here depends on
    // the rest of the JSON. Comparing the status too pins that --check leaves the exit status
    // alone, even for a file judged unusable.
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("a.0"), f));
    const auto plain = qtest::run_quorix({"-SKPK", "-J", "a.0"}, dir.path);
    std::vector<std::string> args = {"-SKPK", "-J"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("a.0");
    const auto r = qtest::run_quorix(args, dir.path);
    EXPECT_EQ(r.out, with_member(plain.out, member));
    EXPECT_EQ(r.err, plain.err);
    EXPECT_EQ(r.status, plain.status);
}

// ---- The structure -----------------------------------------------------------------

TEST(check, structure_problems) {
    struct structure_case {
        const char* what;
        file f;
        std::vector<problem> problems;
        std::string scans; // the scans listed
    };
    // A problem of the structure makes the whole file unusable, so scans are listed as unusable
    // even in a channel that has nothing wrong itself.
    const std::string unusable_scans = scans_json(none_usable);
    std::vector<structure_case> cases;
    {
        // The message gives the block type in hexadecimal: 64 is 40 there.
        file f = usable_file();
        fixture::drop_block(f, 64);
        cases.push_back({"not_loaded: no FT block",
                         f,
                         {{"not_loaded", "null", "null",
                           "the file does not load (result 4): *Could not find blocktype 40"}},
                         unusable_scans});
    }
    {
        // The size is taken before truncate is set, so it is that of the whole file. The last
        // block holds 2200 values of 4 bytes, 8800 in all, and so starts at size - 8800; the file
        // ends 100 bytes before the block does.
        file f = usable_file();
        const size_t size = build(f).size();
        f.truncate = size - 100; // inside the last block, the second channel's values
        const int64_t offset = static_cast<int64_t>(size) - 4 * 2 * scan_n;
        cases.push_back({"past_end: a file cut short",
                         f,
                         {{"past_end", "34823", "null",
                           "entry 12 (type 34823) ends past the end of the file: " +
                               std::to_string(offset) + " + " + std::to_string(4 * 2 * scan_n) +
                               " bytes > " + std::to_string(size - 100)}},
                         unusable_scans});
    }
    {
        // With the data blocks of both channels gone there is nothing to split, so the list of
        // scans is empty rather than full of unusable ones.
        file f = usable_file();
        for (int32_t type : {2055, 2071, 34823, 34839})
            fixture::drop_block(f, type);
        cases.push_back(
            {"no_interferogram: none",
             f,
             {{"no_interferogram", "null", "null", "no interferogram data block (2055 or 34823)"}},
             ""});
    }
    {
        // A block that is there but has length 0 is told apart from a missing one: the problem
        // names block 2055 instead of null.
        file f = ifg_measurement({}, {});
        fixture::drop_block(f, 34823);
        fixture::drop_block(f, 34839);
        cases.push_back(
            {"no_interferogram: one of length 0",
             f,
             {{"no_interferogram", "2055", "null", "the interferogram block 2055 has length 0"}},
             ""});
    }
    {
        // NPT goes down by 2, not by 1, so that 2198 stays even and odd_scans is not reported as
        // well. Block 2055 loses its parameters and with them its point count, so its scans are
        // not listed, while those of 34823 still are.
        file f = usable_file();
        fixture::set_item(*fixture::find_block(f, 34839), int32("NPT", 2 * scan_n - 2));
        fixture::drop_block(f, 2071);
        cases.push_back(
            {"point_count: NPT short of the block, and no parameters",
             f,
             {{"point_count", "2055", "null",
               "the interferogram block 2055 has no parameter block 2071 to give its "
               "NPT"},
              {"point_count", "34823", "null", "the block holds 2200 values, its NPT is 2198"}},
             R"({"block":34823,"scan":0,"usable":false},)"
             R"({"block":34823,"scan":1,"usable":false})"});
    }
    {
        // Here the parameter block exists and only its NPT is missing, which has a message of its
        // own. The scans of 2055 are again left out of the list.
        file f = usable_file();
        fixture::drop_item(*fixture::find_block(f, 2071), "NPT");
        cases.push_back(
            {"point_count: no NPT",
             f,
             {{"point_count", "2055", "null", "the parameter block 2071 holds no INT32 NPT"}},
             R"({"block":34823,"scan":0,"usable":false},)"
             R"({"block":34823,"scan":1,"usable":false})"});
    }
    {
        // Two values fewer keep the count even, and 1099 points a scan are still above the minimum
        // of 1055, so the difference between the channels is the only problem.
        const std::vector<float> both = two_scans(flat_scan(), flat_scan());
        const std::vector<float> shorter(both.begin(), both.end() - 2);
        cases.push_back({"channels_differ",
                         ifg_measurement(both, shorter),
                         {{"channels_differ", "null", "null",
                           "the interferograms of the two channels differ in length: 2200 and "
                           "2198 values"}},
                         unusable_scans});
    }
    {
        // This NSS sits in block 48 and is judged by itself: the blocks still hold two full scans,
        // yet the odd 3 is reported.
        file f = usable_file();
        fixture::set_item(*fixture::find_block(f, 48), int32("NSS", 3));
        cases.push_back({"odd_scans: NSS odd",
                         f,
                         {{"odd_scans", "48", "null", "NSS is 3, an odd number of scans"}},
                         unusable_scans});
    }
    {
        // Both channels get the same 2201 values, so they do not differ in length. An odd count
        // cannot be halved, which is why no scan is listed.
        const std::vector<float> odd(2 * scan_n + 1, 1.0f);
        cases.push_back({"odd_scans: an odd NPT under DD",
                         ifg_measurement(odd, odd),
                         {{"odd_scans", "2055", "null",
                           "NPT is 2201, odd under AQM DD: the forward and backward scans differ"},
                          {"odd_scans", "34823", "null",
                           "NPT is 2201, odd under AQM DD: the forward and backward scans differ"}},
                         ""});
    }
    {
        // One point below the limit: 2108 values make two scans of 1054 where 1055 are needed.
        const std::vector<float> few(2 * 1054, 1.0f);
        cases.push_back(
            {"too_few_points: 1054 a scan",
             ifg_measurement(few, few),
             {{"too_few_points", "2055", "null", "1054 points a scan, fewer than 1055"},
              {"too_few_points", "34823", "null", "1054 points a scan, fewer than 1055"}},
             unusable_scans});
    }
    {
        // Each item holds the 2 x length bytes its length says; the reader takes
        // an INT32 or a REAL64 from the start of them.
        file f = usable_file();
        // Each insert goes to the front, so SHR, put in last, is reported before LNI. Lengths
        // count units of 2 bytes: an INT32 of 4 bytes needs 2 and a REAL64 of 8 bytes needs 4, so
        // 3 and 2 are wrong here.
        block& in = *fixture::find_block(f, 32);
        in.items.insert(in.items.begin(), raw("LNI", item_int32, 3, {1, 0, 0, 0, 0, 0}));
        in.items.insert(in.items.begin(), raw("SHR", item_real64, 2, bytes(4, 0)));
        block& ph = *fixture::find_block(f, 3095);
        ph.items.insert(ph.items.begin(), raw("ODD", 7, 0));
        cases.push_back({"item_kind",
                         f,
                         {{"item_kind", "32", "null", "item SHR of type 1 has length 2, not 4"},
                          {"item_kind", "32", "null", "item LNI of type 0 has length 3, not 2"},
                          {"item_kind", "3095", "null", "item ODD has type 7, none of 0 to 4"}},
                         unusable_scans});
    }
    // Judging the structure alone keeps the problems of the values out of these cases, and none of
    // the files may come out as usable.
    for (const structure_case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_member(c.f, {"--check=structure"},
                      member_json(false, default_thresholds, c.problems, c.scans, false));
    }
}

// A file with no problem: every scan usable, by the structure and by the values,
// with --stats too (the member after the statistics).
TEST(check, usable_file) {
    // The two expected members differ only in the "values" flag, which tells a reader whether the
    // values were looked at.
    const std::string structure =
        member_json(false, default_thresholds, {}, scans_json(all_usable), true);
    const std::string values =
        member_json(true, default_thresholds, {}, scans_json(all_usable), true);
    expect_member(usable_file(), {"--check=structure"}, structure);
    expect_member(usable_file(), {"--check"}, values);

    // The line to compare with must come from a run with --stats as well, since the member is put
    // in after the statistics.
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("a.0"), usable_file()));
    const auto stats = qtest::run_quorix({"-SKPK", "-J", "--stats", "a.0"}, dir.path);
    const auto both = qtest::run_quorix({"-SKPK", "-J", "--check", "--stats", "a.0"}, dir.path);
    EXPECT_EQ(both.out, with_member(stats.out, values));
    EXPECT_EQ(both.status, 0);
}

// ---- The values ----------------------------------------------------------------------

// The smoothed statistics of a scan as stored, from the pure function.
ifg_smooth_stats smoothed(const std::vector<float>& y) {
    // The expected messages take their numbers from this function and not from constants, so they
    // follow the smoothing if it changes. The scan is widened to double first because the function
    // takes doubles.
    const std::vector<double> v(y.begin(), y.end());
    ifg_smooth_stats st;
    ifg_smooth_stats_of(v.data(), static_cast<int32_t>(v.size()), &st);
    return st;
}

// Each case spoils only the second scan of the second channel. The other three scans are flat, so
// one problem with block 34823 and scan 1 is expected.
TEST(check, value_problems) {
    const std::vector<float> flat = flat_scan();
    const std::vector<float> dim = flat_scan(0.01f);
    std::vector<float> step(scan_n, 1.0f);
    for (int i = scan_n / 2; i < scan_n; ++i)
        step[static_cast<size_t>(i)] = 2.0f;
    // A level of 1 and a burst of range 12 about it: the mean is below 0.2 of the range.
    std::vector<float> ac(scan_n, 1.0f);
    // The two points lie 6 above and 6 below the level, so the mean stays 1 while the range is 7 -
    // (-5) = 12. A fifth of the range is 2.4, and 1 is below it.
    ac[550] = 7.0f;
    ac[551] = -5.0f;
    std::vector<float> nan = flat;
    nan[7] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> high = flat;
    // Only the upper limit is broken: the values run from 0.75, set by flat_scan, to 1.75, and the
    // limits are 0.5 to 1.5.
    high[900] = 1.75f;
    struct value_case {
        const char* what;
        std::vector<float> scan; // the second channel's second scan
        std::vector<std::string> options;
        problem want;
        // A value that is not finite makes the whole file unusable and with it every scan; the
        // other problems here cost only the scan that has them.
        bool file_usable;
    };
    const value_case cases[] = {
        {"not_finite",
         nan,
         {},
         {"not_finite", "34823", "1", "a value is not a finite number"},
         false},
        {"dc_low",
         dim,
         {},
         {"dc_low", "34823", "1",
          "the smoothed mean " + shortest(smoothed(dim).mean) + " is below 0.05 in magnitude"},
         true},
        {"dc_variation",
         step,
         {},
         {"dc_variation", "34823", "1",
          "the smoothed variation " + shortest(smoothed(step).variation) + " is above 0.1"},
         true},
        {"outside_limits",
         high,
         {"--limits=0.5,1.5"},
         {"outside_limits", "34823", "1", "the values run from 0.75 to 1.75, outside 0.5 to 1.5"},
         true},
        {"ac_scan",
         ac,
         {"--expect-dc"},
         {"ac_scan", "34823", "1",
          "the scan is AC: the mean of its inner points is below 0.2 of their range"},
         true},
    };
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> both = two_scans(flat, flat);
        const file f = ifg_measurement(both, two_scans(flat, c.scan));
        std::string thresholds = default_thresholds;
        // The member repeats the thresholds in force, so the expected text has to change along
        // with the option.
        if (c.options.size() == 1 && c.options[0] == "--expect-dc")
            thresholds.replace(thresholds.find("false"), 5, "true");
        if (c.options.size() == 1 && c.options[0] == "--limits=0.5,1.5")
            thresholds.replace(thresholds.find("null"), 4, "[0.5,1.5]");
        std::vector<std::string> options = {"--check"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const std::vector<bool> usable =
            c.file_usable ? std::vector<bool>{true, true, true, false} : none_usable;
        expect_member(f, options,
                      member_json(true, thresholds, {c.want}, scans_json(usable), c.file_usable));
    }
    // Without --expect-dc an AC scan is no problem; --check=structure judges no value.
    const file ac_file = ifg_measurement(two_scans(flat, flat), two_scans(flat, ac));
    expect_member(ac_file, {"--check"},
                  member_json(true, default_thresholds, {}, scans_json(all_usable), true));
    // The NaN goes unnoticed when only the structure is judged, so every scan counts as usable.
    const file nan_file = ifg_measurement(two_scans(flat, flat), two_scans(flat, nan));
    expect_member(nan_file, {"--check=structure"},
                  member_json(false, default_thresholds, {}, scans_json(all_usable), true));
}

// Every threshold from its option, carried in the member and applied.
TEST(check, thresholds_from_options) {
    // The flat scan breaks the tightened limits by design: a mean near 1 is below 2, and a
    // variation above 0 is too large. The range limits and --expect-dc raise nothing, because 0.75
    // to 1.25 lies within -1 to 1000 and the mean of 1 is above 0.2 x 0.5 = 0.1. The limit typed
    // as 1e3 comes back as 1000.
    const ifg_smooth_stats st = smoothed(flat_scan());
    const std::string thresholds =
        R"("thresholds":{"min_points":1101,"dc_min":2,"dc_var":0,"limits":[-1,1000],"expect_dc":true})";
    std::vector<problem> ps = {
        {"too_few_points", "2055", "null", "1100 points a scan, fewer than 1101"},
        {"too_few_points", "34823", "null", "1100 points a scan, fewer than 1101"}};
    for (const char* block : {"2055", "34823"})
        for (const char* scan : {"0", "1"}) {
            // The problems of the values follow those of the structure, by block, then by scan,
            // with dc_low before dc_variation. A scan that breaks both thresholds is reported
            // twice.
            ps.push_back({"dc_low", block, scan,
                          "the smoothed mean " + shortest(st.mean) + " is below 2 in magnitude"});
            ps.push_back({"dc_variation", block, scan,
                          "the smoothed variation " + shortest(st.variation) + " is above 0"});
        }
    expect_member(usable_file(),
                  {"--check", "--min-points=1101", "--dc-min=2", "--dc-var=0", "--limits=-1,1e3",
                   "--expect-dc"},
                  member_json(true, thresholds, ps, scans_json(none_usable), false));
    // A lower minimum lets shorter scans pass.
    const std::vector<float> few(2 * 600, 1.0f);
    // 600 points a scan against a minimum of 600: a scan of exactly the minimum length passes.
    expect_member(ifg_measurement(few, few), {"--check=structure", "--min-points=600"},
                  member_json(false,
                              R"("thresholds":{"min_points":600,"dc_min":0.05,"dc_var":0.1,)"
                              R"("limits":null,"expect_dc":false})",
                              {}, scans_json(all_usable), true));
}

// Several problems of both kinds in one file, in the order of the checks.
TEST(check, several_problems) {
    const std::vector<float> flat = flat_scan();
    const std::vector<float> dim = flat_scan(0.01f);
    std::vector<float> nan = flat;
    // Infinity counts as not finite just as NaN does, and the very first point of a scan is judged
    // too.
    nan[0] = std::numeric_limits<float>::infinity();
    file f = ifg_measurement(two_scans(flat, dim), two_scans(nan, flat));
    fixture::set_item(*fixture::find_block(f, 48), int32("NSS", 5));
    // The type -2 tries the range from below, where structure_problems tries it from above with 7.
    fixture::find_block(f, 32)->items.insert(fixture::find_block(f, 32)->items.begin(),
                                             raw("ODD", -2, 0));
    const std::vector<problem> ps = {
        {"odd_scans", "48", "null", "NSS is 5, an odd number of scans"},
        {"item_kind", "32", "null", "item ODD has type -2, none of 0 to 4"},
        {"dc_low", "2055", "1",
         "the smoothed mean " + shortest(smoothed(dim).mean) + " is below 0.05 in magnitude"},
        {"not_finite", "34823", "0", "a value is not a finite number"}};
    // The problems of the structure do not stop the checks of the values. Scan 0 of block 2055 has
    // no problem of its own but is unusable, since the file as a whole is.
    expect_member(f, {"--check"},
                  member_json(true, default_thresholds, ps, scans_json(none_usable), false));
}

// A file that cannot be opened: not_loaded with the system's reason; the
// result and the line on standard error stay those of -J.
TEST(check, file_that_does_not_open) {
    // The file is never created. The member still says that values were asked for, but it lists no
    // scans because nothing could be read.
    qtest::temp_dir dir;
    const auto plain = qtest::run_quorix({"-SKPK", "-J", "missing.0"}, dir.path);
    const auto r = qtest::run_quorix({"-SKPK", "-J", "--check", "missing.0"}, dir.path);
    const std::string member = member_json(
        true, default_thresholds,
        {{"not_loaded", "null", "null",
          "the file does not load (result 1): Cannot open missing.0 opus file: No such file or "
          "directory"}},
        "", false);
    EXPECT_EQ(r.out, with_member(plain.out, member));
    EXPECT_EQ(r.err, plain.err);
    EXPECT_EQ(r.status, plain.status);
}

// ---- The command line -------------------------------------------------------------

TEST(check, command_line_refusals) {
    struct refusal {
        std::vector<std::string> args;
        std::string err;
    };
    // An option that depends on another is refused when that one is absent, and one line is
    // printed even where two options lack --check. The limits must be two finite numbers in rising
    // order, so 1, then 2,1 and 0,inf are refused.
    const refusal cases[] = {
        {{"-C", "--check", "a.0"}, "quorix: --check needs -J\n"},
        {{"-L", "--check=structure", "a.0"}, "quorix: --check needs -J\n"},
        {{"-J", "--dc-min=0.1", "a.0"}, "quorix: --dc-min needs --check\n"},
        {{"-J", "--expect-dc", "--min-points=9", "a.0"}, "quorix: --expect-dc needs --check\n"},
        {{"-J", "--check=values", "a.0"}, "quorix: bad value for --check: values\n"},
        {{"-J", "--check=", "a.0"}, "quorix: bad value for --check: \n"},
        {{"-J", "--check", "--min-points=-1", "a.0"}, "quorix: bad value for --min-points: -1\n"},
        {{"-J", "--check", "--min-points=1.5", "a.0"}, "quorix: bad value for --min-points: 1.5\n"},
        {{"-J", "--check", "--dc-min=-0.1", "a.0"}, "quorix: bad value for --dc-min: -0.1\n"},
        {{"-J", "--check", "--dc-var=x", "a.0"}, "quorix: bad value for --dc-var: x\n"},
        {{"-J", "--check", "--limits=1", "a.0"}, "quorix: bad value for --limits: 1\n"},
        {{"-J", "--check", "--limits=2,1", "a.0"}, "quorix: bad value for --limits: 2,1\n"},
        {{"-J", "--check", "--limits=0,inf", "a.0"}, "quorix: bad value for --limits: 0,inf\n"},
        {{"-J", "--check", "--expect-dc=1", "a.0"}, "quorix: bad value for --expect-dc: 1\n"},
    };
    qtest::temp_dir dir;
    for (const refusal& c : cases) {
        // The second argument labels the case, so each case needs at least two arguments.
        SCOPED_TRACE(c.args[1]);
        // No a.0 exists in this folder, yet the message is about the options: the command line is
        // judged before a file is opened. Nothing may reach standard output, and the status is 2.
        const auto r = qtest::run_quorix(c.args, dir.path);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 2);
    }
}

// ---- Real files -----------------------------------------------------------------------

std::string check_member_of(const std::string& line) {
    // The slice runs up to "result", the member that follows the check. If either is missing the
    // result is empty, which ends_usable takes as not usable.
    const size_t at = line.find(R"(,"check":)");
    const size_t end = line.find(R"(,"result":)");
    if (at == std::string::npos || end == std::string::npos) return "";
    return line.substr(at, end - at);
}

// The bracket that closes the list of scans is part of the text looked for. Without it the flag of
// a single scan, which ends in the same words, could pass for that of the file.
bool ends_usable(const std::string& member) {
    const std::string tail = R"(],"usable":true})";
    return member.size() >= tail.size() &&
           member.compare(member.size() - tail.size(), tail.size(), tail) == 0;
}

// The little-endian directory of an OPUS file: the first entry of `type`.
bool find_entry(const std::string& bytes, int32_t type, int32_t* length, int32_t* offset) {
    // The header holds the directory's offset at byte 12 and its number of entries at byte 20. An
    // entry has 12 bytes: type, length in units of 4 bytes, and offset in bytes. The numbers are
    // copied as they stand, so the host must be little-endian too.
    int32_t dir = 0, count = 0;
    std::memcpy(&dir, bytes.data() + 12, 4);
    std::memcpy(&count, bytes.data() + 20, 4);
    // Entry 0 is passed over. `length` and `offset` are filled in before the type is compared, so
    // they mean something only when the result is true; otherwise they may hold those of another
    // entry.
    for (int32_t i = 1; i < count; ++i) {
        const size_t at = static_cast<size_t>(dir) + 12 * static_cast<size_t>(i);
        if (at + 12 > bytes.size()) return false;
        int32_t t;
        std::memcpy(&t, bytes.data() + at, 4);
        std::memcpy(length, bytes.data() + at + 4, 4);
        std::memcpy(offset, bytes.data() + at + 8, 4);
        // The two highest bits of the type are masked off before the comparison, so an entry is
        // found whether or not they are set.
        if ((t & 0x3FFFFFFF) == type) return true;
    }
    return false;
}

TEST(check, real_em27_files) {
    const std::string samples = qtest::samples_dir();
    if (samples.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    const std::string folder = samples + "/tum-esm-utils";
    const std::vector<std::string> names = qtest::list_dir(folder);
    if (names.empty()) GTEST_SKIP() << "no " << folder;
    qtest::temp_dir dir;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto r =
            qtest::run_quorix({"-SKPK", "-J", "--check=structure", folder + "/" + name}, dir.path);
        // One file of the folder is expected to be unusable and each other one usable. A file
        // added to the folder is therefore held to be usable unless it is named here.
        EXPECT_EQ(ends_usable(check_member_of(r.out)), name != "md20220409s0e00a.0200") << r.out;
    }

    // Skipping at this point leaves out only the spoilt copies; the expectations of the loop above
    // have been checked by then.
    const std::string source = folder + "/so20170608.ifg.000";
    if (!qtest::file_exists(source)) GTEST_SKIP() << "no " << source;
    const std::string whole = qtest::read_file(source);
    int32_t length = 0, offset = 0;
    ASSERT_TRUE(find_entry(whole, 2055, &length, &offset));
    struct copy_case {
        const char* what;
        std::string bytes;
        std::string code;
    };
    std::vector<copy_case> copies;
    copies.push_back({"cut to 900,000 bytes", whole.substr(0, 900000), R"({"code":"past_end")"});
    {
        int32_t aq_length = 0, aq_offset = 0;
        ASSERT_TRUE(find_entry(whole, 48, &aq_length, &aq_offset));
        // The length 4 is given so that the zero after NSS belongs to the text searched for. The
        // search starts at block 48 but could run on past it, so the next line requires the hit to
        // lie inside the block; a failed search gives npos and is refused there too.
        const size_t at = whole.find(std::string("NSS\0", 4), static_cast<size_t>(aq_offset));
        ASSERT_LT(at, static_cast<size_t>(aq_offset) + 4 * static_cast<size_t>(aq_length));
        std::string odd = whole;
        int32_t nss = 0;
        std::memcpy(&nss, odd.data() + at + 8, 4);
        // Setting the lowest bit makes an even count odd by adding one, for example 10 becomes 11.
        // The value lies 8 bytes after the start of the item's name.
        nss |= 1;
        std::memcpy(odd.data() + at + 8, &nss, 4);
        copies.push_back({"NSS made odd", odd, R"({"code":"odd_scans","block":48)"});
    }
    {
        std::string nan = whole;
        const float v = std::numeric_limits<float>::quiet_NaN();
        // Value 1000 of the block, 4000 bytes after its start, is overwritten. It is expected in
        // scan 0, so the scans of this file must be longer than 1000 points.
        std::memcpy(nan.data() + offset + 4 * 1000, &v, 4);
        copies.push_back({"one value NaN", nan, R"({"code":"not_finite","block":2055,"scan":0)"});
    }
    for (const copy_case& c : copies) {
        SCOPED_TRACE(c.what);
        qtest::write_text(dir.file("copy.0"), c.bytes);
        const auto r = qtest::run_quorix({"-SKPK", "-J", "--check", "copy.0"}, dir.path);
        const std::string member = check_member_of(r.out);
        // Only the beginning of a problem is looked for, as the rest of its text depends on the
        // file, and other problems may stand beside it.
        EXPECT_NE(member.find(c.code), std::string::npos) << member;
        EXPECT_FALSE(ends_usable(member)) << member;
    }
}

} // namespace
