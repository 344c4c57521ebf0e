// Calendar and clock arithmetic, Julian days, the solar position and the Earth
// radius, checked against hand-worked and published figures.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <erfa.h>
#include <erfam.h>
#include <gtest/gtest.h>

#include "astro/astro.h"

namespace {

constexpr int32_t int_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int_max = std::numeric_limits<int32_t>::max();
constexpr int64_t long_min = std::numeric_limits<int64_t>::min();
constexpr int64_t long_max = std::numeric_limits<int64_t>::max();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A heap copy of exactly strlen + 1 bytes, so the address sanitizer sees any read
// past the terminator of a short text.
std::vector<char> exact_copy(const char* text) {
    return std::vector<char>(text, text + std::strlen(text) + 1);
}

// ---- Days of a month ------------------------------------------------------------------

struct month_case {
    int month;
    int year;
    int want;
};

// clang-format off
constexpr month_case month_cases[] = {
    {1, 2010, 31}, {2, 2010, 28}, {3, 2010, 31},  {4, 2010, 30},  {5, 2010, 31},  {6, 2010, 30},
    {7, 2010, 31}, {8, 2010, 31}, {9, 2010, 30},  {10, 2010, 31}, {11, 2010, 30}, {12, 2010, 31},
    // February: every 4th year, not every 100th, but every 400th; the same rule for
    // negative years through signed remainders.
    {2, 2000, 29}, {2, 2004, 29}, {2, -4, 29},    {2, -400, 29},  {2, 0, 29},
    {2, 1900, 28}, {2, 2003, 28}, {2, -100, 28},  {2, -1, 28},
};
// clang-format on

TEST(calendar, days_in_month) {
    for (const auto& c : month_cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.year));
        testing::internal::CaptureStderr();
        EXPECT_EQ(days_in_month(c.month, c.year), c.want);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(calendar, days_in_month_bad_month) {
    // Month 0 matches no mask; the others fail the unsigned range test (also the
    // ones whose bit would lie beyond the width of the mask).
    struct bad_case {
        int month;
        const char* message;
    };
    const bad_case cases[] = {
        {0, "Error:   Bad month number given:  0\n"},
        {13, "Error:   Bad month number given:  13\n"},
        {-1, "Error:   Bad month number given:  -1\n"},
        {32, "Error:   Bad month number given:  32\n"},
        {int_max, "Error:   Bad month number given:  2147483647\n"},
        {int_min, "Error:   Bad month number given:  -2147483648\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month);
        testing::internal::CaptureStderr();
        EXPECT_EQ(days_in_month(c.month, 2000), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

// ---- One-step carry -------------------------------------------------------------------

struct carry_case {
    const char* what;
    cal_date in;
    cal_date want;
};

constexpr carry_case carry_cases[] = {
    {"far past the end: one month only", {2010, 3, 35, 77}, {2010, 4, 1, 77}},
    {"far before the start: last of the month before", {2004, 3, -5, 77}, {2004, 2, 29, 77}},
    {"day 0 of March, common year", {2003, 3, 0, 77}, {2003, 2, 28, 77}},
    {"day 0 of January", {2010, 1, 0, 77}, {2009, 12, 31, 77}},
    {"past December", {2010, 12, 32, 77}, {2011, 1, 1, 77}},
    {"past a 30-day month", {2010, 4, 31, 77}, {2010, 5, 1, 77}},
    {"day 0 of May: 30 April", {2010, 5, 0, 77}, {2010, 4, 30, 77}},
    {"inside the month", {2010, 3, 31, 77}, {2010, 3, 31, 77}},
    {"29 February of a leap year stays", {2000, 2, 29, 77}, {2000, 2, 29, 77}},
    {"29 February of 1900 moves on", {1900, 2, 29, 77}, {1900, 3, 1, 77}},
};

TEST(calendar, adjust_date) {
    for (const auto& c : carry_cases) {
        SCOPED_TRACE(c.what);
        cal_date d = c.in;
        adjust_date(&d);
        EXPECT_EQ(d.year, c.want.year);
        EXPECT_EQ(d.month, c.want.month);
        EXPECT_EQ(d.day, c.want.day);
        EXPECT_EQ(d.doy, 77); // never touched
    }
}

TEST(calendar, adjust_date_bad_month_reports_it) {
    // The carry does not validate: the month's day count is the -1 of the message.
    cal_date d{2010, 13, 5, 0};
    testing::internal::CaptureStderr();
    adjust_date(&d);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error:   Bad month number given:  13\n");
    EXPECT_EQ(d.day, 1);
}

// ---- Shift by seconds -----------------------------------------------------------------

struct hms {
    int32_t hour, minute;
    double second;
};

struct shift_case {
    const char* what;
    cal_date date;
    hms time;
    int64_t shift;
    cal_date want_date;
    hms want_time;
};

// clang-format off
constexpr shift_case shift_cases[] = {
    {"the fraction goes before the carry",
     {2010, 3, 14, 0}, {23, 59, 59.7}, 1,       {2010, 3, 15, 0},  {0, 0, 0.0}},
    {"into the new year",
     {2010, 12, 31, 0}, {23, 0, 0.0},  3600,    {2011, 1, 1, 0},   {0, 0, 0.0}},
    {"back into a leap day",
     {2004, 3, 1, 0},   {0, 30, 0.0},  -3600,   {2004, 2, 29, 0},  {23, 30, 0.0}},
    {"back into 28 February",
     {2003, 3, 1, 0},   {0, 30, 0.0},  -3600,   {2003, 2, 28, 0},  {23, 30, 0.0}},
    {"back into the old year",
     {2010, 1, 1, 0},   {0, 0, 0.0},   -1,      {2009, 12, 31, 0}, {23, 59, 59.0}},
    {"1900 has no 29 February",
     {1900, 2, 28, 0},  {23, 0, 0.0},  7200,    {1900, 3, 1, 0},   {1, 0, 0.0}},
    {"2000 has one",
     {2000, 2, 28, 0},  {23, 0, 0.0},  7200,    {2000, 2, 29, 0},  {1, 0, 0.0}},
    {"a shift of 0 drops the fraction",
     {2010, 5, 5, 0},   {12, 34, 56.78}, 0,     {2010, 5, 5, 0},   {12, 34, 56.0}},
    {"the last second of the day",
     {2010, 5, 5, 0},   {23, 59, 59.0}, 0,      {2010, 5, 5, 0},   {23, 59, 59.0}},
    {"exactly midnight",
     {2010, 5, 5, 0},   {23, 59, 59.0}, 1,      {2010, 5, 6, 0},   {0, 0, 0.0}},
    // Toward zero, not down: -0.5 s is second 0 of the same day.
    {"a negative fraction truncates toward zero",
     {2010, 5, 5, 0},   {0, 0, -0.5},  0,       {2010, 5, 5, 0},   {0, 0, 0.0}},
    // Whole days are carried until the time of day lies within the day.
    {"two days on",
     {2010, 5, 5, 0},   {12, 0, 0.0},  172800,  {2010, 5, 7, 0},   {12, 0, 0.0}},
    {"two days back",
     {2010, 5, 5, 0},   {12, 0, 0.0},  -172800, {2010, 5, 3, 0},   {12, 0, 0.0}},
    {"a day and a half back: midnight",
     {2010, 5, 5, 0},   {12, 0, 0.0},  -129600, {2010, 5, 4, 0},   {0, 0, 0.0}},
    {"back past whole days: the time counts up from midnight",
     {2010, 5, 5, 0},   {12, 0, 0.0},  -172890, {2010, 5, 3, 0},   {11, 58, 30.0}},
    {"three days on from 19:00",
     {2010, 6, 21, 0},  {19, 0, 0.0},  259200,  {2010, 6, 24, 0},  {19, 0, 0.0}},
    {"over a leap day",
     {2004, 2, 27, 0},  {6, 0, 0.0},   259200,  {2004, 3, 1, 0},   {6, 0, 0.0}},
    {"1900 has no 29 February, also days on",
     {1900, 2, 27, 0},  {6, 0, 0.0},   259200,  {1900, 3, 2, 0},   {6, 0, 0.0}},
    {"400 years back",
     {2000, 3, 1, 0},   {0, 0, 0.0},   -146097LL * 86400, {1600, 3, 1, 0}, {0, 0, 0.0}},
    {"the largest -t",
     {2010, 6, 21, 0},  {19, 0, 0.0},  2147483647, {2078, 7, 9, 0}, {22, 14, 7.0}},
    {"the smallest -t",
     {2010, 6, 21, 0},  {19, 0, 0.0},  -2147483648LL, {1942, 6, 3, 0}, {15, 45, 52.0}},
    // The first day is the one-step carry: 36 March is 1 April, one day on the 2nd.
    {"a date outside its month",
     {2010, 3, 35, 0},  {0, 0, 0.0},   172800,  {2010, 4, 2, 0},   {0, 0, 0.0}},
};
// clang-format on

TEST(calendar, adjust_date_time) {
    for (const auto& c : shift_cases) {
        SCOPED_TRACE(c.what);
        cal_date d = c.date;
        d.doy = 99;
        clock_time t{0.125, c.time.hour, c.time.minute, c.time.second};
        adjust_date_time(&d, &t, c.shift);
        EXPECT_EQ(d.year, c.want_date.year);
        EXPECT_EQ(d.month, c.want_date.month);
        EXPECT_EQ(d.day, c.want_date.day);
        EXPECT_EQ(t.hour, c.want_time.hour);
        EXPECT_EQ(t.minute, c.want_time.minute);
        EXPECT_EQ(t.second, c.want_time.second); // whole seconds are exact
        EXPECT_EQ(t.day_frac, 0.125);            // not updated by a shift
        EXPECT_EQ(d.doy, 99);
    }
}

// A shift of many days gives what as many one-day shifts give, forward and back.
TEST(calendar, adjust_date_time_carries_days_as_single_steps_do) {
    const cal_date starts[] = {
        {2010, 5, 5, 0}, {1999, 12, 31, 0}, {2000, 2, 29, 0}, {1582, 10, 4, 0}, {-4, 3, 1, 0}};
    const int64_t day_counts[] = {2, 31, 59, 366, 1461, 36524, 146097};
    for (const cal_date& start : starts) {
        for (const int64_t n : day_counts) {
            for (const int64_t sign : {1, -1}) {
                SCOPED_TRACE(std::to_string(start.year) + "-" + std::to_string(start.month) + "-" +
                             std::to_string(start.day) + " by " + std::to_string(sign * n) +
                             " days");
                cal_date stepped = start;
                clock_time t{0.0, 6, 30, 15.0};
                for (int64_t k = 0; k < n; ++k)
                    adjust_date_time(&stepped, &t, sign * 86400);
                cal_date at_once = start;
                clock_time u{0.0, 6, 30, 15.0};
                adjust_date_time(&at_once, &u, sign * n * 86400);
                EXPECT_EQ(at_once.year, stepped.year);
                EXPECT_EQ(at_once.month, stepped.month);
                EXPECT_EQ(at_once.day, stepped.day);
                EXPECT_EQ(u.hour, 6);
                EXPECT_EQ(u.minute, 30);
                EXPECT_EQ(u.second, 15.0);
            }
        }
    }
}

TEST(calendar, adjust_date_time_absurd_input) {
    // Wrapping sums and checked conversions: none of these may trip the sanitizers
    // or take long. Whatever the shift, the date is a calendar date and the time
    // of day lies in 00:00:00 to 23:59:59.
    struct absurd_case {
        int32_t hour, minute;
        double second;
        int64_t shift;
    };
    const absurd_case cases[] = {
        {12, 0, 0.0, long_max},
        {12, 0, 0.0, long_min},
        {0, 0, 0.0, long_min},
        {23, 59, 59.0, long_max},
        {int_max, int_max, 0.0, 0},
        {int_min, int_min, 0.0, -1},
        {0, 0, nan, 0},
        {0, 0, inf, 5},
        {0, 0, -inf, -5},
        {0, 0, 1e300, long_max},
        {0, 0, 9.3e18, 0},
        {0, 0, -9.3e18, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + " " + std::to_string(c.second) + " " +
                     std::to_string(c.shift));
        cal_date d{2010, 5, 5, 0};
        clock_time t{0.0, c.hour, c.minute, c.second};
        adjust_date_time(&d, &t, c.shift);
        EXPECT_GE(d.month, 1);
        EXPECT_LE(d.month, 12);
        EXPECT_GE(d.day, 1);
        EXPECT_LE(d.day, 31);
        EXPECT_GE(t.hour, 0);
        EXPECT_LT(t.hour, 24);
        EXPECT_GE(t.minute, 0);
        EXPECT_LT(t.minute, 60);
        EXPECT_GE(t.second, 0.0);
        EXPECT_LT(t.second, 60.0);
    }
    // Dates far outside the calendar: the carry wraps instead of overflowing.
    for (cal_date d0 : {cal_date{int_max, 12, 31, 0}, cal_date{int_min, 1, 1, 0},
                        cal_date{2010, 5, int_max, 0}, cal_date{2010, 5, int_min, 0}}) {
        cal_date d = d0;
        clock_time t{0.0, 0, 0, 0.0};
        adjust_date_time(&d, &t, d0.day > 0 ? 86400 : -86400);
        t = clock_time{0.0, 0, 0, 0.0};
        adjust_date_time(&d, &t, d0.day > 0 ? -86400 : 86400);
    }
    // Many days from such dates, and from months far outside 1 to 12.
    testing::internal::CaptureStderr(); // the carry names the bad months
    for (cal_date d0 : {cal_date{int_max, 12, 31, 0}, cal_date{int_min, 1, 1, 0},
                        cal_date{2010, int_max, 5, 0}, cal_date{2010, int_min, 5, 0},
                        cal_date{int_max, int_min, int_max, 0}, cal_date{int_min, 0, int_min, 0}}) {
        for (int64_t shift : {int64_t{3 * 86400}, int64_t{-3 * 86400}, long_max, long_min}) {
            cal_date d = d0;
            clock_time t{0.0, 0, 0, 0.0};
            adjust_date_time(&d, &t, shift);
            EXPECT_GE(t.hour, 0);
            EXPECT_LT(t.hour, 24);
        }
    }
    testing::internal::GetCapturedStderr();
}

// ---- Julian day -----------------------------------------------------------------------

struct jd_case {
    const char* what;
    cal_date date;
    int32_t hour, minute;
    double second;
    double day_frac; // as found in the record
    double want_jd;
    int32_t want_doy;
    double want_day_frac;
};

// clang-format off
constexpr jd_case jd_cases[] = {
    {"J2000.0",                  {2000, 1, 1, 0},   12, 0, 0.0, 0.0, 2451545.0, 0,   0.5},
    {"JD 0",                     {-4712, 1, 1, 0},  12, 0, 0.0, 0.0, 0.0,       0,   0.5},
    {"last Julian-calendar day", {1582, 10, 4, 0},  0,  0, 0.0, 0.0, 2299159.5, 276, 0.0},
    {"first Gregorian day",      {1582, 10, 15, 0}, 12, 0, 0.0, 0.0, 2299161.0, 287, 0.5},
    // Its midnight lies at the reform's limit and is read as a Julian-calendar date.
    {"15 Oct 1582, midnight",    {1582, 10, 15, 0}, 0,  0, 0.0, 0.0, 2299170.5, 287, 0.0},
    {"1 Mar 2004 (leap year)",   {2004, 3, 1, 0},   0,  0, 0.0, 0.0, 2453065.5, 60,  0.0},
    {"31 Dec 2000 (leap year)",  {2000, 12, 31, 0}, 0,  0, 0.0, 0.0, 2451909.5, 365, 0.0},
    {"31 Dec 2010",              {2010, 12, 31, 0}, 0,  0, 0.0, 0.0, 2455561.5, 364, 0.0},
    // A day_frac of 1 or more is used as given; below 1 it comes from the clock.
    {"day_frac 1.5 kept",        {2000, 1, 1, 0},   0,  0, 0.0, 1.5, 2451546.0, 1,   1.5},
    {"day_frac 0.3 replaced",    {2000, 1, 1, 0},   12, 0, 0.0, 0.3, 2451545.0, 0,   0.5},
};
// clang-format on

// Day numbers from 1970-01-01, checked against ERFA's Julian dates (MJD 40587 is
// 1970-01-01) and back, at the ends of the years the loggers and slices take.
TEST(calendar, days_from_civil_and_back) {
    struct day_case {
        int32_t y, m, d;
    };
    constexpr day_case cases[] = {{1970, 1, 1}, {1969, 12, 31}, {2000, 2, 29},  {1900, 3, 1},
                                  {1, 1, 1},    {9999, 12, 31}, {2016, 12, 31}, {1600, 2, 29}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        double djm0 = 0, djm = 0;
        ASSERT_EQ(eraCal2jd(c.y, c.m, c.d, &djm0, &djm), 0);
        const int64_t days = days_from_civil(c.y, c.m, c.d);
        EXPECT_EQ(days, static_cast<int64_t>(djm) - 40587);
        int32_t y = 0, m = 0, d = 0;
        civil_from_days(days, &y, &m, &d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
}

TEST(calendar, jul_date) {
    for (const auto& c : jd_cases) {
        SCOPED_TRACE(c.what);
        cal_date d = c.date;
        clock_time t{c.day_frac, c.hour, c.minute, c.second};
        EXPECT_EQ(jul_date(&d, &t), c.want_jd); // whole and half days are exact
        EXPECT_EQ(d.doy, c.want_doy);
        EXPECT_EQ(t.day_frac, c.want_day_frac);
        EXPECT_EQ(d.year, c.date.year);
        EXPECT_EQ(d.month, c.date.month);
        EXPECT_EQ(d.day, c.date.day);
    }
}

TEST(calendar, jul_date_sputnik) {
    cal_date d{1957, 10, 4, 0};
    clock_time t{0.0, 19, 26, 24.0};
    // 0.81 of a day has no exact binary form; near 2.4e6 doubles lie 4.7e-10 apart.
    EXPECT_NEAR(jul_date(&d, &t), 2436116.31, 1e-8);
    EXPECT_NEAR(t.day_frac, 0.81, 1e-15);
    EXPECT_EQ(d.doy, 276);
}

TEST(calendar, jul_date_absurd_input) {
    const cal_date dates[] = {{int_max, int_max, int_max, 0},
                              {int_min, int_min, int_min, 0},
                              {int_min, 2, 1, 0},
                              {int_max, 3, int_min, 0}};
    for (const cal_date& d0 : dates) {
        cal_date d = d0;
        clock_time t{0.0, int_max, int_min, 1e300};
        (void)jul_date(&d, &t);
        d = d0;
        t = clock_time{nan, 0, 0, 0.0};
        (void)jul_date(&d, &t);
    }
    // Every 32-bit year still gives the right whole Julian day: 1 January of year y
    // (Gregorian) lies 146097 days on per 400 years.
    cal_date a{2000, 1, 1, 0};
    cal_date b{2000 + 400 * 5000000, 1, 1, 0};
    clock_time t{0.0, 12, 0, 0.0};
    const double ja = jul_date(&a, &t);
    const double jb = jul_date(&b, &t);
    EXPECT_EQ(jb - ja, 146097.0 * 5000000);
}

// ---- Date from a Julian day -----------------------------------------------------------

struct date_jul_case {
    double jd;
    cal_date want;
    int32_t hour, minute;
    double second;
};

constexpr date_jul_case date_jul_cases[] = {
    {2451545.0, {2000, 1, 1, 0}, 12, 0, 0.0},
    {2299160.5, {1582, 10, 15, 0}, 0, 0, 0.0},
    {2299159.5, {1582, 10, 4, 0}, 0, 0, 0.0},
    {2455561.75, {2010, 12, 31, 0}, 6, 0, 0.0},
    {2451909.5, {2000, 12, 31, 0}, 0, 0, 0.0},
    // The time comes from the signed fraction of jd - 0.5: before day 0.5 it is
    // negative, so noon of day 0 reads as hour -12 of 1 January -4712.
    {0.0, {-4712, 1, 1, 0}, -12, 0, 0.0},
};

TEST(calendar, date_jul) {
    for (const auto& c : date_jul_cases) {
        SCOPED_TRACE(std::to_string(c.jd));
        cal_date d{0, 0, 0, 42};
        clock_time t{0.25, 0, 0, 0.0};
        EXPECT_EQ(date_jul(&d, &t, c.jd), 0);
        EXPECT_EQ(d.year, c.want.year);
        EXPECT_EQ(d.month, c.want.month);
        EXPECT_EQ(d.day, c.want.day);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.minute, c.minute);
        EXPECT_EQ(t.second, c.second); // fractions of a day that are exact in binary
        EXPECT_EQ(d.doy, 42);          // left as they were
        EXPECT_EQ(t.day_frac, 0.25);
    }
}

TEST(calendar, date_jul_does_not_round) {
    cal_date d{2010, 6, 21, 0};
    clock_time t{0.0, 22, 0, 0.0};
    const double jd = jul_date(&d, &t);
    cal_date back{};
    clock_time tb{};
    date_jul(&back, &tb, jd);
    EXPECT_EQ(back.year, 2010);
    EXPECT_EQ(back.month, 6);
    EXPECT_EQ(back.day, 21);
    // 22 h is 0.91666… of a day; the double just below it gives 21:59:59.99998…
    EXPECT_EQ(tb.hour, 21);
    EXPECT_EQ(tb.minute, 59);
    EXPECT_GT(tb.second, 59.9999);
    EXPECT_LT(tb.second, 60.0);
}

TEST(calendar, date_jul_absurd_input) {
    for (double jd : {nan, inf, -inf, 1e300, -1e300, 1e15, -1e15}) {
        cal_date d{};
        clock_time t{};
        EXPECT_EQ(date_jul(&d, &t, jd), 0);
    }
}

// ---- Modulo ---------------------------------------------------------------------------

TEST(calendar, mod) {
    struct mod_case {
        int n;
        double x;
        double want;
        double tolerance; // 0: exact
    };
    const mod_case cases[] = {
        // -3.7 loses 0.7 in truncation, which is not exact in binary.
        {360, -3.7, 356.3, 1e-12},
        {360, -360.0, 0.0, 0},
        {360, 725.5, 5.5, 0},
        {360, 0.0, 0.0, 0},
        {360, 360.0, 0.0, 0},
        {360, 359.5, 359.5, 0},
        {360, -0.5, 359.5, 0},
        {360, -720.25, 359.75, 0},
        {7, -1.0, 6.0, 0},
        {7, -7.0, 0.0, 0},
        {7, 15.25, 1.25, 0},
        {1, -2.5, 0.5, 0},
        {360, -2147483647.0, 360.0 - 2147483647 % 360, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.x));
        const double r = mod(c.n, c.x);
        if (c.tolerance == 0) {
            EXPECT_EQ(r, c.want);
        } else {
            EXPECT_NEAR(r, c.want, c.tolerance);
        }
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, c.n);
    }
}

TEST(calendar, mod_absurd_input) {
    // Outside its domain the result has no meaning, but nothing may trap: a
    // modulus of 0 has no remainder and gives NaN.
    for (int n : {360, 1, -1, -360, int_min, int_max})
        for (double x : {nan, inf, -inf, 1e300, -1e300, 2147483648.0, -2147483649.0, -2147483648.0})
            (void)mod(n, x);
    EXPECT_TRUE(std::isnan(mod(0, 5.0)));
    EXPECT_TRUE(std::isnan(mod(0, -5.0)));
}

// ---- Month abbreviations --------------------------------------------------------------

TEST(calendar, months) {
    struct months_case {
        const char* text;
        int want;
    };
    const months_case cases[] = {
        {"Jan", 1},
        {"Feb", 2},
        {"Mar", 3},
        {"Apr", 4},
        {"May", 5},
        {"Jun", 6},
        {"Jul", 7},
        {"Aug", 8},
        {"Sep", 9},
        {"Oct", 10},
        {"Nov", 11},
        {"Dec", 12},
        {"January", 1},
        {"Sept", 9},
        {"Dec 21 2010", 12},
        {"dec", 0},
        {"DEC", 0},
        {"dEc", 0},
        {"Xyz", 0},
        // Short texts, held in buffers of their own size.
        {"", 0},
        {"J", 0},
        {"Ja", 0},
        {"Ma", 0},
        {"De", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<char> text = exact_copy(c.text);
        EXPECT_EQ(months(text.data()), c.want);
    }
}

// ---- Reduce ---------------------------------------------------------------------------

TEST(sun, reduce) {
    struct reduce_case {
        double in;
        double want;
    };
    const reduce_case cases[] = {
        {-30.0, 330.0},
        {720.5, 0.5},
        {360.0, 0.0},
        {0.0, 0.0},
        {359.5, 359.5},
        {-719.0, 1.0},
        {1e6, 280.0},
        // The remainder -1e-14 plus 360 rounds to 360 itself.
        {-1e-14, 360.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        double a = c.in;
        reduce(&a);
        EXPECT_EQ(a, c.want);
    }
    double a = -360.0;
    reduce(&a);
    EXPECT_EQ(a, 0.0);
    EXPECT_TRUE(std::signbit(a)); // the remainder -0 is not below 0 and stays
    a = nan;
    reduce(&a);
    EXPECT_TRUE(std::isnan(a));
}

// ---- Solar position -------------------------------------------------------------------

// The listings print these angles and radii with four decimals; the figures must
// agree to that last digit, so they are compared as printed.
std::string four_decimals(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", x);
    return text;
}

struct sun_case {
    const char* what;
    cal_date date;
    int32_t hour;
    double lat, lon;
    const char* azimuth;
    const char* zenith;
};

constexpr sun_case sun_cases[] = {
    {"near noon: just east of south", {2010, 6, 21, 0}, 19, 40, 105, "358.5112", "16.5670"},
    {"morning: 10 degrees north of east", {2010, 6, 21, 0}, 14, 40, 105, "260.0025", "64.3910"},
    {"evening: west", {2010, 6, 21, 0}, 23, 40, 105, "90.4069", "52.2596"},
    // Polar night: the zenith angle is not clamped at 90. At the pole the
    // longitude has no say in it.
    {"north pole in winter", {2010, 12, 21, 0}, 19, 90, 0, nullptr, "113.4377"},
    {"north pole, other longitude", {2010, 12, 21, 0}, 19, 90, 105, nullptr, "113.4377"},
};

TEST(sun, az_and_zen) {
    for (const auto& c : sun_cases) {
        SCOPED_TRACE(c.what);
        cal_date d = c.date;
        clock_time t{0.0, c.hour, 0, 0.0};
        sun_pos s{};
        az_and_zen(&d, &t, &s, c.lat, c.lon);
        if (c.azimuth) {
            EXPECT_EQ(four_decimals(s.azimuth), c.azimuth);
        }
        EXPECT_EQ(four_decimals(s.zenith), c.zenith);
        EXPECT_EQ(t.day_frac, c.hour / 24.0);
        EXPECT_EQ(d.doy, c.date.month == 6 ? 171 : 354);
        EXPECT_EQ(s.earth_radius, 0.0); // left to rad_of_earth
    }
}

TEST(sun, az_and_zen_summer_solstice_2010) {
    cal_date d{2010, 6, 21, 0};
    clock_time t{0.0, 19, 0, 0.0};
    sun_pos s{};
    az_and_zen(&d, &t, &s, 40, 105);
    // Given to 17 digits: the very doubles.
    EXPECT_EQ(s.jd, 2455369.2916666665);
    EXPECT_EQ(t.day_frac, 0.7916666666666666);
    EXPECT_EQ(four_decimals(s.ra), "90.3263");
    EXPECT_EQ(four_decimals(s.dec), "23.4376");
    EXPECT_EQ(four_decimals(s.azimuth), "358.5112");
    EXPECT_EQ(four_decimals(s.zenith), "16.5670");
    EXPECT_EQ(d.doy, 171);
}

// ---- Earth radius ---------------------------------------------------------------------

TEST(sun, rad_of_earth) {
    struct radius_case {
        double lat;
        double azimuth; // from south toward west
        const char* want;
    };
    const radius_case cases[] = {
        {45, 0, "6367.3878"},  {45, 180, "6367.3878"}, // meridian: south, north
        {45, 90, "6388.8284"}, {45, 270, "6388.8284"}, // prime vertical: west, east
        {90, 0, "6399.5758"},  {90, 123.4, "6399.5758"}, {-90, 300, "6399.5758"}, // a^2/b
        {0, 0, "6335.4686"},   {0, 180, "6335.4686"},                             // b^2/a
        {0, 90, "6378.1350"},  {0, 270, "6378.1350"},                             // a
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lat) + " " + std::to_string(c.azimuth));
        sun_pos s{1, 2, 3, c.azimuth, 5, 0};
        rad_of_earth(&s, c.lat, 105);
        EXPECT_EQ(four_decimals(s.earth_radius), c.want);
        EXPECT_EQ(s.azimuth, c.azimuth);
        sun_pos other = s;
        rad_of_earth(&other, c.lat, -30); // the longitude does not enter
        EXPECT_EQ(other.earth_radius, s.earth_radius);
    }
}

// ---- The sun as observed, with ERFA --------------------------------------------------

// One published figure at one instant and site: value, expected, tolerance, as
// ERFA's own tests (vvd) check them. Parallax at the horizon is 8.79 arcsec
// (0.00244 deg), so a sun whose geocentric centre lies on the horizon has a
// topocentric zenith angle of 90.00244.
enum class quantity { zenith, apparent_zenith, azimuth, distance };
struct published_case {
    const char* what;
    utc_instant at;
    double lat, lon_east, alt, pressure, temperature;
    quantity q;
    double want, tolerance;
};

// The NREL Solar Position Algorithm report (Reda and Andreas, NREL/TP-560-34302):
// 17 October 2003, 12:30:30 at -7 h, 39.742476 N, 105.1786 W, 1830.14 m, 820 hPa,
// 11 C. Its refraction formula is not ERFA's: at this angle they differ by about
// 0.001 deg.
constexpr utc_instant spa_instant{{2003, 10, 17, 0}, {0, 19, 30, 30.0}, 0.0};
constexpr double spa_lat = 39.742476, spa_lon = -105.1786, spa_alt = 1830.14;

const published_case published_cases[] = {
    {"SPA report, apparent zenith", spa_instant, spa_lat, spa_lon, spa_alt, 820, 11,
     quantity::apparent_zenith, 50.11162, 0.002},
    {"SPA report, azimuth", spa_instant, spa_lat, spa_lon, spa_alt, 820, 11, quantity::azimuth,
     194.34024, 0.001},
    {"SPA report, Earth-sun distance", spa_instant, spa_lat, spa_lon, spa_alt, 820, 11,
     quantity::distance, 0.9965423, 1e-6},
    // The report's sunrise, 06:12:43 local: its geocentric centre 0.8333 deg below
    // the horizon. Its times are to the second (0.003 deg of the sun's motion).
    {"SPA report, sunrise at Golden",
     {{2003, 10, 17, 0}, {0, 13, 12, 43.0}, 0.0},
     spa_lat,
     spa_lon,
     spa_alt,
     820,
     11,
     quantity::zenith,
     90.8333 + 0.00244,
     0.005},
    // The report's transit, 11:46:04.97 local: the sun on the meridian, due south.
    {"SPA report, transit at Golden",
     {{2003, 10, 17, 0}, {0, 18, 46, 4.0}, 0.97},
     spa_lat,
     spa_lon,
     spa_alt,
     820,
     11,
     quantity::azimuth,
     180.0,
     0.01},
    // Meeus, Astronomical Algorithms, example 25.b: 1992 October 13.0 TD (TT - UTC
    // 59.184 s), R = 0.99760853 au from VSOP87.
    {"Meeus 25.b, 1992, Earth-sun distance",
     {{1992, 10, 12, 0}, {0, 23, 59, 0.0}, 0.816},
     0,
     0,
     0,
     1013.25,
     15,
     quantity::distance,
     0.99760853,
     1e-6},
    // The equinoxes put the sun on the celestial equator: on the horizon of both
    // poles, rising at the north pole in March, setting at the south pole. The
    // instants are published to the minute (the declination moves 0.0003 deg in one).
    // 2000 (US Naval Observatory): 20 March 07:35 UT.
    {"2000 March equinox, sunrise at the north pole",
     {{2000, 3, 20, 0}, {0, 7, 35, 0.0}, 0.0},
     90,
     0,
     0,
     1013.25,
     15,
     quantity::zenith,
     90.00244,
     0.0005},
    {"2000 March equinox, sunset at the south pole",
     {{2000, 3, 20, 0}, {0, 7, 35, 0.0}, 0.0},
     -90,
     0,
     0,
     1013.25,
     15,
     quantity::zenith,
     90.00244,
     0.0005},
    // 2100 (Espenak's table of equinoxes and solstices, 2001 to 2100): 20 March
    // 13:04 UT; its TT - UT of 2100 is a prediction, ERFA's a guess: 0.001 deg.
    {"2100 March equinox, sunrise at the north pole",
     {{2100, 3, 20, 0}, {0, 13, 4, 0.0}, 0.0},
     90,
     0,
     0,
     1013.25,
     15,
     quantity::zenith,
     90.00244,
     0.001},
    // Meeus, example 27.a: the June solstice of 1962 at 21:25:08 TD (21:24:34 UTC).
    // The sun stands at the true obliquity above the north pole's horizon: 90 less
    // the mean obliquity of 1962.47 (IAU 1980, 23.44417), plus the parallax at 23.4
    // deg (0.00224); the nutation in obliquity, at most 0.0026, is the tolerance.
    {"1962 June solstice at the north pole",
     {{1962, 6, 21, 0}, {0, 21, 24, 34.0}, 0.0},
     90,
     0,
     0,
     1013.25,
     15,
     quantity::zenith,
     90 - 23.44417 + 0.00224,
     0.003},
};

double value_of(const sun_observed& r, quantity q) {
    switch (q) {
    case quantity::zenith:
        return r.zenith;
    case quantity::apparent_zenith:
        return r.apparent_zenith;
    case quantity::azimuth:
        return r.azimuth;
    case quantity::distance:
        return r.distance_au;
    }
    return NAN;
}

TEST(observed, published_figures) {
    for (const auto& c : published_cases) {
        SCOPED_TRACE(c.what);
        const sun_observed r =
            sun_observe(c.at, c.lat, c.lon_east, c.alt, c.pressure, c.temperature);
        EXPECT_NEAR(value_of(r, c.q), c.want, c.tolerance);
        EXPECT_EQ(r.status, c.at.date.year > 2030 ? 1 : 0); // ERFA's guess of TT - UTC
        EXPECT_NEAR(r.refraction, r.zenith - r.apparent_zenith, 1e-12);
    }
}

// The Earth's turning moves a site on the equator 465.10 m/s toward the sun at
// sunrise and away from it at sunset: the Doppler stretch grows by 2 x 465.10 / c
// = 3.1028 ppm between them; the orbit's share changes by under 0.02 ppm in the
// half day. The refraction grows toward the horizon, as the air's density does.
TEST(observed, doppler_and_refraction) {
    utc_instant rise{{2000, 3, 20, 0}, {0, 6, 0, 0.0}, 0.0}; // about sunrise at 0 E
    utc_instant set{{2000, 3, 20, 0}, {0, 18, 0, 0.0}, 0.0};
    const sun_observed a = sun_observe(rise, 0, 0, 0, 1013.25, 15);
    const sun_observed b = sun_observe(set, 0, 0, 0, 1013.25, 15);
    EXPECT_NEAR(a.zenith, 90, 2);
    EXPECT_NEAR(b.zenith, 90, 2);
    EXPECT_NEAR(b.doppler_ppm - a.doppler_ppm, 3.1028, 0.03);
    // In April the Earth moves away from the sun (perihelion in January), in
    // October toward it: at local noon the orbit's share alone, about 1.6 ppm.
    const sun_observed april = sun_observe({{2000, 4, 5, 0}, {0, 12, 0, 0.0}, 0.0}, 0, 0, 0, 0, 15);
    const sun_observed october =
        sun_observe({{2000, 10, 5, 0}, {0, 12, 0, 0.0}, 0.0}, 0, 0, 0, 0, 15);
    EXPECT_GT(april.doppler_ppm, 1.0);
    EXPECT_LT(october.doppler_ppm, -1.0);
    // No air, no refraction.
    EXPECT_EQ(april.refraction, 0.0);
    EXPECT_EQ(april.apparent_zenith, april.zenith);
}

// Below an elevation of 2.87 deg (its sine 0.05), horizon and below included,
// ERFA's refraction stops following the elevation: it stays near its value there
// (0.177 deg at 1013.25 hPa and 15 C) and falls off slowly toward the nadir, and
// the apparent zenith is always the zenith less it.
TEST(observed, below_the_horizon) {
    const double zenith[] = {88.15, 90.15, 95.15, 103.15};
    for (int i = 0; i < 4; ++i) {
        utc_instant t{{2010, 3, 20, 0}, {0, 18, 0, 0.0}, 0.0};
        ASSERT_EQ(instant_later(t, (i == 0 ? 0 : i == 1 ? 8 : i == 2 ? 28 : 60) * 60.0, &t), 1);
        const sun_observed r = sun_observe(t, 0, 0, 0, 1013.25, 15);
        SCOPED_TRACE(r.zenith);
        EXPECT_NEAR(r.zenith, zenith[i], 0.01);
        EXPECT_GT(r.refraction, 0.16);
        EXPECT_LT(r.refraction, 0.178);
        EXPECT_NEAR(r.apparent_zenith, r.zenith - r.refraction, 1e-12);
    }
}

// The scan's instants: days of 86,400 s, the fraction kept, the millisecond
// rounded; no middle for a span that is no number, negative, or past the year 9999.
TEST(observed, instants) {
    struct instant_case {
        const char* what;
        utc_instant from;
        double seconds;
        int ok;
        const char* want; // the later instant, or the unchanged one
    };
    const utc_instant late{{2016, 12, 31, 0}, {0, 23, 59, 50.0}, 0.786};
    const instant_case cases[] = {
        {"the sample's middle",
         {{2017, 6, 8, 0}, {0, 5, 45, 49.0}, 0.786},
         58.2969970703125 / 2,
         1,
         "2017-06-08T05:46:18.934Z"},
        // 2016 ended in a leap second: its last minute has 61 seconds.
        {"over new year, past a leap second", late, 29.5, 1, "2017-01-01T00:00:19.286Z"},
        {"into the leap second", late, 9.214, 1, "2016-12-31T23:59:60.000Z"},
        {"over new year without one",
         {{2010, 12, 31, 0}, {0, 23, 59, 50.0}, 0.786},
         29.5,
         1,
         "2011-01-01T00:00:20.286Z"},
        {"a leap second rounds into the next day",
         {{2016, 12, 31, 0}, {0, 23, 59, 60.0}, 0.9996},
         0.0,
         1,
         "2017-01-01T00:00:00.000Z"},
        {"nothing to add", late, 0.0, 1, "2016-12-31T23:59:50.786Z"},
        {"into the next second by rounding",
         {{2010, 2, 28, 0}, {0, 23, 59, 59.0}, 0.9996},
         0.0,
         1,
         "2010-03-01T00:00:00.000Z"},
        {"a leap day",
         {{2024, 2, 28, 0}, {0, 12, 0, 0.0}, 0.0},
         86400.0,
         1,
         "2024-02-29T12:00:00.000Z"},
        {"negative", late, -1.0, 0, "2016-12-31T23:59:50.786Z"},
        {"not a number", late, NAN, 0, "2016-12-31T23:59:50.786Z"},
        {"infinite", late, INFINITY, 0, "2016-12-31T23:59:50.786Z"},
        {"past the year 9999", late, 3e11, 0, "2016-12-31T23:59:50.786Z"},
        {"huge", late, 1e300, 0, "2016-12-31T23:59:50.786Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        utc_instant to = c.from;
        EXPECT_EQ(instant_later(c.from, c.seconds, &to), c.ok);
        char text[iso_ms_room];
        instant_iso_ms(to, text);
        EXPECT_STREQ(text, c.want);
    }
}

// The sun over a day with a leap second, or a step of UTC before 1972, late in
// the day when the error of a day taken as 86,400 s would be largest (0.003 deg
// in zenith): against ERFA's own chain, eraApco13 from the same UTC with dut1 0,
// which differs from the tool's in IAU 2006/2000A against 2000B and in the
// interpolated ephemeris: 2e-5 deg.
TEST(observed, leap_second_days_against_erfa) {
    struct day_case {
        const char* what;
        utc_instant at;
    };
    const day_case cases[] = {
        {"1972-06-30, the first leap second", {{1972, 6, 30, 0}, {0, 23, 59, 30.0}, 0.5}},
        {"1998-12-31", {{1998, 12, 31, 0}, {0, 22, 0, 0.0}, 0.0}},
        {"2016-12-31", {{2016, 12, 31, 0}, {0, 23, 59, 59.0}, 0.0}},
        {"2016-12-31, in the leap second", {{2016, 12, 31, 0}, {0, 23, 59, 60.0}, 0.5}},
        {"1968-02-01, a step of -0.1 s", {{1968, 1, 31, 0}, {0, 23, 0, 0.0}, 0.0}},
        {"1961-07-31, a step of -0.05 s", {{1961, 7, 31, 0}, {0, 20, 0, 0.0}, 0.0}},
        {"an ordinary day", {{2017, 6, 8, 0}, {0, 18, 0, 0.0}, 0.0}},
    };
    const double lat = 31.96, lon_east = -111.59, alt = 2060.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const sun_observed r = sun_observe(c.at, lat, lon_east, alt, 0.0, 15.0);
        double u1, u2;
        ASSERT_GE(eraDtf2d("UTC", c.at.date.year, c.at.date.month, c.at.date.day, c.at.time.hour,
                           c.at.time.minute, c.at.time.second + c.at.fraction, &u1, &u2),
                  0);
        eraASTROM a;
        double eo;
        ASSERT_GE(eraApco13(u1, u2, 0.0, lon_east * ERFA_DD2R, lat * ERFA_DD2R, alt, 0.0, 0.0, 0.0,
                            15.0, 0.0, 1.6, &a, &eo),
                  0);
        double toward[3], aberrated[3], cirs[3], ri, di, aob, zob, hob, dob, rob;
        eraSxp(-1.0, a.eh, toward);
        eraAb(toward, a.v, a.em, a.bm1, aberrated);
        eraRxp(a.bpn, aberrated, cirs);
        eraC2s(cirs, &ri, &di);
        eraAtioq(eraAnp(ri), di, &a, &aob, &zob, &hob, &dob, &rob);
        EXPECT_NEAR(r.zenith, zob / ERFA_DD2R, 2e-5);
        EXPECT_NEAR(r.azimuth, aob / ERFA_DD2R, 2e-5);
    }
}

// dubious_year is ERFA's status for the instant itself (eraDat's): 1959 lies
// before UTC, the year of 2026 is known to the library, 2027 is not (ERFA 2.0.0
// of 2021 guesses five years on).
TEST(observed, dubious_year_is_erfa_s_status_for_the_instant) {
    const utc_instant instants[] = {
        {{1959, 12, 31, 0}, {0, 12, 0, 0.0}, 0.0},   {{1960, 1, 1, 0}, {0, 0, 0, 0.0}, 0.0},
        {{2026, 12, 31, 0}, {0, 23, 59, 59.0}, 0.0}, {{2027, 1, 1, 0}, {0, 12, 0, 0.0}, 0.0},
        {{2017, 6, 8, 0}, {0, 5, 45, 49.0}, 0.786},
    };
    for (const auto& at : instants) {
        SCOPED_TRACE(at.date.year);
        double dat;
        const double of_day =
            (at.time.hour * 3600.0 + at.time.minute * 60.0 + at.time.second + at.fraction) / 86400;
        const int want = eraDat(at.date.year, at.date.month, at.date.day, of_day, &dat) == 1;
        EXPECT_EQ(sun_observe(at, 0, 0, 0, 1013.25, 15).status, want);
    }
    EXPECT_EQ(sun_observe(instants[0], 0, 0, 0, 1013.25, 15).status, 1);
    EXPECT_EQ(sun_observe(instants[2], 0, 0, 0, 1013.25, 15).status, 0);
}

TEST(observed, standard_atmosphere) {
    EXPECT_DOUBLE_EQ(standard_pressure_hpa(0), 1013.25);
    // 1013.25 (1 - 2.25577e-5 h)^5.25588, worked out to 9 digits
    EXPECT_NEAR(standard_pressure_hpa(1000), 898.745604, 1e-6);
    EXPECT_NEAR(standard_pressure_hpa(4000), 616.402064, 1e-6);
    EXPECT_EQ(standard_pressure_hpa(50000), 0.0); // past the formula's end
    EXPECT_DOUBLE_EQ(standard_temperature_c(0), 15.0);
    EXPECT_DOUBLE_EQ(standard_temperature_c(2000), 2.0);
}

} // namespace
