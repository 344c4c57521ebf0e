// Interferogram statistics: the smoothing against its definition (400 passes
// done one by one), the centre and DC level on made scans whose answers are
// known, and the member of -J --stats on writer-built files, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "opus_writer.h"
#include "output/output.h"
#include "run_quorix.h"

namespace {

using namespace opusw;
constexpr double pi = std::numbers::pi;

// The definition: 400 passes of 1/4, 1/2, 1/4, each end the mean of its two
// outermost values, every pass from the values of the pass before.
std::vector<double> smoothed_by_passes(std::vector<double> y) {
    const size_t n = y.size();
    if (n < 2) return y;
    std::vector<double> next(n);
    for (int pass = 0; pass < 400; ++pass) {
        next[0] = 0.5 * (y[0] + y[1]);
        next[n - 1] = 0.5 * (y[n - 2] + y[n - 1]);
        for (size_t i = 1; i + 1 < n; ++i)
            next[i] = 0.25 * y[i - 1] + 0.5 * y[i] + 0.25 * y[i + 1];
        y.swap(next);
    }
    return y;
}

ifg_smooth_stats stats_by_passes(const std::vector<double>& y) {
    const std::vector<double> s = smoothed_by_passes(y);
    ifg_smooth_stats st{0.0, s[0], s[0], 0.0};
    double sum = 0.0;
    for (double v : s) {
        sum += v;
        if (std::fabs(v) < std::fabs(st.smallest)) st.smallest = v;
        if (std::fabs(v) > std::fabs(st.largest)) st.largest = v;
    }
    st.mean = sum / static_cast<double>(s.size());
    st.variation = (std::fabs(st.largest) + 1e-5) / (std::fabs(st.smallest) + 1e-6) - 1.0;
    return st;
}

// A scan with a slope, three periods of a wave, a burst and a few spikes:
// something for every weight to act on, at both ends too.
std::vector<double> rough_scan(int n) {
    std::vector<double> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        y[static_cast<size_t>(i)] =
            0.3 + 0.2 * t + 0.05 * std::sin(6 * pi * t) +
            0.7 * std::exp(-std::pow((i - n / 3.0) / 9.0, 2)) * std::cos(0.6 * pi * i) +
            (i % 97 == 0 ? 2.0 : 0.0) - (i % 131 == 5 ? 1.5 : 0.0);
    }
    return y;
}

TEST(ifg_stats, smoothing_equals_400_passes) {
    // Lengths around the points the kept weights reach (152 at each side), below
    // and above the passes' own reach, and the smallest ones.
    for (int n : {1, 2, 3, 5, 17, 152, 304, 305, 306, 400, 801, 2000, 6000}) {
        SCOPED_TRACE(n);
        const std::vector<double> y = rough_scan(n);
        ifg_smooth_stats got;
        ifg_smooth_stats_of(y.data(), n, &got);
        const ifg_smooth_stats want = stats_by_passes(y);
        // The passes round 400 times, the sum of 305 terms once per term: both
        // stay within a few hundred ulps of values of order 1.
        EXPECT_NEAR(got.mean, want.mean, 1e-13);
        EXPECT_NEAR(got.smallest, want.smallest, 1e-13);
        EXPECT_NEAR(got.largest, want.largest, 1e-13);
        EXPECT_NEAR(got.variation, want.variation, 1e-12 * (1.0 + std::fabs(want.variation)));
    }
}

