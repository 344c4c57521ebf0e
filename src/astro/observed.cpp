// observed.cpp: the sun as the processing chains of solar spectrometry use it:
// the instant of the scan's middle, and the sun's topocentric place at that
// instant computed with ERFA, the IAU's standard astrometry library, with and
// without the refraction of the air.
//
// The chain, for one UTC instant and one site:
//   UTC -> TAI -> TT   eraDtf2d, eraUtctai, eraTaitt (leap seconds from ERFA's table;
//                      a day with a leap second, or a step before 1972, is as long
//                      as ERFA's UTC functions make it)
//   UT1                taken equal to UTC, eraUtcut1 with dut1 = 0 (UT1 - UTC stays
//                      below 0.9 s: at most 0.004 degrees of the sun's hour angle);
//                      polar motion 0
//   Earth              eraEpv00 (heliocentric and barycentric position and velocity)
//   CIP and CIO        eraXys00b (IAU 2000B nutation, within 1 mas of 2000A)
//   observer           eraApco: the site's place and velocity, aberration and
//                      Earth-rotation parameters, eraRefco's refraction constants
//                      for relative humidity 0 and a wavelength of 1.6 um
//   sun                the observer's heliocentric direction reversed, eraAb's
//                      aberration, the CIO-based matrix to CIRS, eraAtioq to
//                      azimuth and zenith angle, once with refraction, once without
// The sun's own motion about the barycentre during its light's 8.3 minutes (about
// 6 km, 0.01 arcsec) is left out, as is the deflection of its light by itself.
//
// eraEpv00 costs about as much as all the rest together, and eraXys00b most of
// the rest, so both are evaluated only at nodes: eraEpv00 every epv_node_days of
// TT, joined by a cubic Hermite interpolation (position and velocity at both
// ends), eraXys00b every day, joined linearly. The Earth's place errs by less
// than 2e-7 au (0.04 arcsec in direction) and its velocity by 0.25 m/s (0.001
// ppm of c); X and Y by less than 0.01 arcsec (the 13.66-day nutation term of
// 0.1 arcsec bends least between days). That is far within what the results
// claim, and depends only on the instant: the nodes kept from one call to the
// next change the cost of a call, never its result. The tool is
// single-threaded; so are these tables.
#include <cmath>
#include <cstdio>
#include <erfa.h>
#include <erfam.h>

#include "astro/astro.h"
#include "astro/formats.h"
#include "base/int_math.h"

static constexpr double deg = ERFA_DD2R;
static constexpr int seconds_per_day = 86400;

// ---- Slowly changing values, interpolated between nodes ------------------------------
// Each node's values are kept in a slot of a direct-mapped table (the node's
// number modulo the table's size), so a run over files in the order of their
// dates, or over the same stretch of days again and again, computes each node
// once; a run over scattered dates pays one ERFA call per node it meets.
// Each thread keeps tables of its own: a node's values depend on its number
// alone, so every thread gets the same values for the same instant.

// A node number's slot among `slots`: k is a whole number far inside int64.
static size_t node_slot(double k, size_t slots) {
    const auto n = static_cast<int64_t>(slots);
    return static_cast<size_t>((static_cast<int64_t>(k) % n + n) % n);
}

static constexpr double epv_node_days = 4.0;
static constexpr size_t epv_slots = 256; // 1,024 days

namespace {
struct epv_node {
    double k; // the node's number: TT = ERFA_DJ00 + k * epv_node_days
    double pvh[2][3];
    double pvb[2][3];
    bool set;
};
struct xys_node {
    double k; // the node's number: TT = ERFA_DJ00 + k days
    double x, y, s;
    bool set;
};
} // namespace

// The node numbered k of `table`, filled by fill(node) when its slot holds
// another or none.
template <typename Node, size_t slots, typename Fill>
static const Node& node_at(Node (&table)[slots], double k, Fill fill) {
    Node& n = table[node_slot(k, slots)];
    if (!n.set || n.k != k) {
        n.k = k;
        n.set = true;
        fill(n);
    }
    return n;
}

