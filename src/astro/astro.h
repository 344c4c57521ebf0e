// astro.h: calendar and clock arithmetic, Julian days, the sun's position and the
// Earth's radius toward it. Pure functions over records the caller owns; nothing
// here keeps state. Angles are decimal degrees, longitudes west-positive.
#pragma once

#include <cstdint>

struct cal_date {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t doy; // written only by jul_date
};

struct clock_time {
    double day_frac;
    int32_t hour;
    int32_t minute;
    double second;
};

struct sun_pos {
    double jd;
    double ra;
    double dec;
    double azimuth; // from south toward west
    double zenith;
    double earth_radius; // km
};

// ---- Conversions as x86-64 does them ------------------------------------------------
// A double truncated toward zero; NaN, infinities and values out of range give the
// most negative value of the type, as cvttsd2si does, without undefined behaviour.
int32_t trunc_to_int32(double x);
int64_t trunc_to_int64(double x);
// 32-bit integer sums and products that wrap on overflow.
inline int32_t wrap_add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// ---- Calendar and clock (calendar.cpp) ------------------------------------------------
int days_in_month(int month, int year);
void adjust_date(cal_date* date);
void adjust_date_time(cal_date* date, clock_time* time, int64_t seconds);
double jul_date(cal_date* date, clock_time* time);
int date_jul(cal_date* date, clock_time* time, double jd);
double mod(int n, double x);
int months(const char* text);

// ---- Sun (sun.cpp) ------------------------------------------------------------------------
void reduce(double* angle);
void az_and_zen(cal_date* date, clock_time* time, sun_pos* sun, double lat, double lon);
void rad_of_earth(sun_pos* sun, double lat, double lon);
