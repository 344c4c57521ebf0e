// astro.h: calendar and clock arithmetic, Julian days, the sun's position and the
// Earth's radius toward it; the sun as observed, computed with ERFA. Pure functions
// over records the caller owns; nothing here keeps state but a cache of ERFA's
// ephemeris that changes no result. Angles are decimal degrees, longitudes
// west-positive but where a name says east. The integer arithmetic it shares
// with opus/ (wrapping sums, truncations) is base/int_math.h's.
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

// ---- Calendar and clock (calendar.cpp) ------------------------------------------------
int days_in_month(int month, int year);
void adjust_date(cal_date* date);
void adjust_date_time(cal_date* date, clock_time* time, int64_t seconds);
double jul_date(cal_date* date, clock_time* time);
int date_jul(cal_date* date, clock_time* time, double jd);
double mod(int n, double x);
int months(const char* text);
// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and the
// date of such a day number (year, month 1 to 12, day); exact for every year an
// int32_t holds.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day);
void civil_from_days(int64_t days, int32_t* year, int32_t* month, int32_t* day);

// ---- Sun (sun.cpp) ------------------------------------------------------------------------
void reduce(double* angle);
void az_and_zen(cal_date* date, clock_time* time, sun_pos* sun, double lat, double lon);
void rad_of_earth(sun_pos* sun, double lat, double lon);

// ---- The sun as observed, with ERFA (observed.cpp) -----------------------------------------
// An instant of UTC: a date, a time of day in whole seconds (0 to 59) and the
// fraction of a second beyond them (0 <= fraction < 1).
struct utc_instant {
    cal_date date;
    clock_time time;
    double fraction;
};

// `from` moved `seconds` later (finite, >= 0) into *to, each day as long as
// ERFA's UTC makes it (86,401 s with a leap second; days of 86,400 s where ERFA
// takes no date); 1, or 0 with *to untouched when `seconds` is not such a number
// or the result falls after the year 9999.
int instant_later(const utc_instant& from, double seconds, utc_instant* to);
// ISO 8601 to the nearest millisecond, "2017-06-08T05:46:18.934Z", into `text`
// (iso_ms_room bytes): 1. A year outside 0000 to 9999 has no such text: 0, and
// `text` holds the numbers as printf gives them.
inline constexpr int iso_ms_room = 80;
int instant_iso_ms(const utc_instant& at, char* text);

// The standard atmosphere at an altitude (m): 1013.25 (1 - 2.25577e-5 h)^5.25588
// hPa (0 above 44,330 m) and 15 - 0.0065 h degrees C.
double standard_pressure_hpa(double alt_m);
double standard_temperature_c(double alt_m);

struct sun_observed {
    double zenith;          // topocentric zenith angle of the centre, no refraction, degrees
    double apparent_zenith; // the same with refraction, degrees
    double refraction;      // zenith - apparent_zenith, degrees
    double azimuth;         // degrees from north through east, 0 to 360
    double distance_au;     // the Earth's centre to the sun's, au
    double doppler_ppm;     // the growth rate of the observer-sun distance over c, 1e-6
    int status;             // 0; 1 when ERFA's TT - UTC is a guess for the instant
                            // (eraDat's dubious year); -1
                            // no instant ERFA takes, the numbers then NaN
};

// The sun at instant `at` (UTC, taken as UT1) from a site at north latitude `lat`,
// east longitude `lon_east` (degrees), `alt_m` metres above the ellipsoid, with
// refraction for `pressure_hpa` and `temperature_c`, relative humidity 0 and a
// wavelength of 1.6 um. observed.cpp says how.
sun_observed sun_observe(const utc_instant& at, double lat, double lon_east, double alt_m,
                         double pressure_hpa, double temperature_c);
