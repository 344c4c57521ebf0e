// calendar.cpp: days of a month, the one-step date carry, shifting a date and time
// of day by seconds, Julian days both ways, a floating-point modulo and the English
// month abbreviations. Nothing here keeps state; every operation works on records
// the caller owns. Only days_in_month reports anything (a bad month).
//
// Arithmetic that could overflow on absurd input is done so that it cannot: the
// 32-bit parts of the clock wrap, the 64-bit second count wraps, double to integer
// conversions go through trunc_to_int32/trunc_to_int64, and the Julian-day sums are
// formed in 64 bits, where every 32-bit date fits.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "astro/astro.h"
#include "astro/formats.h"
#include "base/int_math.h"

// Julian days at or below this one are read as dates of the Julian calendar: the
// last moment before 15 October 1582 (Gregorian), the day of the reform.
static constexpr double reform_jd = 2299160.5;

static constexpr int64_t seconds_per_day = 86400;

// Months with 31 days (1, 3, 5, 7, 8, 10, 12), with 30 days (4, 6, 9, 11) and
// February, as bit masks over 1 << month.
static constexpr unsigned long_months = 0x15AA;
static constexpr unsigned short_months = 0x0A50;
static constexpr unsigned february = 0x0004;

static bool is_leap_year(int year) {
    // Signed remainders: -4 and -400 are leap years, -100 is not.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int days_in_month(int month, int year) {
    // Tested as unsigned, so every negative month falls out with those above 12.
    const unsigned m = static_cast<unsigned>(month);
    if (m <= 12) {
        const unsigned bit = 1u << m;
        if (bit & long_months) return 31;
        if (bit & short_months) return 30;
        if (bit & february) return is_leap_year(year) ? 29 : 28;
    }
    std::fprintf(stderr, fmt_bad_month, month);
    return -1;
}

// The date's day has just been moved one step outside its month; bring it back.
// Moves at most one month and never looks at how far outside the day lies.
void adjust_date(cal_date* date) {
    const int n = days_in_month(date->month, date->year);
    if (date->day > 0) {
        if (date->day > n) {
            date->day = 1;
            date->month = wrap_add32(date->month, 1);
            if (date->month > 12) {
                date->month = 1;
                date->year = wrap_add32(date->year, 1);
            }
        }
    } else if (date->month == 1) {
        date->day = 31;
        date->month = 12;
        date->year = wrap_add32(date->year, -1);
    } else {
        date->month = wrap_add32(date->month, -1);
        date->day = days_in_month(date->month, date->year);
    }
}

static int64_t wrap_add64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Day number of a date on the Gregorian calendar (leap years as days_in_month has
// them, before 1582 too), 0 on 1 March of year 0. Any month and day are taken: the
// month is folded into the year and the day counts on from the 1st, so every 32-bit
// date has a number and the sums stay far inside 64 bits.
static int64_t day_number(const cal_date& date) {
    const int64_t months = static_cast<int64_t>(date.month) - 3;          // from March of `year`
    const int64_t years = months >= 0 ? months / 12 : (months - 11) / 12; // rounded down
    const int64_t year = date.year + years;
    const int64_t month = months - years * 12; // March is 0
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * month + 2) / 5; // of the year that starts in March
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era + (static_cast<int64_t>(date.day) - 1);
}

// The date of a day number; a year beyond 32 bits keeps its low 32 bits. doy is
// left as it was.
static void date_of_day_number(int64_t n, cal_date* date) {
    const int64_t era = (n >= 0 ? n : n - 146096) / 146097;
    const int64_t day_of_era = n - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t month = (5 * day_of_year + 2) / 153; // March is 0
    const int64_t year = year_of_era + era * 400 + (month >= 10 ? 1 : 0);
    date->day = static_cast<int32_t>(day_of_year - (153 * month + 2) / 5 + 1);
    date->month = static_cast<int32_t>(month < 10 ? month + 3 : month - 9);
    date->year = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(year)));
}

// Adds `seconds` to the date and time of day. The fraction of a second is dropped
// first (a shift of 0 included), whole days are carried into the date until the
// time of day lies in 00:00:00 to 23:59:59, and day_frac and doy are left as they
// were. The first day of the carry is the one-step carry of adjust_date, so a date
// just outside its month comes back as it always has; further days are counted on
// the calendar from there, never one by one, so no shift can take long.
void adjust_date_time(cal_date* date, clock_time* time, int64_t seconds) {
    const int32_t clock = wrap_add32(wrap_mul32(time->hour, 3600), wrap_mul32(time->minute, 60));
    int64_t total = trunc_to_int64(static_cast<double>(clock) + time->second);
    total = wrap_add64(total, seconds);

    // Whole days and the time of day, rounded down; % keeps clear of the overflow
    // that days * 86400 would meet near the ends of the 64-bit range.
    int64_t days = total / seconds_per_day;
    int64_t rest = total % seconds_per_day;
    if (rest < 0) {
        rest += seconds_per_day;
        days -= 1;
    }

    if (days != 0) {
        const int32_t step = days > 0 ? 1 : -1;
        date->day = wrap_add32(date->day, step);
        adjust_date(date);
        days -= step;
    }
    if (days != 0) date_of_day_number(day_number(*date) + days, date);

    const int64_t hours = rest / 3600;
    const int64_t minutes = (rest - hours * 3600) / 60;
    time->hour = static_cast<int32_t>(hours);
    time->minute = static_cast<int32_t>(minutes);
    time->second = static_cast<double>(rest - hours * 3600 - minutes * 60);
}

