// harness.h: what the fuzz targets share: a scratch working directory, and an
// end_run that unwinds back to the target instead of ending the process, so the
// run-ending paths are fuzzed too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

struct run_ended {
    int status;
};

// Makes and enters the scratch directory once; returns its path.
const std::string& scratch();
// Writes `size` bytes to `name` in the scratch directory.
bool put_file(const std::string& name, const uint8_t* data, size_t size);

} // namespace fuzz