TEST(ifg_stats, smoothing_of_plain_scans) {
    struct plain_case {
        const char* what;
        std::vector<double> y;
        double mean, smallest, largest;
    };
    const plain_case cases[] = {
        {"zeros", std::vector<double>(1000, 0.0), 0.0, 0.0, 0.0},
        {"a constant", std::vector<double>(1000, 0.5), 0.5, 0.5, 0.5},
        {"a negative constant", std::vector<double>(3, -2.0), -2.0, -2.0, -2.0},
        {"one point", {-0.25}, -0.25, -0.25, -0.25},
        {"two points", {1.0, 3.0}, 2.0, 2.0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ifg_smooth_stats st;
        ifg_smooth_stats_of(c.y.data(), static_cast<int32_t>(c.y.size()), &st);
        // The weights add up to 1 within a few ulps.
        EXPECT_NEAR(st.mean, c.mean, 1e-15);
        EXPECT_NEAR(st.smallest, c.smallest, 1e-15);
        EXPECT_NEAR(st.largest, c.largest, 1e-15);
        const double want = (std::fabs(c.largest) + 1e-5) / (std::fabs(c.smallest) + 1e-6) - 1.0;
        EXPECT_NEAR(st.variation, want, 1e-12);
    }
}

// The made scans: n points, the burst's centre at i0 (1-based), on the DC level
// s = 1 + 0.05 sin(6 pi (i - 1) / n) (three whole periods), with an optional
// Gaussian dip at the centre; a pure AC burst has no DC level.
constexpr int made_n = 114256;
constexpr int made_i0 = 57129;

enum class made { burst, burst_with_dip, ac_burst };

std::vector<double> made_scan(made kind) {
    std::vector<double> y(made_n);
    for (int i = 1; i <= made_n; ++i) {
        const double s = 1.0 + 0.05 * std::sin(6 * pi * (i - 1) / made_n);
        const double envelope = std::exp(-std::pow((i - made_i0) / 20.0, 2));
        const double burst = 0.8 * envelope * std::cos(0.6 * pi * (i - made_i0));
        double v = s * (1.0 + burst);
        if (kind == made::burst_with_dip) v = s * (1.0 - 0.02 * envelope + burst);
        if (kind == made::ac_burst) v = burst;
        y[static_cast<size_t>(i - 1)] = v;
    }
    return y;
}

// EM27/SUN sampling: LWN 15798 cm-1, SSM 2 (so s = 2).
const double em27_f = ifg_cutoff_fraction(15798.0, 2, 1);

TEST(ifg_stats, cutoff_fraction) {
    EXPECT_DOUBLE_EQ(ifg_cutoff_fraction(15798.0, 2, 1), 2500.0 / 15798.0);
    EXPECT_DOUBLE_EQ(ifg_cutoff_fraction(15798.0, 1, 1), 2500.0 / 15798.0);
    EXPECT_DOUBLE_EQ(ifg_cutoff_fraction(15798.0, 1, 2), 2500.0 / 7899.0);
    EXPECT_DOUBLE_EQ(ifg_cutoff_fraction(15798.0, 4, 1), 2500.0 / (4 * 15798.0));
    struct sampling {
        double lwn;
        int32_t ssm, ssp;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const sampling& s :
         {sampling{0.0, 2, 1}, sampling{-15798.0, 2, 1}, sampling{NAN, 2, 1},
          sampling{15798.0, 0, 1}, sampling{15798.0, 1, 0}, sampling{inf, 1, 1}})
        EXPECT_TRUE(std::isnan(ifg_cutoff_fraction(s.lwn, s.ssm, s.ssp))) << s.lwn;
}

TEST(ifg_stats, centre_of_made_scans) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct centre_case {
        const char* what;
        std::vector<double> y;
        int kind;
        int32_t centre;
        double value, value_tol;
        double mean, dc_level, dip, dip_tol, fvar, fvar_tol;
    };
    const double fvar = 0.05 / std::sqrt(2.0); // 0.0353553: the wave's relative rms
    const centre_case cases[] = {
        // The burst is 0.8 of a DC level 1 there; the smoothing keeps a few 1e-7 of it.
        {"burst", made_scan(made::burst), ifg_dc, made_i0 - 1, 0.8, 1e-6, nan, 1.0, 0.0, 1e-6, fvar,
         1e-6},
        // The dip is smoothed a little (its width is the burst's).
        {"burst with a dip", made_scan(made::burst_with_dip), ifg_dc, made_i0 - 1, 0.8, 1e-3, nan,
         1.0, -0.02, 0.002, fvar, 1e-4},
        {"AC burst", made_scan(made::ac_burst), ifg_ac, made_i0 - 1, 0.8, 0.0, 0.0, nan, nan, 0.0,
         nan, 0.0},
        // No residual anywhere: the first point inside the margins, a DC level of 0
        // and the quotients by it undefined.
        {"zeros", std::vector<double>(made_n, 0.0), ifg_dc, 527, 0.0, 0.0, nan, 0.0, nan, 0.0, nan,
         0.0},
        // The residuals are rounding alone: any point may be the centre.
        {"a constant", std::vector<double>(made_n, 0.5), ifg_dc, -1, 0.0, 1e-12, nan, 0.5, 0.0,
         1e-12, 0.0, 1e-12},
        {"3 points", {1.0, 2.0, 3.0}, ifg_too_short, 0, nan, 0.0, nan, nan, nan, 0.0, nan, 0.0},
        {"1054 points", std::vector<double>(1054, 1.0), ifg_too_short, 0, nan, 0.0, nan, nan, nan,
         0.0, nan, 0.0},
    };
    auto near_or_nan = [](double got, double want, double tol) {
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(got)) << got;
        else
            EXPECT_NEAR(got, want, tol);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto n = static_cast<int32_t>(c.y.size());
        std::vector<double> smooth(c.y.size());
        ifg_centre_stats st;
        EXPECT_EQ(ifg_centre_of(c.y.data(), n, em27_f, smooth.data(), &st), c.kind);
        EXPECT_EQ(st.kind, c.kind);
        if (c.centre >= 0) {
            EXPECT_EQ(st.centre, c.centre);
        }
        if (c.kind == ifg_ac) {
            EXPECT_EQ(st.value, c.y[static_cast<size_t>(c.centre)]);
            EXPECT_NEAR(st.mean, 0.0, 1e-6); // the burst's mean over 113202 points
        } else {
            near_or_nan(st.value, c.value, c.value_tol);
            EXPECT_TRUE(std::isnan(st.mean));
        }
        near_or_nan(st.dc_level, c.dc_level, 1e-6);
        near_or_nan(st.dip, c.dip, c.dip_tol);
        near_or_nan(st.fractional_variation, c.fvar, c.fvar_tol);
    }
}

