// sun.cpp: the sun's position seen from a site at a UTC instant (right ascension,
// declination, azimuth from south toward west, zenith angle) and the Earth's radius
// of curvature at the site toward the sun.
//
// Low-precision solar theory: mean longitude and anomaly, the equation of the
// centre, the mean obliquity; no nutation, aberration, refraction or parallax. The
// polynomials are evaluated nested and every sum in a fixed order, so the results
// are the same to the last printed digit on every build.
#include <cmath>

#include "astro/astro.h"

// Degrees to radians; inverse results are divided by the same factor.
static constexpr double deg = 0.017453292519943295;

// Reference ellipsoid, km: equatorial and polar radius.
static constexpr double equatorial_radius = 6378.135;
static constexpr double polar_radius = 6356.766;

static constexpr double j2000 = 2451545.0;

// The angle's remainder in one turn. fmod keeps the sign of the angle, so -360
// gives -0 (which is not below 0 and stays), and a tiny negative remainder plus
// 360 rounds to exactly 360.
void reduce(double* angle) {
    double r = std::fmod(*angle, 360.0);
    if (r < 0) r += 360.0;
    *angle = r;
}

void az_and_zen(cal_date* date, clock_time* time, sun_pos* sun, double lat, double lon) {
    time->day_frac = (time->hour + (time->minute + time->second / 60) / 60) / 24;
    const double jd = jul_date(date, time);
    sun->jd = jd;
    const double t = (jd - j2000) / 36525.0; // Julian centuries since J2000.0

    double l0 = 280.46645 + (36000.76983 + 0.0003032 * t) * t; // mean longitude
    reduce(&l0);
    double m = 357.5291 + (35999.0503 - (0.0001559 + 4.8e-7 * t) * t) * t; // mean anomaly
    reduce(&m);
    // Equation of the centre; the multiples of M are taken in degrees.
    const double c = (1.9146 - (0.004817 + 0.000014 * t) * t) * std::sin(m * deg) +
                     (0.019993 - 0.000101 * t) * std::sin(2 * m * deg) +
                     0.00029 * std::sin(3 * m * deg);
    double theta = l0 + c; // true longitude
    reduce(&theta);
    // Mean obliquity of the ecliptic.
    const double eps = 23.439291111 - (0.013004167 + (1.64e-7 - 5.04e-7 * t) * t) * t;

    double alpha =
        std::atan2(std::cos(eps * deg) * std::sin(theta * deg), std::cos(theta * deg)) / deg;
    reduce(&alpha);
    const double delta = std::asin(std::sin(eps * deg) * std::sin(theta * deg)) / deg;
    sun->ra = alpha;
    sun->dec = delta;

    // Greenwich mean sidereal time; less the west longitude it is the local one.
    double gmst = 280.46061837 + 360.98564736629 * (jd - j2000) + 0.000387933 * t * t -
                  t * t * t / 38710000.0;
    reduce(&gmst);
    double h = gmst - lon - alpha; // hour angle
    reduce(&h);

    const double phi = lat * deg;
    double az = std::atan2(std::sin(h * deg), std::cos(h * deg) * std::sin(phi) -
                                                  std::tan(delta * deg) * std::cos(phi)) /
                deg;
    reduce(&az);
    sun->azimuth = az;
    const double elevation = std::asin(std::sin(phi) * std::sin(delta * deg) +
                                       std::cos(phi) * std::cos(delta * deg) * std::cos(h * deg)) /
                             deg;
    sun->zenith = 90 - elevation;
}

// Radius of curvature of the ellipsoid at latitude `lat` in the vertical plane of
// the sun's azimuth (Euler's formula over the meridian and prime-vertical radii).
// The longitude does not enter.
void rad_of_earth(sun_pos* sun, double lat, double /*lon*/) {
    const double a = equatorial_radius;
    const double b = polar_radius;
    const double ac = a * std::cos(lat * deg);
    const double bs = b * std::sin(lat * deg);
    const double p = ac * ac;
    const double q = bs * bs;
    const double meridian = (a * b) * (a * b) / std::pow(p + q, 1.5);
    const double prime_vertical = a * a / std::pow(p + q, 0.5);

    double z = sun->azimuth + 180; // azimuth from north
    if (z > 360) z -= 360;
    const double cz = std::cos(z * deg);
    const double sz = std::sin(z * deg);
    sun->earth_radius = 1 / (cz * cz / meridian + sz * sz / prime_vertical);
}
