// Fuzz target: arbitrary bytes as the OPUS file "m.0" that a fixed, valid
// cutmws.inp names, through the micro-window cutter in both byte orders: the
// spectrum choice, the data block search and read, and the window indexing over
// hostile parameters and data.
#include <cstdio>
#include <cstring>

#include "cutter_inputs.h"
#include "harness.h"
#include "output/output.h"
#include "state/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::in_scratch([&] {
        const auto* text = reinterpret_cast<const uint8_t*>(fuzz::cutter_fixed_input);
        if (!fuzz::put_file("cutmws.inp", text, std::strlen(fuzz::cutter_fixed_input)) ||
            !fuzz::put_file("m.0", data, size))
            return;
        for (int swap = 0; swap < 2; ++swap) {
            // a job that stops the run still leaves the other byte order to try
            fuzz::cut_windows(swap);
            file_state_close(fuzz::state());
        }
    });
    return 0;
}
