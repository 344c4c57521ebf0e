// ifg_stats.cpp: statistics of raw interferograms, the ones the two retrieval
// networks' processing chains judge a scan by, and the member of a -J line that
// gives them per interferogram block and per scan (-J --stats).
//
// The smoothed mean and variation (COCCON): 400 passes of the filter 1/4, 1/2,
// 1/4, in which the first value becomes the mean of the first two and the last the
// mean of the last two. That end rule is what the filter gives on the scan mirrored
// about its first and its last point (y[-j] = y[j], y[n-1+j] = y[n-1-j]), and the
// filter keeps such a sequence mirrored, so the 400 passes are one convolution of
// the mirrored scan with the binomial weights C(800, 400 + k) / 2^800. Those
// beyond |k| = smooth_half add up to less than 1e-24 of the weights' sum and are
// left out: each value is a sum of 2 smooth_half + 1 terms instead of 400 passes
// over the scan.
//
// The centre, its value and the DC level (TCCON), with m = 527 points left out at
// each end and a cut-off of 2500 cm-1 as a fraction f of the laser's sampling:
// AC when the mean of the points m .. n-m-1 (0-based) is below 0.2 of their range,
// and then the extreme of larger magnitude is the centre; else the scan is smoothed
// by a tapered low-pass kernel of half-width h, the centre is the largest residual,
// and a weighted straight line through the smoothed scan around it gives the DC
// level, the dip and, blended into the smoothed scan, its fractional variation.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>

#include "opus/opus.h"
#include "output/formats.h"
#include "output/output.h"

// ---- Convolution ----------------------------------------------------------------------

// Outputs worked out together: the loop over them is the inner one, so each output
// adds its terms in the same order as alone, and the compiler can run it on vectors.
static constexpr int32_t conv_run = 64;

// out[t] = g[0] y[i] + sum over k = 1 .. half of g[k] (y[i - k] + y[i + k]) for the
// `count` points i = first + t; every y[i ± k] must lie inside the array.
static void ifg_convolve(const double* y, int32_t first, int32_t count, const double* g,
                         int32_t half, double* out) {
    for (int32_t done = 0; done < count; done += conv_run) {
        const int32_t run = count - done < conv_run ? count - done : conv_run;
        const double* c = y + first + done;
        double acc[conv_run];
        for (int32_t t = 0; t < run; ++t)
            acc[t] = g[0] * c[t];
        for (int32_t k = 1; k <= half; ++k) {
            const double gk = g[k];
            const double* lo = c - k;
            const double* hi = c + k;
            for (int32_t t = 0; t < run; ++t)
                acc[t] += gk * (lo[t] + hi[t]);
        }
        std::memcpy(out + done, acc, static_cast<size_t>(run) * sizeof(double));
    }
}

// ---- Smoothed mean and variation ---------------------------------------------------------

static constexpr int smooth_passes = 400;
// The weights kept: C(800, 400 + k) / C(800, 400) is below 1e-25 from k = 153 on.
static constexpr int32_t smooth_half = 152;

// The weights for k = 0 .. smooth_half, normalised by the sum of all 801 of them:
// u[k] = C(800, 400 + k) / C(800, 400), from u[k + 1] = u[k] (400 - k) / (401 + k).
static void smooth_weights(double* w) {
    double u = 1.0;
    double sum = 1.0;
    w[0] = 1.0;
    for (int k = 0; k < smooth_passes; ++k) {
        u *= static_cast<double>(smooth_passes - k) / static_cast<double>(smooth_passes + 1 + k);
        if (k + 1 <= smooth_half) w[k + 1] = u;
        sum += 2.0 * u;
    }
    for (int k = 0; k <= smooth_half; ++k)
        w[k] /= sum;
}

// Index j of the scan mirrored about its first and last point (n >= 2).
static int64_t mirror(int64_t j, int64_t n) {
    const int64_t period = 2 * (n - 1);
    j %= period;
    if (j < 0) j += period;
    return j > n - 1 ? period - j : j;
}

