// mkopus: writes OPUS files for the examples and the benchmarks.
//   mkopus example FILE   a solar single-channel measurement (IFS 125HR style)
//   mkopus bigdir N FILE  a directory of N entries (empty parameter blocks)
//   mkopus dbset N DIR    N solar measurements DIR/m00000.0 ..., one a few minutes
//                         after the other through the days of a year
//   mkopus single-channel POINTS FILE
//                         the measurement with a descending single-channel
//                         spectrum of POINTS values (the export benchmark)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fixtures.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "example") == 0) {
        fixture::measurement m;
        m.npt = 64;
        m.fxv = 4100.0;
        m.lxv = 4100.0 - 63 * 0.015;
        return fixture::write(argv[2], fixture::solar_measurement(m)) ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "bigdir") == 0) {
        const long n = std::strtol(argv[2], nullptr, 10);
        opusw::file f;
        for (long i = 1; i < n; ++i)
            f.blocks.push_back(opusw::raw_block(static_cast<int32_t>(16 * (i % 11)), {}));
        return opusw::write_file(argv[3], opusw::build(f)) ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "dbset") == 0) {
        const long n = std::strtol(argv[2], nullptr, 10);
        for (long i = 0; i < n; ++i) {
            fixture::measurement m;
            m.npt = 64;
            m.fxv = 4100.0;
            m.lxv = 4100.0 - 63 * 0.015;
            const long s = 50400 + (i * 197) % 28800; // 14:00 to 22:00 UT
            char dat[64], tim[64], name[64];
            std::snprintf(dat, sizeof dat, "%02ld/%02ld/2010", 1 + i % 28, 1 + (i / 28) % 12);
            std::snprintf(tim, sizeof tim, "%02ld:%02ld:%02ld.000 (GMT+0)", s / 3600, s / 60 % 60,
                          s % 60);
            std::snprintf(name, sizeof name, "/m%05ld.0", i);
            m.dat = dat;
            m.tim = tim;
            if (!fixture::write(argv[3] + std::string(name), fixture::solar_measurement(m)))
                return 1;
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "single-channel") == 0) {
        char* end = nullptr;
        const long points = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || points < 2 || points > (1L << 28)) {
            std::fprintf(stderr, "mkopus: POINTS must be a number from 2 to 268435456\n");
            return 2;
        }
        fixture::measurement m;
        m.npt = static_cast<int>(points);
        m.fxv = 15798.0;
        m.lxv = 0.0;
        return fixture::write(argv[3], fixture::solar_measurement(m)) ? 0 : 1;
    }
    std::fprintf(
        stderr,
        "usage: mkopus example FILE | bigdir N FILE | dbset N DIR | single-channel POINTS FILE\n");
    return 2;
}