TEST(ifg_stats, centre_without_sampling) {
    // A DC scan needs the cut-off; an AC scan does not.
    const std::vector<double> dc = made_scan(made::burst);
    const std::vector<double> ac = made_scan(made::ac_burst);
    std::vector<double> smooth(made_n);
    ifg_centre_stats st;
    EXPECT_EQ(ifg_centre_of(dc.data(), made_n, NAN, smooth.data(), &st), ifg_no_sampling);
    // A cut-off that leaves the kernel no half-width: 9 / (0.015 + f) below 0.5,
    // with LWN, SSM and s all positive; an f too large for a double as well.
    EXPECT_EQ(ifg_centre_of(dc.data(), made_n, 20.0, smooth.data(), &st), ifg_coarse_sampling);
    EXPECT_EQ(
        ifg_centre_of(dc.data(), made_n, ifg_cutoff_fraction(1e-320, 1, 1), smooth.data(), &st),
        ifg_coarse_sampling);
    EXPECT_EQ(ifg_centre_of(dc.data(), made_n, ifg_cutoff_fraction(0.0, 1, 1), smooth.data(), &st),
              ifg_no_sampling);
    EXPECT_EQ(ifg_centre_of(ac.data(), made_n, NAN, smooth.data(), &st), ifg_ac);
    EXPECT_EQ(st.centre, made_i0 - 1);
    // A half-width of 600 (f near 0) needs 6001 points.
    const std::vector<double> short_dc(6000, 1.0);
    EXPECT_EQ(ifg_centre_of(short_dc.data(), 6000, 1e-9, smooth.data(), &st), ifg_too_short);
}

// ---- Against the plain arithmetic, point by point -------------------------------
// The statistics smooth many points at once on vectors and find the first of the
// largest values without a loop from one point to the next. Each point's sum must
// still take its terms in the order written here and round at every step, so that
// every value, one near zero too, is what these plain loops give.

// The 153 weights kept: u[k] = C(800, 400 + k) / C(800, 400), from u[k + 1] = u[k]
// (400 - k) / (401 + k), over the sum of all 801.
std::vector<double> plain_weights() {
    std::vector<double> w(153);
    double u = 1.0;
    double all = 1.0;
    w[0] = 1.0;
    for (int k = 0; k < 400; ++k) {
        u *= static_cast<double>(400 - k) / static_cast<double>(401 + k);
        if (k < 152) w[static_cast<size_t>(k + 1)] = u;
        all += 2.0 * u;
    }
    for (double& v : w)
        v /= all;
    return w;
}

// y[j] of the scan reflected about its first and its last point, as often as it takes.
double reflected(const std::vector<double>& y, long j) {
    const long last = static_cast<long>(y.size()) - 1;
    while (j < 0 || j > last)
        j = j < 0 ? -j : 2 * last - j;
    return y[static_cast<size_t>(j)];
}

ifg_smooth_stats plain_smooth_stats(const std::vector<double>& y) {
    static const std::vector<double> w = plain_weights();
    const long n = static_cast<long>(y.size());
    double sum = 0.0, smallest = 0.0, largest = 0.0;
    for (long i = 0; i < n; ++i) {
        double v = y[static_cast<size_t>(i)];
        if (n > 1) {
            v = w[0] * v;
            for (long k = 1; k <= 152; ++k)
                v += w[static_cast<size_t>(k)] * (reflected(y, i - k) + reflected(y, i + k));
        }
        sum += v;
        if (i == 0 || std::fabs(v) < std::fabs(smallest)) smallest = v;
        if (i == 0 || std::fabs(v) > std::fabs(largest)) largest = v;
    }
    return {sum / static_cast<double>(n), smallest, largest,
            (std::fabs(largest) + 1e-5) / (std::fabs(smallest) + 1e-6) - 1.0};
}

// What the centre decides, plainly: AC or not, with the first largest and smallest
// points inside the margins, and for a DC scan the smoothed scan before the blend
// (the kernel, then the lines beyond its reach), the first largest residual and the
// centre moved inside w of the ends.
struct plain_centre {
    int kind = ifg_too_short;
    int32_t centre = 0;
    double value = NAN, mean = NAN;
    int32_t w = 0;
    std::vector<double> smooth;
};

double sinc(double x) {
    return x == 0.0 ? 1.0 : std::sin(x) / x;
}