static thread_local epv_node epv_nodes[epv_slots];

static const epv_node& epv_at_node(double k) {
    return node_at(epv_nodes, k,
                   [](epv_node& n) { eraEpv00(ERFA_DJ00, n.k * epv_node_days, n.pvh, n.pvb); });
}

// The Earth's heliocentric (pvh) and barycentric (pvb) position and velocity (au,
// au/day) at TT tt1 + tt2, as eraEpv00 gives them but for the interpolation.
// Consecutive nodes have consecutive slots, so the two references stay valid.
static void epv_interpolated(double tt1, double tt2, double pvh[2][3], double pvb[2][3]) {
    const double days = (tt1 - ERFA_DJ00) + tt2;
    const double k = std::floor(days / epv_node_days);
    const double s = (days - k * epv_node_days) / epv_node_days;
    const epv_node& a = epv_at_node(k);
    const epv_node& b = epv_at_node(k + 1);
    // Hermite basis at s and its derivative with respect to s.
    const double s2 = s * s, s3 = s2 * s;
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
    const double h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    const double d00 = 6 * s2 - 6 * s, d10 = 3 * s2 - 4 * s + 1;
    const double d01 = -6 * s2 + 6 * s, d11 = 3 * s2 - 2 * s;
    const double h = epv_node_days;
    for (int i = 0; i < 3; ++i) {
        pvh[0][i] =
            h00 * a.pvh[0][i] + h10 * h * a.pvh[1][i] + h01 * b.pvh[0][i] + h11 * h * b.pvh[1][i];
        pvh[1][i] =
            (d00 * a.pvh[0][i] + d01 * b.pvh[0][i]) / h + d10 * a.pvh[1][i] + d11 * b.pvh[1][i];
        pvb[0][i] =
            h00 * a.pvb[0][i] + h10 * h * a.pvb[1][i] + h01 * b.pvb[0][i] + h11 * h * b.pvb[1][i];
        pvb[1][i] =
            (d00 * a.pvb[0][i] + d01 * b.pvb[0][i]) / h + d10 * a.pvb[1][i] + d11 * b.pvb[1][i];
    }
}

static constexpr size_t xys_slots = 1024; // days

static thread_local xys_node xys_nodes[xys_slots];

static const xys_node& xys_at_node(double day) {
    return node_at(xys_nodes, day,
                   [](xys_node& n) { eraXys00b(ERFA_DJ00, n.k, &n.x, &n.y, &n.s); });
}

// The CIP's X, Y and the CIO locator s at TT tt1 + tt2, as eraXys00b gives them,
// joined linearly between whole days.
static void xys_interpolated(double tt1, double tt2, double* x, double* y, double* s) {
    const double days = (tt1 - ERFA_DJ00) + tt2;
    const double day = std::floor(days);
    const double f = days - day;
    const xys_node& a = xys_at_node(day);
    const xys_node& b = xys_at_node(day + 1);
    *x = a.x + f * (b.x - a.x);
    *y = a.y + f * (b.y - a.y);
    *s = a.s + f * (b.s - a.s);
}

// ---- The scan's instants ---------------------------------------------------------------

