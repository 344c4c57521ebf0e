// Fuzz target: arbitrary text as cutmws.inp for the micro-window cutter, over a
// fixed single-channel measurement "m.0". Inputs naming a path with '/' are
// passed over: the cutter writes the files its input names, and a fuzzer must
// not write outside its scratch directory.
#include <cstdio>
#include <cstring>

#include "cutter_inputs.h"
#include "harness.h"
#include "output/output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const opusw::bytes measurement = opusw::build(fuzz::cutter_measurement());
    if (size > 0 && std::memchr(data, '/', size) != nullptr) return 0;
    fuzz::in_scratch([&] {
        if (!fuzz::put_file("m.0", measurement.data(), measurement.size()) ||
            !fuzz::put_file("cutmws.inp", data, size))
            return;
        fuzz::cut_windows(0);
    });
    return 0;
}