plain_centre plain_centre_of(const std::vector<double>& y, double f) {
    plain_centre r;
    const auto n = static_cast<int32_t>(y.size());
    const int32_t m = ifg_margin;
    if (n < 2 * m + 1) return r;
    double sum = 0.0;
    size_t hi = m, lo = m;
    for (size_t i = m; i < static_cast<size_t>(n - m); ++i) {
        sum += y[i];
        if (y[i] > y[hi]) hi = i;
        if (y[i] < y[lo]) lo = i;
    }
    const double mean = sum / (n - 2 * m);
    if (std::fabs(mean) < 0.2 * (y[hi] - y[lo])) {
        r.kind = ifg_ac;
        r.centre = static_cast<int32_t>(std::fabs(y[hi]) >= std::fabs(y[lo]) ? hi : lo);
        r.value = y[static_cast<size_t>(r.centre)];
        r.mean = mean;
        return r;
    }
    r.kind = ifg_no_sampling;
    if (!(f > 0.0) || !std::isfinite(f)) return r;
    const auto h = static_cast<int32_t>(std::min<long>(std::lround(9.0 / (0.015 + f)), n / 2));
    if (h < 1) return r;
    r.kind = ifg_too_short;
    r.w = 5 * h;
    if (n < 2 * r.w + 1) return r;
    std::vector<double> g(static_cast<size_t>(h) + 1);
    double all = 1.0;
    g[0] = 1.0;
    for (int32_t j = 1; j <= h; ++j) {
        const double x = (0.01 + f) * pi * j;
        const double taper = 1.0 - (j / (h + 0.5)) * (j / (h + 0.5));
        g[static_cast<size_t>(j)] = (sinc(x) + 0.5 * (sinc(x - pi) + sinc(x + pi))) * taper * taper;
        all += 2.0 * g[static_cast<size_t>(j)];
    }
    for (double& v : g)
        v /= all;
    std::vector<double>& s = r.smooth;
    s.assign(y.size(), 0.0);
    for (int32_t i = h; i < n - h; ++i) {
        double v = g[0] * y[static_cast<size_t>(i)];
        for (int32_t k = 1; k <= h; ++k)
            v += g[static_cast<size_t>(k)] *
                 (y[static_cast<size_t>(i - k)] + y[static_cast<size_t>(i + k)]);
        s[static_cast<size_t>(i)] = v;
    }
    const auto at = [&s](int32_t i) -> double& { return s[static_cast<size_t>(i)]; };
    const double left_step = at(h + 1) - at(h), right_step = at(n - h - 1) - at(n - h - 2);
    for (int32_t i = 0; i < h; ++i) {
        at(i) = at(h) + (i - h) * left_step;
        at(n - 1 - i) = at(n - h - 1) + (h - i) * right_step;
    }
    const int32_t first = std::max(h, m);
    int32_t centre = first;
    double largest = -1.0;
    for (int32_t i = first; i <= n - 1 - first; ++i) {
        const double residual = std::fabs(y[static_cast<size_t>(i)] - at(i));
        if (residual > largest) {
            largest = residual;
            centre = i;
        }
    }
    r.kind = ifg_dc;
    r.value = y[static_cast<size_t>(centre)] - at(centre);
    r.centre = std::clamp(centre, r.w, n - 1 - r.w);
    return r;
}

// Within 1e-12 of the plain value, relative to it: a zero exactly, of its sign;
// an infinity itself; NaN where it is NaN.
void expect_as_plain(double got, double want, const char* what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << ": " << got << ", not NaN";
        return;
    }
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << what << ": " << got << " against " << want;
    if (got == want) return;
    EXPECT_LE(std::fabs(got - want), 1e-12 * std::fabs(want))
        << what << ": " << got << " against " << want;
}

struct scan_case {
    std::string what;
    std::vector<double> y;
};