// The smoothed value at i near an end, through the mirror.
static double smooth_at_edge(const double* y, int32_t n, int32_t i, const double* w) {
    double v = w[0] * y[i];
    for (int32_t k = 1; k <= smooth_half; ++k)
        v += w[k] * (y[mirror(int64_t{i} - k, n)] + y[mirror(int64_t{i} + k, n)]);
    return v;
}

namespace {
struct smooth_sums {
    double sum = 0.0;
    double smallest = 0.0;
    double largest = 0.0;
    bool any = false;
};
} // namespace

static void smooth_take(smooth_sums* s, double v) {
    s->sum += v;
    if (!s->any || std::fabs(v) < std::fabs(s->smallest)) s->smallest = v;
    if (!s->any || std::fabs(v) > std::fabs(s->largest)) s->largest = v;
    s->any = true;
}

void ifg_smooth_stats_of(const double* y, int32_t n, ifg_smooth_stats* st) {
    smooth_sums s;
    if (n == 1) {
        smooth_take(&s, y[0]); // no neighbour: the passes leave it
    } else if (n > 1) {
        double w[smooth_half + 1];
        smooth_weights(w);
        // Points whose weights reach past an end take them through the mirror.
        const int32_t inner_first = smooth_half;
        const int32_t inner_end = n - smooth_half; // inner points: inner_first .. inner_end - 1
        if (inner_end <= inner_first) {
            for (int32_t i = 0; i < n; ++i)
                smooth_take(&s, smooth_at_edge(y, n, i, w));
        } else {
            for (int32_t i = 0; i < inner_first; ++i)
                smooth_take(&s, smooth_at_edge(y, n, i, w));
            double run[conv_run];
            for (int32_t i = inner_first; i < inner_end; i += conv_run) {
                const int32_t count = inner_end - i < conv_run ? inner_end - i : conv_run;
                ifg_convolve(y, i, count, w, smooth_half, run);
                for (int32_t t = 0; t < count; ++t)
                    smooth_take(&s, run[t]);
            }
            for (int32_t i = inner_end; i < n; ++i)
                smooth_take(&s, smooth_at_edge(y, n, i, w));
        }
    }
    st->mean = n > 0 ? s.sum / n : NAN;
    st->smallest = s.smallest;
    st->largest = s.largest;
    st->variation = (std::fabs(s.largest) + 1e-5) / (std::fabs(s.smallest) + 1e-6) - 1.0;
}

// ---- Centre and DC level -------------------------------------------------------------------

double ifg_cutoff_fraction(double lwn, int32_t ssm, int32_t ssp) {
    const int32_t s = ssm == 2 ? 2 : ssp;
    if (!std::isfinite(lwn) || lwn <= 0.0 || ssm < 1 || s < 1) return NAN;
    return ifg_cutoff / (lwn * ssm / s);
}

static double sinc(double x) {
    return x == 0.0 ? 1.0 : std::sin(x) / x;
}

// The kernel g[0 .. h], normalised so that g[0] + 2 (g[1] + ... + g[h]) is 1.
static void centre_kernel(double f, int32_t h, double* g) {
    constexpr double pi = std::numbers::pi;
    g[0] = 1.0;
    double sum = 1.0;
    for (int32_t j = 1; j <= h; ++j) {
        const double x = (0.01 + f) * pi * j;
        const double taper = 1.0 - (j / (h + 0.5)) * (j / (h + 0.5));
        g[j] = (sinc(x) + 0.5 * (sinc(x - pi) + sinc(x + pi))) * taper * taper;
        sum += 2.0 * g[j];
    }
    for (int32_t j = 0; j <= h; ++j)
        g[j] /= sum;
}

static void centre_ac_or_dc(const double* y, int32_t n, ifg_centre_stats* st, bool* ac) {
    const int32_t first = ifg_margin;
    const int32_t end = n - ifg_margin;
    double sum = 0.0;
    int32_t at_max = first;
    int32_t at_min = first;
    for (int32_t i = first; i < end; ++i) {
        sum += y[i];
        if (y[i] > y[at_max]) at_max = i;
        if (y[i] < y[at_min]) at_min = i;
    }
    const double mean = sum / (end - first);
    *ac = std::fabs(mean) < 0.2 * (y[at_max] - y[at_min]);
    st->centre = std::fabs(y[at_max]) >= std::fabs(y[at_min]) ? at_max : at_min;
    st->value = y[st->centre];
    st->mean = mean;
}

