// mkopus_test.cpp: the example file that mkopus writes for newcomers: every kind it
// holds loads and exports, the MNY and MXY of each kind are those of its values,
// and the file written in the other byte order, read with -s, gives the same
// bytes as the file of this machine's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "run_quorix.h"

#ifndef MKOPUS_BIN
#define MKOPUS_BIN "mkopus"
#endif

namespace {

// Runs mkopus with `args` in `dir`; its exit status.
int run_mkopus(const std::string& dir, const std::string& args) {
    const std::string cmd = "cd '" + dir + "' && '" MKOPUS_BIN "' " + args + " >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    return rc == -1 ? -1 : WEXITSTATUS(rc);
}

// The values of a stream-form bnr file: the count at byte 104, the floats from 108.
std::vector<float> bnr_values(const std::string& bnr) {
    std::vector<float> v;
    if (bnr.size() < 108) return v;
    int32_t count = 0;
    std::memcpy(&count, bnr.data() + 104, 4);
    if (count < 0 || bnr.size() != 108 + 4 * static_cast<size_t>(count)) return v;
    v.resize(static_cast<size_t>(count));
    std::memcpy(v.data(), bnr.data() + 108, 4 * v.size());
    return v;
}

// The line of the short listing that follows the line beginning with `after`.
std::string line_after(const std::string& listing, const std::string& after) {
    const size_t at = listing.find(after);
    if (at == std::string::npos) return "";
    const size_t start = listing.find('\n', at);
    if (start == std::string::npos) return "";
    const size_t end = listing.find('\n', start + 1);
    return listing.substr(start + 1, end == std::string::npos ? end : end - start);
}

TEST(mkopus_example, loads_every_kind_without_a_missing_block) {
    qtest::temp_dir dir;
    ASSERT_EQ(run_mkopus(dir.path, "example example.0"), 0);
    const auto r = qtest::run_quorix({"-SKPK", "-C", "example.0"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("  Interferogram Param Block Read OK.\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  Phase Param Block Read OK.\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("NOT OK"), std::string::npos) << r.err;
}

// Each kind's MNY and MXY as the short listing prints them for the chosen
// spectrum, against the smallest and largest of the values its export writes.
TEST(mkopus_example, range_of_each_kind_matches_its_values) {
    struct kind_case {
        const char* name;
        size_t points;
    };
    constexpr kind_case kinds[] = {{"SNGC", 64}, {"IFGM", 256}, {"PHAS", 512}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        qtest::temp_dir dir;
        ASSERT_EQ(run_mkopus(dir.path, "example example.0"), 0);
        const std::string kind = k.name;
        const auto exported = qtest::run_quorix({"-R" + kind, "example.0"}, dir.path);
        ASSERT_EQ(exported.status, 0) << exported.err;
        const std::vector<float> v = bnr_values(qtest::read_file(dir.file(kind + ".bnr")));
        ASSERT_EQ(v.size(), k.points);
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());

        char want[128];
        std::snprintf(want, sizeof want, "     MNY, MXY, CSF          :  %16.4lf %16.6lf %16.1lf\n",
                      static_cast<double>(*lo), static_cast<double>(*hi), 1.0);
        EXPECT_EQ(line_after(exported.err, "     FXV, LXV, NPT"), want);
    }
}

// The same measurement in both byte orders: with -s the other order's file gives
// every byte the file of this machine's order gives without it; without -s it
// does not load.
TEST(mkopus_example, other_byte_order_reads_back_with_swap) {
    qtest::temp_dir native, other;
    ASSERT_EQ(run_mkopus(native.path, "example example.0"), 0);
    ASSERT_EQ(run_mkopus(other.path, "-s example example.0"), 0);
    const std::string a = qtest::read_file(native.file("example.0"));
    const std::string b = qtest::read_file(other.file("example.0"));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), 4u);
    EXPECT_NE(a, b);
    // The magic 0xFEFE0A0A in either order.
    uint32_t magic_a = 0, magic_b = 0;
    std::memcpy(&magic_a, a.data(), 4);
    std::memcpy(&magic_b, b.data(), 4);
    EXPECT_EQ(magic_a, 0xFEFE0A0Au);
    EXPECT_EQ(magic_b, 0x0A0AFEFEu);

    const auto want = qtest::run_quorix({"-SKPK", "-RSNGC", "example.0"}, native.path);
    const auto got = qtest::run_quorix({"-s", "-SKPK", "-RSNGC", "example.0"}, other.path);
    ASSERT_EQ(want.status, 0) << want.err;
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(got.err, want.err);
    EXPECT_EQ(qtest::read_file(other.file("SNGC.bnr")), qtest::read_file(native.file("SNGC.bnr")));
    EXPECT_EQ(qtest::read_file(other.file("quorix.out")),
              qtest::read_file(native.file("quorix.out")));

    const auto unswapped = qtest::run_quorix({"-SKPK", "-C", "example.0"}, other.path);
    EXPECT_NE(unswapped.status, 0);
}

TEST(mkopus_usage, unknown_command_is_refused) {
    qtest::temp_dir dir;
    EXPECT_EQ(run_mkopus(dir.path, "sample x.0"), 2);
    EXPECT_EQ(run_mkopus(dir.path, "-s"), 2);
    EXPECT_FALSE(qtest::file_exists(dir.file("x.0")));
}

} // namespace
