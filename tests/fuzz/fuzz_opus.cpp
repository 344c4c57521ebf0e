// Fuzz target: arbitrary bytes as an OPUS file through every job that reads one:
// -B, -L (both byte orders), -C, -D, -R and -F (through initialize and write_bnr),
// and -P.
#include <cstdio>
#include <cstring>

#include "harness.h"
#include "output/output.h"
#include "state/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::scratch();
    if (!fuzz::put_file("in.0", data, size)) return 0;
    try {
        opus_listBlocks("in.0");
        for (int swap = 0; swap < 2; ++swap) {
            opus_listParams("in.0", swap);
            char name[5] = "NONE";
            if (initialize("in.0", name, swap) == 0) {
                write_bnr(name, swap, swap ? 'C' : 'F');
                std::fclose(opus);
                opus = nullptr;
                showdb("in.0");
            }
            showtime("in.0", swap);
        }
    } catch (const fuzz::run_ended&) {
    }
    return 0;
}