// The weight of a point with residual r in the fit of the DC level, the centre's
// residual being rc; a centre of residual 0 leaves the points of residual 0 alone.
static double centre_fit_weight(double r, double rc) {
    if (rc == 0.0) return r == 0.0 ? 1.0 : 0.0;
    const double q = r / (4e-5 * rc);
    return 1.0 / (1.0 + q * q);
}

int ifg_centre_of(const double* y, int32_t n, double f, double* smooth, ifg_centre_stats* st) {
    st->kind = ifg_too_short;
    st->centre = 0;
    st->value = st->mean = st->dc_level = st->dip = st->fractional_variation = NAN;
    if (n < 2 * ifg_margin + 1) return st->kind;
    bool ac = false;
    centre_ac_or_dc(y, n, st, &ac);
    if (ac) return st->kind = ifg_ac;
    st->value = st->mean = NAN;
    st->centre = 0;
    if (!(f > 0.0) || !std::isfinite(f)) return st->kind = ifg_no_sampling;
    const long rounded = std::lround(9.0 / (0.015 + f));
    const int32_t h = static_cast<int32_t>(rounded < n / 2 ? rounded : n / 2);
    if (h < 1) return st->kind = ifg_no_sampling;
    const int32_t w = 5 * h;
    if (n < 2 * w + 1) return st->kind = ifg_too_short;

    double g[ifg_kernel_room];
    centre_kernel(f, h, g);
    ifg_convolve(y, h, n - 2 * h, g, h, smooth + h);
    // Beyond the points the kernel covers, the line through the two outermost.
    const double left = smooth[h], left_step = smooth[h + 1] - smooth[h];
    const double right = smooth[n - h - 1], right_step = smooth[n - h - 1] - smooth[n - h - 2];
    for (int32_t i = 0; i < h; ++i) {
        smooth[i] = left + (i - h) * left_step;
        smooth[n - 1 - i] = right + (h - i) * right_step;
    }

    // The first largest residual inside both margins.
    const int32_t first = h > ifg_margin ? h : ifg_margin;
    const int32_t last = n - 1 - first;
    int32_t centre = first;
    double largest = -1.0;
    for (int32_t i = first; i <= last; ++i) {
        const double r = std::fabs(y[i] - smooth[i]);
        if (r > largest) {
            largest = r;
            centre = i;
        }
    }
    const double rc = y[centre] - smooth[centre];
    if (centre < w) centre = w;
    if (centre > n - 1 - w) centre = n - 1 - w;

    // The weighted straight line a + b k through smooth[centre + k], |k| <= w.
    double sw = 0.0, swk = 0.0, sws = 0.0;
    for (int32_t k = -w; k <= w; ++k) {
        const int32_t i = centre + k;
        const double q = centre_fit_weight(y[i] - smooth[i], rc);
        sw += q;
        swk += q * k;
        sws += q * smooth[i];
    }
    const double kbar = swk / sw, sbar = sws / sw;
    double skk = 0.0, sks = 0.0;
    for (int32_t k = -w; k <= w; ++k) {
        const int32_t i = centre + k;
        const double q = centre_fit_weight(y[i] - smooth[i], rc);
        skk += q * (k - kbar) * (k - kbar);
        sks += q * (k - kbar) * (smooth[i] - sbar);
    }
    const double slope = skk > 0.0 ? sks / skk : 0.0;
    const double dc = sbar - slope * kbar;

    st->kind = ifg_dc;
    st->centre = centre;
    st->value = rc;
    st->dc_level = dc;
    st->dip = smooth[centre] / dc - 1.0;
    for (int32_t k = -w; k <= w; ++k) {
        const double t = 1.0 - (static_cast<double>(k) / w) * (static_cast<double>(k) / w);
        const double blend = t * t;
        double& s = smooth[centre + k];
        s += blend * ((dc + slope * k) - s);
    }
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i)
        sum += smooth[i];
    const double mu = sum / n;
    double squares = 0.0;
    for (int32_t i = 0; i < n; ++i)
        squares += (smooth[i] - mu) * (smooth[i] - mu);
    st->fractional_variation = std::fabs(std::sqrt(squares / n) / mu);
    return st->kind;
}