// `from` moved `seconds` of TAI later through ERFA's UTC calendar, which knows
// each day's length (86,401 s with a leap second); 0 when ERFA takes no such
// instant (before its first year).
static int instant_later_utc(const utc_instant& from, double seconds, utc_instant* to) {
    double u1, u2, a1, a2;
    if (eraDtf2d("UTC", from.date.year, from.date.month, from.date.day, from.time.hour,
                 from.time.minute, from.time.second, &u1, &u2) < 0 ||
        eraUtctai(u1, u2, &a1, &a2) < 0)
        return 0;
    // The whole days apart from the rest, so the fraction keeps its nanoseconds.
    const double total = from.fraction + seconds;
    const double days = std::floor(total / seconds_per_day);
    a1 += days;
    a2 += (total - days * seconds_per_day) / seconds_per_day;
    int ihmsf[4];
    cal_date d{};
    if (eraTaiutc(a1, a2, &u1, &u2) < 0 ||
        eraD2dtf("UTC", 9, u1, u2, &d.year, &d.month, &d.day, ihmsf) < 0)
        return 0;
    to->date = d;
    to->time = clock_time{};
    to->time.hour = ihmsf[0];
    to->time.minute = ihmsf[1];
    to->time.second = ihmsf[2];
    to->time.day_frac = (ihmsf[0] * 3600.0 + ihmsf[1] * 60.0 + ihmsf[2]) / seconds_per_day;
    to->fraction = ihmsf[3] * 1e-9;
    return 1;
}

int instant_later(const utc_instant& from, double seconds, utc_instant* to) {
    // 4e11 s is over 12,000 years: every such middle lies past the year 9999, and
    // the sums below stay far inside the range of int64 and exact in whole seconds.
    if (!(seconds >= 0.0 && seconds <= 4e11)) return 0;
    utc_instant t{};
    if (instant_later_utc(from, seconds, &t)) {
        if (t.date.year > 9999) return 0;
        *to = t;
        return 1;
    }
    const double sum = from.fraction + seconds;
    const double whole = std::floor(sum);
    t = from;
    adjust_date_time(&t.date, &t.time, static_cast<int64_t>(whole));
    t.fraction = sum - whole;
    if (t.date.year > 9999) return 0;
    *to = t;
    return 1;
}

// Writes `n` digits of `v` (0 <= v < 10^n) at `p`; returns the end.
static char* put_digits(char* p, int v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return p + n;
}

// Written digit by digit: snprintf would cost a fifth of what the whole member
// costs. A year outside 0 to 9999 (a clock correction can take a date there)
// goes through fmt_iso_ms.
int instant_iso_ms(const utc_instant& at, char* text) {
    utc_instant t = at;
    const double fraction = t.fraction >= 0.0 && t.fraction < 1.0 ? t.fraction : 0.0;
    int ms = static_cast<int>(std::lround(fraction * 1000.0));
    if (ms >= 1000) { // 0.9995 s and above round into the next second
        // A leap second's next is the next day's first.
        if (t.time.second >= 60.0) t.time.second = 59.0;
        adjust_date_time(&t.date, &t.time, 1);
        ms = 0;
    }
    const int second = trunc_to_int32(t.time.second);
    const cal_date& d = t.date;
    if (d.year < 0 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 ||
        t.time.hour < 0 || t.time.hour > 23 || t.time.minute < 0 || t.time.minute > 59 ||
        second < 0 || second > 60) {
        std::snprintf(text, iso_ms_room, fmt_iso_ms, d.year, d.month, d.day, t.time.hour,
                      t.time.minute, second, ms);
        return 0;
    }
    char* p = put_digits(text, d.year, 4);
    *p++ = '-';
    p = put_digits(p, d.month, 2);
    *p++ = '-';
    p = put_digits(p, d.day, 2);
    *p++ = 'T';
    p = put_digits(p, t.time.hour, 2);
    *p++ = ':';
    p = put_digits(p, t.time.minute, 2);
    *p++ = ':';
    p = put_digits(p, second, 2);
    *p++ = '.';
    p = put_digits(p, ms, 3);
    *p++ = 'Z';
    *p = '\0';
    return 1;
}

// ---- The standard atmosphere -------------------------------------------------------------

// Above 44,330 m the formula's base turns negative: no air is left.
double standard_pressure_hpa(double alt_m) {
    const double base = 1.0 - 2.25577e-5 * alt_m;
    return base > 0.0 ? 1013.25 * std::pow(base, 5.25588) : 0.0;
}

double standard_temperature_c(double alt_m) {
    return 15.0 - 0.0065 * alt_m;
}

// ---- The sun ----------------------------------------------------------------------------

