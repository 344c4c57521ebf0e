// cutter_inputs.h: the fixed halves of the two cutter targets, shared with
// make_seeds, which checks that they reach the window cutting: the measurement
// "m.0" that fuzz_cutmws cuts with fuzzed cutmws.inp texts, and the cutmws.inp
// that fuzz_cutmws_opus uses over fuzzed OPUS bytes.
#pragma once

#include "fixtures.h"
#include "opus_writer.h"

namespace fuzz {

// 64 single-channel points from 4100 down to 4084.25, spaced 0.25.
inline opusw::file cutter_measurement() {
    fixture::measurement m;
    m.npt = 64;
    m.fxv = 4100.0;
    m.lxv = 4100.0 - 63 * 0.25;
    return fixture::solar_measurement(m);
}

// For the fixture's spectrum, 16 points from 4000 down to 3985 spaced 1 (and the
// seeds made from it): windows inside, on one point, reversed, straddling the
// low and the high end, and wholly outside, into files of the scratch directory.
inline constexpr char cutter_fixed_input[] = "OPUS file and type $\n"
                                             "m.0 3\n"
                                             "windows $\n"
                                             "6\n"
                                             "low,high $\n"
                                             "3987.0,3990.0\n"
                                             "3995.2,3995.7\n"
                                             "3999.0,3997.0\n"
                                             "3980.0,3987.5\n"
                                             "3998.0,4010.0\n"
                                             "100.0,200.0\n"
                                             "prefix $\n"
                                             "w_\n"
                                             "names $\n"
                                             "a b c d e f\n";

} // namespace fuzz
