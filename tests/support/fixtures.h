// fixtures.h: a realistic solar single-channel measurement to start fixtures
// from (the acquisition, FT, optic and instrument blocks, the single-channel
// spectrum with its parameters and a phase parameter block), and small helpers
// to change it. Tests take it and change only what their case is about.
#pragma once

#include <string>
#include <vector>

#include "opus_writer.h"

namespace fixture {

struct measurement {
    int npt = 16;        // points in the spectrum and its NPT
    double fxv = 4000.0; // first x value as stored
    double lxv = 3985.0; // last x value as stored (here descending)
    double csf = 1.0;
    std::string dat = "21/06/2010";
    std::string tim = "19:00:00.000 (GMT+0)";
    bool phase = true;    // a phase parameter block 3095
    bool swapped = false; // the other byte order
};

// Values 1.0, 2.0, ... n.
std::vector<float> ramp(int n);

// Block types 32, 48, 64, 96, 1031 (values ramp(npt)), 1047 and, when asked, 3095.
opusw::file solar_measurement(const measurement& m = {});

// The block of `type` in `f`, or null.
opusw::block* find_block(opusw::file& f, int32_t type);
// Removes every block of `type`.
void drop_block(opusw::file& f, int32_t type);
// Replaces the item named like `it` in `b` (before END when it is new).
void set_item(opusw::block& b, const opusw::item& it);
// Removes the item named `name` from `b`.
void drop_item(opusw::block& b, const std::string& name);

// Builds `f` and writes it to `path`.
bool write(const std::string& path, const opusw::file& f);

// Creates in `dir` four entries that hold no OPUS directory (an empty file, a
// line of text, the head of a PNG picture and a directory) and returns their
// names, or an empty list when one cannot be made.
std::vector<std::string> write_files_without_directory(const std::string& dir);

} // namespace fixture