sun_observed sun_observe(const utc_instant& at, double lat, double lon_east, double alt_m,
                         double pressure_hpa, double temperature_c) {
    sun_observed r{NAN, NAN, NAN, NAN, NAN, NAN, -1};
    double utc1, utc2, tai1, tai2, tt1, tt2, ut11, ut12;
    const int js = eraDtf2d("UTC", at.date.year, at.date.month, at.date.day, at.time.hour,
                            at.time.minute, at.time.second + at.fraction, &utc1, &utc2);
    const int jt = js < 0 ? -1 : eraUtctai(utc1, utc2, &tai1, &tai2);
    if (jt < 0) return r;
    eraTaitt(tai1, tai2, &tt1, &tt2);
    // UT1 = UTC. The quasi-JD of eraDtf2d counts a day of 86,401 s as one day,
    // so TAI less it is no TAI - UTC on such a day: eraUtcut1 takes the day's
    // own TAI - UTC.
    if (eraUtcut1(utc1, utc2, 0.0, &ut11, &ut12) < 0) return r;

    double pvh[2][3], pvb[2][3];
    epv_interpolated(tt1, tt2, pvh, pvb);
    double x, y, s;
    xys_interpolated(tt1, tt2, &x, &y, &s);
    const double theta = eraEra00(ut11, ut12);
    const double sp = eraSp00(tt1, tt2);
    double refa, refb;
    eraRefco(pressure_hpa, temperature_c, 0.0, 1.6, &refa, &refb);
    const double elong = lon_east * deg, phi = lat * deg;
    eraASTROM astrom;
    eraApco(tt1, tt2, pvb, pvh[0], x, y, s, theta, elong, phi, alt_m, 0.0, 0.0, sp, refa, refb,
            &astrom);

    // From the observer toward the sun, with aberration, in CIRS.
    double toward[3], aberrated[3], cirs[3];
    eraSxp(-1.0, astrom.eh, toward);
    eraAb(toward, astrom.v, astrom.em, astrom.bm1, aberrated);
    eraRxp(astrom.bpn, aberrated, cirs);
    double ri, di;
    eraC2s(cirs, &ri, &di);
    ri = eraAnp(ri);

    double aob, zob, hob, dob, rob;
    eraAtioq(ri, di, &astrom, &aob, &zob, &hob, &dob, &rob);
    const double apparent = zob;
    eraASTROM airless = astrom;
    airless.refa = 0.0;
    airless.refb = 0.0;
    eraAtioq(ri, di, &airless, &aob, &zob, &hob, &dob, &rob);

    // The observer's heliocentric velocity: eraApco's barycentric one (the
    // Earth's and the site's turning with it, eraPvtob's, in units of c) less
    // the sun's barycentric velocity, pvb - pvh.
    double velocity[3]; // m/s
    for (int i = 0; i < 3; ++i)
        velocity[i] =
            astrom.v[i] * ERFA_CMPS + (pvh[1][i] - pvb[1][i]) * (ERFA_DAU / seconds_per_day);

    r.zenith = zob / deg;
    r.apparent_zenith = apparent / deg;
    r.refraction = (zob - apparent) / deg;
    r.azimuth = aob / deg;
    r.distance_au = eraPm(pvh[0]);
    r.doppler_ppm = eraPdp(astrom.eh, velocity) / ERFA_CMPS * 1e6;
    // ERFA's own status for this instant (eraDat's 1): a year before 1960 or
    // years past the library's release, where its TT - UTC is a guess. That of
    // eraDtf2d and eraUtctai also looks at the next day's.
    const double of_day =
        (at.time.hour * 3600.0 + at.time.minute * 60.0 + at.time.second + at.fraction) /
        seconds_per_day;
    double dat;
    r.status =
        eraDat(at.date.year, at.date.month, at.date.day, of_day < 1.0 ? of_day : 1.0, &dat) == 1
            ? 1
            : 0;
    return r;
}