// Random scans of every kind of value and length, and the ones that break a
// careless fast path: values near zero and subnormal, huge ones whose sums
// overflow, signs that cancel, equal magnitudes (the first must win), signed
// zeros, NaN and infinities, and lengths at the reach of the weights (152 each
// side), at the pieces the smoothing works in (512) and at the margins (527).
std::vector<scan_case> adversarial_scans() {
    std::mt19937_64 rng(20270103);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto scan = [&](size_t n, auto value) {
        std::vector<double> y(n);
        for (size_t i = 0; i < n; ++i)
            y[i] = value(i);
        return y;
    };
    std::vector<scan_case> cases;
    for (size_t n : {1, 2, 3, 151, 152, 153, 304, 305, 306, 511, 512, 513, 816, 817, 1054, 1055,
                     1056, 1100, 4099})
        cases.push_back(
            {"random, n " + std::to_string(n), scan(n, [&](size_t) { return unit(rng); })});
    cases.push_back({"random magnitudes 1e-200 .. 1e200 of either sign", scan(3000, [&](size_t) {
                         return std::copysign(std::pow(10.0, 200.0 * unit(rng)), unit(rng));
                     })});
    cases.push_back(
        {"DC level with noise", scan(6001, [&](size_t) { return 1.0 + 0.01 * unit(rng); })});
    cases.push_back({"DC level near zero",
                     scan(2000, [&](size_t) { return 1e-300 * (1.0 + 0.01 * unit(rng)); })});
    cases.push_back(
        {"near zero, either sign", scan(1300, [&](size_t) { return 1e-300 * unit(rng); })});
    cases.push_back({"subnormal", scan(1300, [&](size_t i) {
                         return static_cast<double>(i % 7) *
                                std::numeric_limits<double>::denorm_min();
                     })});
    cases.push_back({"huge, either sign", scan(2000, [&](size_t) { return 1e300 * unit(rng); })});
    cases.push_back(
        {"huge DC level", scan(2000, [&](size_t) { return 1e307 * (1.0 + 0.1 * unit(rng)); })});
    cases.push_back({"sums beyond the largest double",
                     scan(1200, [&](size_t i) { return i % 3 == 0 ? -1.7e308 : 1.7e308; })});
    cases.push_back({"alternating signs (smoothed to almost nothing)",
                     scan(3000, [&](size_t i) { return i % 2 == 0 ? 1.0 : -1.0; })});
    // Odd about the middle: the smoothed values come in pairs of equal magnitude
    // and either sign, the first of each pair the one to keep.
    cases.push_back({"a ramp through zero", scan(2001, [&](size_t i) {
                         return (static_cast<double>(i) - 1000.0) * 1e-3;
                     })});
    std::vector<double> odd = scan(401, [&](size_t) { return unit(rng); });
    for (size_t i = 0; i <= 200; ++i)
        odd[400 - i] = i == 200 ? 0.0 : -odd[i];
    cases.push_back({"random, odd about the middle", odd});
    cases.push_back(
        {"equal magnitudes", scan(1500, [&](size_t) { return unit(rng) < 0 ? -0.5 : 0.5; })});
    cases.push_back({"negative zeros", scan(1200, [&](size_t) { return -0.0; })});
    cases.push_back(
        {"zeros of either sign", scan(1200, [&](size_t i) { return i % 5 ? 0.0 : -0.0; })});
    cases.push_back(
        {"a NaN first", scan(1100, [&](size_t i) { return i == 0 ? nan : unit(rng); })});
    cases.push_back(
        {"a NaN inside", scan(1100, [&](size_t i) { return i == 600 ? nan : unit(rng); })});
    cases.push_back({"a NaN inside a DC level", scan(1100, [&](size_t i) {
                         return i == 600 ? nan : 1.0 + 0.01 * unit(rng);
                     })});
    cases.push_back(
        {"an infinity inside", scan(1100, [&](size_t i) { return i == 90 ? inf : unit(rng); })});
    cases.push_back({"infinities of both signs", scan(1100, [&](size_t i) {
                         return i == 90 ? inf : i == 700 ? -inf : 1.0;
                     })});
    cases.push_back({"NaN everywhere", scan(1100, [&](size_t) { return nan; })});
    cases.push_back({"a made burst", made_scan(made::burst_with_dip)});
    return cases;
}

TEST(ifg_stats, smoothing_as_plain_arithmetic) {
    for (const scan_case& c : adversarial_scans()) {
        SCOPED_TRACE(c.what);
        ifg_smooth_stats got;
        ifg_smooth_stats_of(c.y.data(), static_cast<int32_t>(c.y.size()), &got);
        const ifg_smooth_stats want = plain_smooth_stats(c.y);
        expect_as_plain(got.mean, want.mean, "mean");
        expect_as_plain(got.smallest, want.smallest, "smallest");
        expect_as_plain(got.largest, want.largest, "largest");
        expect_as_plain(got.variation, want.variation, "variation");
    }
}

TEST(ifg_stats, centre_as_plain_arithmetic) {
    // The EM27/SUN cut-off (h 52), the widest kernel (h 600, which needs 6001
    // points) and none.
    for (const double f : {em27_f, 1e-9, static_cast<double>(NAN)}) {
        for (const scan_case& c : adversarial_scans()) {
            SCOPED_TRACE(c.what + ", f " + std::to_string(f));
            const auto n = static_cast<int32_t>(c.y.size());
            std::vector<double> smooth(c.y.size());
            ifg_centre_stats got;
            ifg_centre_of(c.y.data(), n, f, smooth.data(), &got);
            const plain_centre want = plain_centre_of(c.y, f);
            ASSERT_EQ(got.kind, want.kind);
            if (want.kind != ifg_ac && want.kind != ifg_dc) continue;
            EXPECT_EQ(got.centre, want.centre);
            expect_as_plain(got.value, want.value, "value");
            expect_as_plain(got.mean, want.mean, "mean");
            if (want.kind != ifg_dc) continue;
            // Outside the blend around the centre, the smoothed scan itself.
            for (int32_t i = 0; i < n; ++i) {
                if (std::abs(i - want.centre) <= want.w) continue;
                expect_as_plain(smooth[static_cast<size_t>(i)], want.smooth[static_cast<size_t>(i)],
                                "smoothed");
                if (HasFailure()) return;
            }
        }
    }
}

// ---- -J --stats ------------------------------------------------------------------

