// mkopus: writes OPUS files for the examples and the benchmarks.
//   mkopus example FILE   a solar single-channel measurement (IFS 125HR style)
#include <cstdio>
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
    std::fprintf(stderr, "usage: mkopus example FILE\n");
    return 2;
}
