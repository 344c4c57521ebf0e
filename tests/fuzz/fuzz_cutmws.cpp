// Fuzz target: arbitrary text as cutmws.inp for the micro-window cutter, over a
// fixed single-channel measurement "m.0". Inputs naming a path with '/' are
// passed over: the cutter writes the files its input names, and a fuzzer must
// not write outside its scratch directory.
#include <cstdio>
#include <cstring>

#include "fixtures.h"
#include "harness.h"
#include "output/output.h"
#include "state/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::scratch();
        fixture::measurement m;
        m.npt = 64;
        m.fxv = 4100.0;
        m.lxv = 4100.0 - 63 * 0.25;
        return fixture::write("m.0", fixture::solar_measurement(m));
    }();
    if (!ready || (size > 0 && std::memchr(data, '/', size) != nullptr)) return 0;
    if (!fuzz::put_file("cutmws.inp", data, size)) return 0;
    char file_name[file_name_size] = "m.0";
    try {
        opusmws(file_name, 0);
    } catch (const fuzz::run_ended&) {
    }
    if (opus) { // the cutter closes it on every path; this keeps a finding from piling up
        std::fclose(opus);
        opus = nullptr;
    }
    return 0;
}