std::string shortest(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The "smoothed" object of one scan, from the pure function.
std::string smoothed_json(const std::vector<double>& y) {
    ifg_smooth_stats st;
    ifg_smooth_stats_of(y.data(), static_cast<int32_t>(y.size()), &st);
    return R"({"smoothed":{"mean":)" + shortest(st.mean) + R"(,"smallest":)" +
           shortest(st.smallest) + R"(,"largest":)" + shortest(st.largest) + R"(,"variation":)" +
           shortest(st.variation) + "}";
}

const std::string too_short = R"(,"centre":{"reason":"too few points"}})";
const std::string not_finite = R"({"reason":"a value is not a finite number"})";

// An acquisition block (AQM unless empty, SGN, SG2), the instrument's sampling,
// and the two interferogram blocks with their parameters.
file ifg_file(const std::string& aqm, const std::vector<float>& first,
              const std::vector<float>& second) {
    file f;
    std::vector<item> aq = {enumeration("SGN", "1"), enumeration("SG2", "8")};
    if (!aqm.empty()) aq.push_back(enumeration("AQM", aqm));
    aq.push_back(end());
    f.blocks.push_back(params(48, aq));
    f.blocks.push_back(
        params(32, {real64("LWN", 15798.0), int32("SSM", 2), int32("SSP", 1), end()}));
    f.blocks.push_back(params(
        2071, {int32("NPT", static_cast<int32_t>(first.size())), real64("CSF", 0.25), end()}));
    f.blocks.push_back(data(2055, first));
    f.blocks.push_back(params(
        34839, {int32("NPT", static_cast<int32_t>(second.size())), real64("CSF", 1.5), end()}));
    f.blocks.push_back(data(34823, second));
    return f;
}

std::string block_head(int32_t type, const std::string& npt, const std::string& aqm,
                       const std::string& csf, const std::string& gain) {
    return R"({"block":)" + std::to_string(type) + R"(,"npt":)" + npt + R"(,"aqm":)" + aqm +
           R"(,"csf":)" + csf + R"(,"gain":)" + gain;
}

// The line of -J without --stats, with the member put in before "result", and
// the result and error given (empty: those of the line without).
std::string with_member(const std::string& plain, const std::string& member,
                        const std::string& tail = "") {
    const size_t at = plain.find(R"(,"result":)");
    if (at == std::string::npos) return "no result in " + plain;
    return plain.substr(0, at) + R"(,"stats":[)" + member + "]" +
           (tail.empty() ? plain.substr(at) : tail);
}

std::vector<double> widened(const std::vector<float>& v) {
    return {v.begin(), v.end()};
}

TEST(ifg_stats, json_member) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The files do not load (no FT block), so the result is the load's as without
    // --stats (empty texts below), or the stats' 3 before it.
    const std::string load_tail, load_err;
    constexpr int load_status = -1;
    const std::string cut_tail =
        R"(,"result":3,"error":"*Cannot read interferogram block 8807x whole"})"
        "\n";
    const std::string cut_err = "a.0: *Cannot read interferogram block 8807x whole\n";
    struct member_case {
        const char* what;
        file f;
        std::string member, tail, err;
        int status;
    };
    const std::vector<float> ramp = fixture::ramp(6);
    std::vector<member_case> cases = {
        {"SD: two scans of one point; a NaN in one of the second channel's",
         ifg_file("SD", {0.5f, -2.0f}, {nan, 4.0f}),
         block_head(2055, "2", R"("SD")", "0.25", R"("1")") + R"(,"scans":[)" +
             smoothed_json({0.5}) + too_short + "," + smoothed_json({-2.0}) + too_short + "]}," +
             block_head(34823, "2", R"("SD")", "1.5", R"("8")") + R"(,"scans":[)" + not_finite +
             "," + smoothed_json({4.0}) + too_short + "]}",
         load_tail, load_err, load_status},
        {"no AQM: one scan of every point", ifg_file("", ramp, {0.0f}),
         block_head(2055, "6", "null", "0.25", R"("1")") + R"(,"scans":[)" +
             smoothed_json(widened(ramp)) + too_short + "]}," +
             block_head(34823, "1", "null", "1.5", R"("8")") + R"(,"scans":[)" +
             smoothed_json({0.0}) + too_short + "]}",
         load_tail, load_err, load_status},
        {"an odd count under DD", ifg_file("DD", {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f}),
         block_head(2055, "3", R"("DD")", "0.25", R"("1")") +
             R"(,"reason":"odd NPT under SD or DD"},)" +
             block_head(34823, "2", R"("DD")", "1.5", R"("8")") + R"(,"scans":[)" +
             smoothed_json({1.0}) + too_short + "," + smoothed_json({2.0}) + too_short + "]}",
         load_tail, load_err, load_status},
    };
    {
        // NPT beyond the block's values: the block cannot be read whole.
        file f = ifg_file("SD", {1.0f, 2.0f}, {1.0f, 2.0f});
        fixture::set_item(*fixture::find_block(f, 34839), int32("NPT", 4));
        cases.push_back({"NPT beyond the block", f,
                         block_head(2055, "2", R"("SD")", "0.25", R"("1")") + R"(,"scans":[)" +
                             smoothed_json({1.0}) + too_short + "," + smoothed_json({2.0}) +
                             too_short + "]}," +
                             block_head(34823, "4", R"("SD")", "1.5", R"("8")") +
                             R"(,"reason":"cannot be read whole"})",
                         cut_tail, cut_err, 3});
    }
    {
        // No parameters for the second channel, no NPT for the first, no gains.
        file f = ifg_file("SD", {1.0f, 2.0f}, {1.0f, 2.0f});
        fixture::drop_block(f, 34839);
        fixture::drop_item(*fixture::find_block(f, 2071), "NPT");
        fixture::drop_item(*fixture::find_block(f, 48), "SGN");
        fixture::drop_item(*fixture::find_block(f, 48), "SG2");
        cases.push_back({"missing parameters", f,
                         block_head(2055, "0", R"("SD")", "0.25", "null") +
                             R"(,"reason":"NPT below 1"},)" +
                             block_head(34823, "null", R"("SD")", "null", "null") +
                             R"(,"reason":"no parameter block"})",
                         load_tail, load_err, load_status});
    }
    {
        file f;
        f.blocks.push_back(params(48, {enumeration("AQM", "SD"), end()}));
        cases.push_back({"no interferogram", f, "", load_tail, load_err, load_status});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::temp_dir dir;
        ASSERT_TRUE(fixture::write(dir.file("a.0"), c.f));
        const auto plain = qtest::run_quorix({"-J", "a.0"}, dir.path);
        ASSERT_NE(plain.status, 0);
        const auto r = qtest::run_quorix({"-J", "--stats", "a.0"}, dir.path);
        EXPECT_EQ(r.out, with_member(plain.out, c.member, c.tail));
        // Both runs give no site: the line that says so comes first.
        EXPECT_EQ(r.err, c.err.empty() ? plain.err : qtest::no_site_line + c.err);
        EXPECT_EQ(r.status, c.status == load_status ? plain.status : c.status);
    }
}