// ---- The -J member ---------------------------------------------------------------------

namespace {
// What one interferogram block gets from the file's other blocks.
struct ifg_setting {
    char aqm[5];   // AQM, "" when absent
    char gain[5];  // SGN or SG2, "" when absent
    bool has_aqm;  // an AQM item of a text type was found
    bool has_gain; // likewise the gain
    double f;      // cut-off fraction, NaN when LWN, SSM or SSP give none
};

struct ifg_kind {
    int32_t data;
    int32_t params;
    const char* gain_name;
};
} // namespace

static constexpr ifg_kind ifg_kinds[] = {
    {2055, 2071, "SGN"},   // interferogram
    {34823, 34839, "SG2"}, // interferogram of the second channel
};

// The text of item `name`, at most 4 characters, when it is of a text type.
static bool ifg_take_code(const param_item* list, const char* name, char* out) {
    param_item item;
    out[0] = '\0';
    if (!param_block_find(list, name, &item) || item.text == nullptr) return false;
    if (item.type != item_string && item.type != item_enum) return false;
    const size_t n = strnlen(item.text, 4);
    std::memcpy(out, item.text, n);
    out[n] = '\0';
    return true;
}

static void ifg_code(std::FILE* out, bool has, const char* code) {
    if (has)
        json_text(out, code, std::strlen(code));
    else
        std::fputs(json_null, out);
}

static void ifg_scan_json(std::FILE* out, const double* y, int32_t n, double f, double* smooth) {
    for (int32_t i = 0; i < n; ++i) {
        if (!std::isfinite(y[i])) {
            std::fputs(json_stats_not_finite, out);
            return;
        }
    }
    ifg_smooth_stats sm;
    ifg_smooth_stats_of(y, n, &sm);
    std::fputs(json_stats_mean, out);
    json_real(out, sm.mean);
    std::fputs(json_stats_smallest, out);
    json_real(out, sm.smallest);
    std::fputs(json_stats_largest, out);
    json_real(out, sm.largest);
    std::fputs(json_stats_variation, out);
    json_real(out, sm.variation);
    ifg_centre_stats c;
    switch (ifg_centre_of(y, n, f, smooth, &c)) {
    case ifg_ac:
        std::fputs(json_stats_ac, out);
        json_int(out, c.centre);
        std::fputs(json_stats_value, out);
        json_real(out, c.value);
        std::fputs(json_stats_ac_mean, out);
        json_real(out, c.mean);
        break;
    case ifg_dc:
        std::fputs(json_stats_dc, out);
        json_int(out, c.centre);
        std::fputs(json_stats_value, out);
        json_real(out, c.value);
        std::fputs(json_stats_dc_level, out);
        json_real(out, c.dc_level);
        std::fputs(json_stats_dip, out);
        json_real(out, c.dip);
        std::fputs(json_stats_fvar, out);
        json_real(out, c.fractional_variation);
        break;
    case ifg_no_sampling:
        std::fputs(json_stats_no_sampling, out);
        break;
    default:
        std::fputs(json_stats_too_short, out);
        break;
    }
    std::fputs(json_stats_scan_close, out);
}

static void ifg_free(void* p) {
    std::free(p);
}

// Values read per piece of a block.
static constexpr int32_t ifg_piece = 4096;