// The integer parts of the Julian-day formula for the calendar year y and month m,
// the months January and February already counted as 13 and 14 of the year before.
namespace {
struct jd_parts {
    int64_t b; // Gregorian correction 2 - A + A/4, A = y/100
    int64_t c; // whole part of 365.25 (y + 4716)
    int64_t d; // whole part of 30.601 (m + 1)
};
} // namespace

static jd_parts julian_day_parts(int64_t y, int64_t m) {
    const int64_t a = y / 100;
    jd_parts p;
    p.b = 2 - a + a / 4;
    p.c = trunc_to_int64(365.25 * static_cast<double>(y + 4716));
    p.d = trunc_to_int64(30.601 * static_cast<double>(m + 1));
    return p;
}

// Julian day of the date and time of day: Gregorian calendar, Julian calendar up to
// the reform. Also writes day_frac (when it is below 1) and doy.
double jul_date(cal_date* date, clock_time* time) {
    int64_t y = date->year;
    int64_t m = date->month;
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    const jd_parts p = julian_day_parts(y, m);

    // A day_frac of 1 or more is taken as given, so callers can add whole days.
    if (time->day_frac < 1.0)
        time->day_frac = (time->hour + (time->minute + time->second / 60) / 60) / 24;

    const int64_t days = p.d + p.c + date->day;
    double jd = static_cast<double>(days) + time->day_frac + static_cast<double>(p.b) - 1524.5;
    const bool julian_calendar = jd <= reform_jd;
    if (julian_calendar) jd = static_cast<double>(days) + time->day_frac - 1524.5;

    // 0 h on 1 January is day 0 of the year: 1 January as month 13 of the year before.
    const jd_parts jan = julian_day_parts(static_cast<int64_t>(date->year) - 1, 13);
    const int64_t jan_b = julian_calendar ? 0 : jan.b;
    const double jan_jd = static_cast<double>(jan.d + jan.c + 1 + jan_b) - 1524.5;
    date->doy = trunc_to_int32(jd - jan_jd);
    return jd;
}

// Calendar date and time of day of a Julian day; nothing is rounded, so a time that
// is not a whole number of seconds in binary comes out just below it. doy and
// day_frac are left as they are.
int date_jul(cal_date* date, clock_time* time, double jd) {
    const double z = std::floor(jd + 0.5);
    const double f = jd + 0.5 - z;
    double a = z;
    if (!(z < 2299161)) {
        const double alpha = std::floor((z - 1867216.25) / 36524.25);
        a = z + 1 + alpha - std::floor(alpha / 4);
    }
    const double b = a + 1524;
    const double c = std::floor((b - 122.1) / 365.25);
    const double d = std::floor(365.25 * c);
    const double e = std::floor((b - d) / 30.6001);

    const double day = b - d - std::floor(30.6001 * e) + f;
    const double month = e < 14 ? e - 1 : e - 13;
    const double year = month > 2 ? c - 4716 : c - 4715;
    date->year = trunc_to_int32(std::floor(year));
    date->month = trunc_to_int32(std::floor(month));
    date->day = trunc_to_int32(std::floor(day));

    // The fraction keeps the sign of jd - 0.5.
    double whole;
    double s = 86400 * std::modf(jd - 0.5, &whole);
    const double hour = std::floor(s / 3600);
    s = s - hour * 3600;
    const double minute = std::floor(s / 60);
    time->hour = trunc_to_int32(hour);
    time->minute = trunc_to_int32(minute);
    time->second = s - minute * 60;
    return 0;
}

// x modulo n, from 0 to below n, for a positive n and |x| below 2^31. The modulus
// comes first, as in the header and as one reads "modulo n of x"; nothing in the
// tool calls this, so the order only has to be the same everywhere. Outside that
// domain the result means nothing but is still computed without undefined
// behaviour; a modulus of 0, which has no remainder at all, gives NaN.
double mod(int n, double x) {
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    const int64_t i = trunc_to_int32(x);
    if (x >= 0) return static_cast<double>(i % n) + (x - static_cast<double>(i));
    const double t = static_cast<double>(i) - x; // the fraction the truncation lost
    const int64_t q = -i % n;
    double r = static_cast<double>(n - q) - t;
    if (r >= n) r -= n;
    return r;
}

static constexpr const char* month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 1 to 12 for a text whose first three characters are an English month
// abbreviation (case-sensitive), 0 otherwise. A shorter text must be terminated.
int months(const char* text) {
    if (text == nullptr) return 0;
    for (int k = 0; k < 12; ++k)
        if (std::strncmp(text, month_names[k], 3) == 0) return k + 1;
    return 0;
}

// Whole eras of 400 years (146,097 days) from 0000-03-01, so that the leap day
// ends its year; the day of the era and its year and day of year from that.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int32_t* y, int32_t* m, int32_t* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int32_t>(yoe + era * 400 + (*m <= 2));
}
