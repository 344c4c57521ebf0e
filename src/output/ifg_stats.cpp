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
#include <limits>
#include <memory>
#include <numbers>

#include "opus/opus.h"
#include "output/formats.h"
#include "output/output.h"

// ---- Convolution ----------------------------------------------------------------------

// Outputs worked out together, their sums held in registers: the loop over them is
// the inner one, so each output adds its terms in the same order as alone and the
// compiler can run it on vectors (four of AVX-512, eight of AVX2).
static constexpr int32_t conv_run = 32;

namespace {
// A kernel g[0 .. half] and where its outputs go.
struct conv_kernel {
    const double* g;
    int32_t half;
    double* out;
};
} // namespace

// k.out[t] = g[0] c[t] + sum over j = 1 .. half of g[j] (c[t - j] + c[t + j]) for
// the `run` points t < run (at most conv_run), always in that order and rounded at
// each step, whatever the vector width: every clone below gives the same bits.
// With `both`, the same for `k2` (k2.half <= k.half), each c[t - j] + c[t + j]
// worked out once for the two.
template <bool both>
[[gnu::always_inline]] static inline void
ifg_convolve_run(const double* c, int32_t run, const conv_kernel& k, const conv_kernel& k2) {
    double acc[conv_run];
    double acc2[conv_run];
    for (int32_t t = 0; t < run; ++t) {
        acc[t] = k.g[0] * c[t];
        if constexpr (both) acc2[t] = k2.g[0] * c[t];
    }
    int32_t j = 1;
    if constexpr (both) {
        for (; j <= k2.half; ++j) {
            const double gj = k.g[j], g2j = k2.g[j];
            for (int32_t t = 0; t < run; ++t) {
                const double pair = c[t - j] + c[t + j];
                acc[t] += gj * pair;
                acc2[t] += g2j * pair;
            }
        }
    }
    for (; j <= k.half; ++j) {
        const double gj = k.g[j];
        for (int32_t t = 0; t < run; ++t)
            acc[t] += gj * (c[t - j] + c[t + j]);
    }
    for (int32_t t = 0; t < run; ++t) {
        k.out[t] = acc[t];
        if constexpr (both) k2.out[t] = acc2[t];
    }
}

template <bool both>
[[gnu::always_inline]] static inline void
ifg_convolve_all(const double* c, int32_t count, const conv_kernel& k, const conv_kernel& k2) {
    int32_t done = 0;
    for (; count - done >= conv_run; done += conv_run)
        ifg_convolve_run<both>(c + done, conv_run, {k.g, k.half, k.out + done},
                               {k2.g, k2.half, k2.out + done});
    if (done < count)
        ifg_convolve_run<both>(c + done, count - done, {k.g, k.half, k.out + done},
                               {k2.g, k2.half, k2.out + done});
}

// The outputs of kernel k (and of k2 when its g is not null, k2.half <= k.half)
// for the `count` points i = first + t, to k.out[t]: every y[i +- half] must lie
// inside the array. One clone per vector width, the widest the processor has
// chosen when the program starts; the file is built without contraction into
// fused multiply-adds, so no clone rounds otherwise than the plain x86-64 one.
// ThreadSanitizer instruments the clones' resolver, which the loader runs before
// the sanitizer is set up: that build keeps the plain x86-64 one alone.
#if defined(__SANITIZE_THREAD__)
#define QUORIX_VECTOR_CLONES
#else
#define QUORIX_VECTOR_CLONES [[gnu::target_clones("avx512f", "avx2", "default")]]
#endif
QUORIX_VECTOR_CLONES static void ifg_convolve(const double* y, int32_t first, int32_t count,
                                              const conv_kernel& k, const conv_kernel& k2) {
    if (k2.g != nullptr)
        ifg_convolve_all<true>(y + first, count, k, k2);
    else
        ifg_convolve_all<false>(y + first, count, k, k2);
}

// The outputs of one kernel alone.
static void ifg_convolve(const double* y, int32_t first, int32_t count, const conv_kernel& k) {
    ifg_convolve(y, first, count, k, conv_kernel{nullptr, 0, nullptr});
}

// ---- The first of the largest --------------------------------------------------------------