// One block's object; 1 when the block cannot be read whole, else 0.
// `length` and `offset` are those of its directory entry.
static int ifg_block_json(std::FILE* out, opus_file* fp, int swap, const ifg_kind& kind,
                          int32_t length, int32_t offset, const ifg_setting& setting,
                          const char* gain, bool has_gain) {
    spec_params sp{};
    const bool has_params = read_SPPAR_block(fp, kind.params, &sp, swap, nullptr) != 0;
    std::fputs(json_stats_block, out);
    json_int(out, kind.data);
    std::fputs(json_stats_npt, out);
    if (has_params)
        json_int(out, sp.NPT);
    else
        std::fputs(json_null, out);
    std::fputs(json_stats_aqm, out);
    ifg_code(out, setting.has_aqm, setting.aqm);
    std::fputs(json_stats_csf, out);
    if (has_params)
        json_real(out, sp.CSF);
    else
        std::fputs(json_null, out);
    std::fputs(json_stats_gain, out);
    ifg_code(out, has_gain, gain);

    const bool two = setting.has_aqm &&
                     (std::strcmp(setting.aqm, "SD") == 0 || std::strcmp(setting.aqm, "DD") == 0);
    const int32_t npt = sp.NPT;
    if (!has_params) {
        std::fputs(json_stats_no_params, out);
        return 0;
    }
    if (npt < 1) {
        std::fputs(json_stats_no_points, out);
        return 0;
    }
    if (two && npt % 2 != 0) {
        std::fputs(json_stats_odd, out);
        return 0;
    }
    double first = 0.0, last = 0.0; // ascending: the values come in file order
    opus_spectrum_stream s{};
    if (npt > length ||
        opus_spectrum_begin(&s, fp, &first, &last, length, offset, npt, 1.0, swap) != 0) {
        std::fputs(json_stats_unreadable, out);
        return 1;
    }
    const size_t n = static_cast<size_t>(npt);
    std::unique_ptr<double, void (*)(void*)> y(
        static_cast<double*>(std::malloc(n * sizeof(double))), ifg_free);
    std::unique_ptr<double, void (*)(void*)> smooth(
        static_cast<double*>(std::malloc(n * sizeof(double))), ifg_free);
    if (y == nullptr || smooth == nullptr) {
        std::fputs(json_stats_no_memory, out);
        return 0;
    }
    float raw[ifg_piece], values[ifg_piece];
    for (size_t got = 0; got < n;) {
        const int32_t k = opus_spectrum_next(&s, raw, values, ifg_piece);
        if (k <= 0) {
            std::fputs(json_stats_unreadable, out);
            return 1;
        }
        for (int32_t i = 0; i < k; ++i)
            y.get()[got + static_cast<size_t>(i)] = values[i];
        got += static_cast<size_t>(k);
    }
    std::fputs(json_stats_scans, out);
    const int32_t scans = two ? 2 : 1;
    const int32_t each = npt / scans;
    for (int32_t scan = 0; scan < scans; ++scan) {
        if (scan > 0) std::fputs(json_comma, out);
        ifg_scan_json(out, y.get() + int64_t{scan} * each, each, setting.f, smooth.get());
    }
    std::fputs(json_stats_scans_close, out);
    return 0;
}

int ifg_stats_json(std::FILE* out, opus_file* fp, int swap, char* error, size_t room) {
    int result = 0;
    std::fputs(json_stats_open, out);
    ifg_setting setting{};
    char gains[2][5] = {};
    bool has_gains[2] = {};
    if (fp != nullptr) {
        param_item* list = nullptr;
        if (param_block_init(&list, fp, 48, swap, nullptr)) {
            setting.has_aqm = ifg_take_code(list, "AQM", setting.aqm);
            for (int k = 0; k < 2; ++k)
                has_gains[k] = ifg_take_code(list, ifg_kinds[k].gain_name, gains[k]);
        }
        param_block_done(&list);
        instr_params in{};
        setting.f = read_INPAR_block(fp, &in, swap, nullptr)
                        ? ifg_cutoff_fraction(in.LWN, in.SSM, in.SSP)
                        : NAN;
    }
    bool first = true;
    for (int k = 0; fp != nullptr && k < 2; ++k) {
        int32_t length = 0, offset = 0;
        if (!opus_searchdir(fp, ifg_kinds[k].data, &length, &offset, swap)) continue;
        if (!first) std::fputs(json_comma, out);
        first = false;
        if (ifg_block_json(out, fp, swap, ifg_kinds[k], length, offset, setting, gains[k],
                           has_gains[k]) != 0 &&
            result == 0) {
            result = opus_unreadable_block;
            std::snprintf(error, room, fmt_json_stats_unreadable,
                          static_cast<unsigned>(ifg_kinds[k].data));
        }
    }
    std::fputs(json_stats_close, out);
    return result;
}