// A block whose values find no memory gets its reason, and the file's result is
// 3 with the error that names it, as for a block that cannot be read whole. The
// case sets its own memory limit (RLIMIT_AS) for the run: 16 bytes a point are
// asked for, 64 MB here, under a limit of 48 MB. Sanitizers reserve far more
// address space than any such limit, so their builds skip it.
TEST(ifg_stats, json_member_without_memory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not hold under AddressSanitizer";
#endif
    qtest::temp_dir dir;
    const std::vector<float> many(4000000, 1.0f);
    ASSERT_TRUE(fixture::write(dir.file("a.0"), ifg_file("", many, {1.0f})));
    qtest::run_options o;
    o.address_space_limit = 48LL << 20;
    const auto r = qtest::run_quorix({"-J", "--stats", "a.0"}, dir.path, o);
    EXPECT_NE(r.out.find(R"(,"reason":"no memory for the values"})"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(block_head(34823, "1", "null", "1.5", R"("8")")), std::string::npos);
    const std::string tail =
        R"(,"result":3,"error":"*No memory for the values of interferogram block 807x"})"
        "\n";
    EXPECT_TRUE(r.out.ends_with(tail)) << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
    EXPECT_EQ(r.status, 3);
}

// A file that cannot be opened still gets the member, empty; -s on a file of this
// machine's order finds no directory and no block.
TEST(ifg_stats, json_member_without_a_file) {
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("a.0"), ifg_file("SD", {1.0f, 2.0f}, {1.0f, 2.0f})));
    for (const auto& args : {std::vector<std::string>{"-J", "--stats", "missing.0"},
                             std::vector<std::string>{"-s", "-J", "--stats", "a.0"}}) {
        std::vector<std::string> plain_args;
        for (const auto& a : args)
            if (a != "--stats") plain_args.push_back(a);
        const auto plain = qtest::run_quorix(plain_args, dir.path);
        const auto r = qtest::run_quorix(args, dir.path);
        const size_t at = plain.out.find(R"(,"result":)");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(r.out, plain.out.substr(0, at) + R"(,"stats":[])" + plain.out.substr(at));
        EXPECT_EQ(r.err, plain.err);
        EXPECT_EQ(r.status, plain.status);
    }
}

// The object of one scan in a -J line, from the pure functions with cut-off f.
std::string scan_json(const std::vector<double>& y, double f) {
    std::vector<double> smooth(y.size());
    ifg_centre_stats c;
    std::string centre;
    switch (ifg_centre_of(y.data(), static_cast<int32_t>(y.size()), f, smooth.data(), &c)) {
    case ifg_ac:
        centre = R"(,"centre":{"kind":"AC","index":)" + std::to_string(c.centre) + R"(,"value":)" +
                 shortest(c.value) + R"(,"mean":)" + shortest(c.mean) + "}}";
        break;
    case ifg_dc:
        centre = R"(,"centre":{"kind":"DC","index":)" + std::to_string(c.centre) + R"(,"value":)" +
                 shortest(c.value) + R"(,"dc_level":)" + shortest(c.dc_level) + R"(,"dip":)" +
                 shortest(c.dip) + R"(,"fractional_variation":)" +
                 shortest(c.fractional_variation) + "}}";
        break;
    case ifg_no_sampling:
        centre = R"(,"centre":{"reason":"no sampling from LWN, SSM and SSP"}})";
        break;
    default:
        centre = too_short;
    }
    return smoothed_json(y) + centre;
}