// The first t < count whose key(t) is the largest of all and above `floor`, NaN
// keys never counting; -1 when none is above. What a loop of "if (key(t) > best)
// best = key(t)" from best = floor finds, without its chain from one point to the
// next: the largest is taken on vectors of lanes first (exact in any order), then
// looked for.
template <class Key> static int32_t first_largest(int32_t count, double floor, Key key) {
    constexpr int32_t lanes = 8;
    double top[lanes];
    for (double& v : top)
        v = floor;
    int32_t t = 0;
    for (; count - t >= lanes; t += lanes) {
        for (int32_t l = 0; l < lanes; ++l) {
            const double k = key(t + l);
            top[l] = k > top[l] ? k : top[l];
        }
    }
    double best = floor;
    for (; t < count; ++t) {
        const double k = key(t);
        best = k > best ? k : best;
    }
    for (const double v : top)
        best = v > best ? v : best;
    if (!(best > floor)) return -1;
    for (t = 0; key(t) != best; ++t) {
    }
    return t;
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

namespace {
struct smooth_sums {
    double sum = 0.0;
    double smallest = 0.0;
    double largest = 0.0;
    bool any = false;
};
} // namespace

// Takes the next `count` smoothed values: their sum in order, and the first of
// smallest and of largest magnitude (a NaN never replaces one, and stays when it
// comes first).
static void smooth_take(smooth_sums* s, const double* v, int32_t count) {
    for (int32_t t = 0; t < count; ++t)
        s->sum += v[t];
    if (!s->any) s->smallest = s->largest = v[0];
    s->any = true;
    const int32_t small =
        first_largest(count, -std::fabs(s->smallest), [v](int32_t t) { return -std::fabs(v[t]); });
    if (small >= 0) s->smallest = v[small];
    const int32_t large =
        first_largest(count, std::fabs(s->largest), [v](int32_t t) { return std::fabs(v[t]); });
    if (large >= 0) s->largest = v[large];
}

// Smoothed values worked out per piece: a piece whose weights reach past an end
// takes the mirrored points it needs from a copy, the others the scan itself.
static constexpr int32_t smooth_piece = 512;

// The statistics of the smoothing and, when `also` has a kernel, the scan's
// convolution with it as well, also.out[i] for i = also.half .. n - also.half - 1:
// on the pieces that both take from the scan itself (also.half <= smooth_half), in
// the same pass, which reads each pair of points once for the two.
static void smooth_stats(const double* y, int32_t n, const conv_kernel& also,
                         ifg_smooth_stats* st) {
    smooth_sums s;
    if (n == 1) {
        smooth_take(&s, y, 1); // no neighbour: the passes leave it
    } else if (n > 1) {
        double w[smooth_half + 1];
        smooth_weights(w);
        double mirrored[smooth_piece + 2 * smooth_half];
        double piece[smooth_piece];
        for (int32_t i = 0; i < n; i += smooth_piece) {
            const int32_t count = n - i < smooth_piece ? n - i : smooth_piece;
            const conv_kernel smoothing{w, smooth_half, piece};
            // The points of this piece that the other kernel has: [from, to).
            const int32_t from = also.g != nullptr && i < also.half ? also.half : i;
            const int32_t end = also.g != nullptr ? n - also.half : i;
            const int32_t to = end < i + count ? end : i + count;
            const bool inner = i >= smooth_half && n - (i + count) >= smooth_half;
            if (inner && from == i && to == i + count && also.half <= smooth_half) {
                ifg_convolve(y, i, count, smoothing, {also.g, also.half, also.out + i});
            } else {
                if (inner) {
                    ifg_convolve(y, i, count, smoothing);
                } else {
                    for (int32_t j = 0; j < count + 2 * smooth_half; ++j)
                        mirrored[j] = y[mirror(int64_t{i} - smooth_half + j, n)];
                    ifg_convolve(mirrored, smooth_half, count, smoothing);
                }
                if (from < to)
                    ifg_convolve(y, from, to - from, {also.g, also.half, also.out + from});
            }
            smooth_take(&s, piece, count);
        }
    }
    st->mean = n > 0 ? s.sum / n : NAN;
    st->smallest = s.smallest;
    st->largest = s.largest;
    st->variation = (std::fabs(s.largest) + 1e-5) / (std::fabs(s.smallest) + 1e-6) - 1.0;
}

void ifg_smooth_stats_of(const double* y, int32_t n, ifg_smooth_stats* st) {
    smooth_stats(y, n, {nullptr, 0, nullptr}, st);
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
    for (int32_t i = first; i < end; ++i)
        sum += y[i];
    const double* z = y + first;
    const int32_t above = first_largest(end - first, z[0], [z](int32_t t) { return z[t]; });
    const int32_t below = first_largest(end - first, -z[0], [z](int32_t t) { return -z[t]; });
    const int32_t at_max = above >= 0 ? first + above : first;
    const int32_t at_min = below >= 0 ? first + below : first;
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

// The centre's first step: st as far as it goes without the kernel, and true when
// the scan is DC and the kernel is to run, its half-width in *h and its weights
// in g (room for ifg_kernel_room).
static bool centre_begin(const double* y, int32_t n, double f, ifg_centre_stats* st, int32_t* h,
                         double* g) {
    st->kind = ifg_too_short;
    st->centre = 0;
    st->value = st->mean = st->dc_level = st->dip = st->fractional_variation = NAN;
    if (n < 2 * ifg_margin + 1) return false;
    bool ac = false;
    centre_ac_or_dc(y, n, st, &ac);
    if (ac) {
        st->kind = ifg_ac;
        return false;
    }
    st->value = st->mean = NAN;
    st->centre = 0;
    st->kind = ifg_no_sampling;
    if (!(f > 0.0)) return false;
    // An infinite f comes of a positive LWN × SSM / s too small for a double.
    const long rounded = std::isfinite(f) ? std::lround(9.0 / (0.015 + f)) : 0;
    *h = static_cast<int32_t>(rounded < n / 2 ? rounded : n / 2);
    st->kind = ifg_coarse_sampling;
    if (*h < 1) return false;
    st->kind = ifg_too_short;
    if (n < 10 * *h + 1) return false;
    centre_kernel(f, *h, g);
    return true;
}

// The rest of a DC scan, once smooth[h .. n - h - 1] holds the scan convolved with
// the kernel.
static void centre_end(const double* y, int32_t n, int32_t h, double* smooth,
                       ifg_centre_stats* st) {
    const int32_t w = 5 * h;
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
    const double* yc = y + first;
    const double* sc = smooth + first;
    const int32_t at = first_largest(last - first + 1, -1.0,
                                     [yc, sc](int32_t t) { return std::fabs(yc[t] - sc[t]); });
    int32_t centre = at >= 0 ? first + at : first;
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
}

int ifg_centre_of(const double* y, int32_t n, double f, double* smooth, ifg_centre_stats* st) {
    int32_t h = 0;
    double g[ifg_kernel_room];
    if (centre_begin(y, n, f, st, &h, g)) {
        ifg_convolve(y, h, n - 2 * h, {g, h, smooth + h});
        centre_end(y, n, h, smooth, st);
    }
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

namespace {
// What one scan gives: its statistics, or none when a value is not finite.
struct ifg_scan {
    bool finite;
    ifg_smooth_stats smoothed;
    ifg_centre_stats centre;
};
} // namespace

static void ifg_scan_of(const double* y, int32_t n, double f, double* smooth, ifg_scan* sc) {
    bool finite = true; // every point looked at, with no branch: the loop runs on vectors
    for (int32_t i = 0; i < n; ++i)
        finite &= std::fabs(y[i]) <= std::numeric_limits<double>::max();
    sc->finite = finite;
    if (!finite) return;
    // The centre's kernel, when it runs, in the smoothing's pass.
    int32_t h = 0;
    double g[ifg_kernel_room];
    const bool dc = centre_begin(y, n, f, &sc->centre, &h, g);
    smooth_stats(y, n, dc ? conv_kernel{g, h, smooth} : conv_kernel{nullptr, 0, nullptr},
                 &sc->smoothed);
    if (dc) centre_end(y, n, h, smooth, &sc->centre);
}

static void ifg_scan_write(std::FILE* out, const ifg_scan& sc) {
    if (!sc.finite) {
        std::fputs(json_stats_not_finite, out);
        return;
    }
    const ifg_smooth_stats& sm = sc.smoothed;
    std::fputs(json_stats_mean, out);
    json_real(out, sm.mean);
    std::fputs(json_stats_smallest, out);
    json_real(out, sm.smallest);
    std::fputs(json_stats_largest, out);
    json_real(out, sm.largest);
    std::fputs(json_stats_variation, out);
    json_real(out, sm.variation);
    const ifg_centre_stats& c = sc.centre;
    switch (c.kind) {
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
    case ifg_coarse_sampling:
        std::fputs(json_stats_coarse_sampling, out);
        break;
    default:
        std::fputs(json_stats_too_short, out);
        break;
    }
    std::fputs(json_stats_scan_close, out);
}

void ifg_scan_json(std::FILE* out, const double* y, int32_t n, double f, double* smooth) {
    ifg_scan sc;
    ifg_scan_of(y, n, f, smooth, &sc);
    ifg_scan_write(out, sc);
}

static void ifg_free(void* p) {
    std::free(p);
}

namespace {
using ifg_buffer = std::unique_ptr<double, void (*)(void*)>;

// The points of one scan and its smoothed copy, kept from scan to scan and from
// block to block: the later scans of a file write to the pages the first one has
// touched instead of new ones, each a fault to the kernel.
struct ifg_room {
    ifg_buffer y{nullptr, ifg_free};
    ifg_buffer smooth{nullptr, ifg_free};
    size_t y_size = 0;
    size_t smooth_size = 0;
};
} // namespace

// Room for `want` values in *p (what it held is not kept); false when memory is short.
static bool ifg_room_for(ifg_buffer* p, size_t* size, size_t want) {
    if (*size >= want) return true;
    p->reset(static_cast<double*>(std::malloc(want * sizeof(double))));
    *size = *p != nullptr ? want : 0;
    return *p != nullptr;
}

// Values read per piece of a block.
static constexpr int32_t ifg_piece = 4096;

// One block's object; 1 when the block cannot be read whole, 2 when there is no
// memory for its values, else 0.
// `length` and `offset` are those of its directory entry.
static int ifg_block_json(std::FILE* out, opus_file* fp, int swap, const ifg_kind& kind,
                          int32_t length, int32_t offset, const ifg_setting& setting,
                          const char* gain, bool has_gain, ifg_room* room,
                          const ifg_scan_sink* sink) {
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
    const int32_t scans = two ? 2 : 1;
    const int32_t each = npt / scans;
    const auto each_size = static_cast<size_t>(each);
    if (!ifg_room_for(&room->y, &room->y_size, each_size) ||
        !ifg_room_for(&room->smooth, &room->smooth_size, each_size)) {
        std::fputs(json_stats_no_memory, out);
        return 2;
    }
    double* y = room->y.get();
    // A scan at a time, its statistics kept until the block has been read whole.
    float raw[ifg_piece], values[ifg_piece];
    ifg_scan results[2];
    for (int32_t scan = 0; scan < scans; ++scan) {
        for (int32_t got = 0; got < each;) {
            const int32_t k = opus_spectrum_next(&s, raw, values,
                                                 each - got < ifg_piece ? each - got : ifg_piece);
            if (k <= 0) {
                std::fputs(json_stats_unreadable, out);
                return 1;
            }
            for (int32_t i = 0; i < k; ++i)
                y[got + i] = values[i];
            got += k;
        }
        ifg_scan_of(y, each, setting.f, room->smooth.get(), &results[scan]);
        if (sink != nullptr) {
            const ifg_scan& sc = results[scan];
            const ifg_scan_values v{kind.data, scan, y, each, sc.finite, sc.smoothed, sc.centre};
            sink->take(sink->context, v);
        }
    }
    std::fputs(json_stats_scans, out);
    for (int32_t scan = 0; scan < scans; ++scan) {
        if (scan > 0) std::fputs(json_comma, out);
        ifg_scan_write(out, results[scan]);
    }
    std::fputs(json_stats_scans_close, out);
    return 0;
}

int ifg_stats_json(std::FILE* out, opus_file* fp, int swap, char* error, size_t room,
                   const ifg_scan_sink* sink) {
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
    ifg_room buffers;
    for (int k = 0; fp != nullptr && k < 2; ++k) {
        int32_t length = 0, offset = 0;
        if (!opus_searchdir(fp, ifg_kinds[k].data, &length, &offset, swap)) continue;
        if (!first) std::fputs(json_comma, out);
        first = false;
        // A block without the memory for its values is not read, as one that
        // cannot be read whole: the file's result says so.
        const int got = ifg_block_json(out, fp, swap, ifg_kinds[k], length, offset, setting,
                                       gains[k], has_gains[k], &buffers, sink);
        if (got != 0 && result == 0) {
            result = opus_unreadable_block;
            std::snprintf(error, room,
                          got == 2 ? fmt_json_stats_no_memory : fmt_json_stats_unreadable,
                          static_cast<unsigned>(ifg_kinds[k].data));
        }
    }
    std::fputs(json_stats_close, out);
    return result;
}
