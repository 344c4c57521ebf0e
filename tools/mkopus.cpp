// mkopus: writes OPUS files for the examples and the benchmarks.
//   mkopus example FILE   a solar single-channel measurement (IFS 125HR style)
//   mkopus bigdir N FILE  a directory of N entries (empty parameter blocks)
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
    std::fprintf(stderr, "usage: mkopus example FILE | bigdir N FILE\n");
    return 2;
}