// A made scan of full size through the file, forward and backward under DD: the
// numbers are those of the pure functions on the stored floats.
TEST(ifg_stats, json_member_of_made_scans) {
    std::vector<float> both;
    for (double v : made_scan(made::burst))
        both.push_back(static_cast<float>(v));
    const std::vector<double> dip = made_scan(made::burst_with_dip);
    for (size_t i = dip.size(); i-- > 0;)
        both.push_back(static_cast<float>(dip[i])); // stored as the backward scan runs
    qtest::temp_dir dir;
    ASSERT_TRUE(fixture::write(dir.file("a.0"), ifg_file("DD", both, {1.0f, 1.0f})));
    std::string scans;
    for (int scan = 0; scan < 2; ++scan) {
        const std::vector<double> y(both.begin() + scan * made_n,
                                    both.begin() + (scan + 1) * made_n);
        std::vector<double> smooth(y.size());
        ifg_centre_stats c;
        ASSERT_EQ(ifg_centre_of(y.data(), made_n, em27_f, smooth.data(), &c), ifg_dc);
        EXPECT_EQ(c.centre, scan == 0 ? made_i0 - 1 : made_n - made_i0);
        if (scan > 0) scans += ",";
        scans += scan_json(y, em27_f);
    }
    const auto plain = qtest::run_quorix({"-J", "a.0"}, dir.path);
    const auto r = qtest::run_quorix({"-J", "--stats", "a.0"}, dir.path);
    const std::string member =
        block_head(2055, std::to_string(2 * made_n), R"("DD")", "0.25", R"("1")") +
        R"(,"scans":[)" + scans + "]}," + block_head(34823, "2", R"("DD")", "1.5", R"("8")") +
        R"(,"scans":[)" + smoothed_json({1.0}) + too_short + "," + smoothed_json({1.0}) +
        too_short + "]}";
    EXPECT_EQ(r.out, with_member(plain.out, member));
    EXPECT_EQ(r.err, plain.err);
    EXPECT_EQ(r.status, plain.status);
}

// The line works the centre's kernel out in the smoothing's pass where both take
// the scan itself, and apart near the ends or when the kernel reaches farther
// than the smoothing: whatever the length and the kernel, its numbers are those
// of the pure functions, each done alone.
TEST(ifg_stats, json_member_as_the_pure_functions) {
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const auto scan = [&](size_t n, double level, double noise) {
        std::vector<float> y(n);
        for (size_t i = 0; i < n; ++i) {
            const double burst = std::exp(-std::pow((static_cast<double>(i) - n / 3.0) / 9.0, 2));
            y[i] = static_cast<float>(level * (1.0 + noise * unit(rng)) +
                                      0.5 * std::fabs(level) * burst * std::cos(1.9 * i));
        }
        return y;
    };
    struct stats_case {
        const char* what;
        int32_t ssm; // SSP 1: SSM 2 gives h 52, 3 gives 133, 4 gives 165 (beyond 152)
        std::vector<float> y;
    };
    const stats_case cases[] = {
        {"DC, h 52, at the margins' least", 2, scan(1055, 1.0, 0.01)},
        {"DC, h 52, odd length", 2, scan(5003, -0.13, 0.001)},
        {"DC, h 133", 3, scan(4096, 0.5, 0.01)},
        {"DC, h 165, the kernel alone", 4, scan(1651, 1.0, 0.01)},
        {"DC, h 165, longer", 4, scan(20000, 2.0, 0.001)},
        {"DC level near zero", 2, scan(3000, 1e-30, 0.01)},
        {"AC", 2, scan(3000, 0.0, 0.0)},
        {"random signs", 2, scan(2500, 1.0, 3.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        file f = ifg_file("", c.y, {1.0f});
        fixture::set_item(*fixture::find_block(f, 32), int32("SSM", c.ssm));
        qtest::temp_dir dir;
        ASSERT_TRUE(fixture::write(dir.file("a.0"), f));
        const double cut = ifg_cutoff_fraction(15798.0, c.ssm, 1);
        const std::string member =
            block_head(2055, std::to_string(c.y.size()), "null", "0.25", R"("1")") +
            R"(,"scans":[)" + scan_json(widened(c.y), cut) + "]}," +
            block_head(34823, "1", "null", "1.5", R"("8")") + R"(,"scans":[)" +
            smoothed_json({1.0}) + too_short + "]}";
        const auto plain = qtest::run_quorix({"-J", "a.0"}, dir.path);
        const auto r = qtest::run_quorix({"-J", "--stats", "a.0"}, dir.path);
        EXPECT_EQ(r.out, with_member(plain.out, member));
    }
}

} // namespace

namespace {

// A real EM27/SUN interferogram file of both channels under DD: four DC scans,
// each with its centre burst near the middle of its 114256 points.
TEST(ifg_stats, real_em27_scans) {
    const std::string samples = qtest::samples_dir();
    if (samples.empty()) GTEST_SKIP() << "no sample folder at " << qtest::samples_wanted();
    const std::string file = samples + "/tum-esm-utils/so20170608.ifg.000";
    if (!qtest::file_exists(file)) GTEST_SKIP() << "no " << file;
    qtest::temp_dir dir;
    const auto r = qtest::run_quorix({"-SKPK", "-J", "--stats", file}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    size_t centres = 0;
    for (size_t at = r.out.find(R"("kind":"DC","index":5712)"); at != std::string::npos;
         at = r.out.find(R"("kind":"DC","index":5712)", at + 1))
        ++centres;
    EXPECT_EQ(centres, 4u) << r.out;
}

} // namespace
