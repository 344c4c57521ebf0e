// harness.h: what the fuzz targets share: a scratch directory that each input
// runs in; a job that stops the run returns to the target like any other, so
// the run-ending paths are fuzzed too.
//
// The process stays in the directory it was started in between inputs, so a
// corpus or artifact path given relative to it keeps working while libFuzzer
// reads and writes units; the scratch directory is entered only for the time of
// one input, emptied after it (no input sees what an earlier one wrote) and
// removed when the process exits normally. It is made in $TMPDIR, else in /tmp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "state/state.h"
#include <string>

namespace fuzz {

// Runs `job` with the scratch directory (made on first use) as working
// directory. Afterwards closes the reader
// of the file state if the job left it open, empties the scratch directory and
// returns to the directory the process was in.
void in_scratch(const std::function<void()>& job);

// The file state the jobs of every input use, as a run's: started once at no
// site, its reader closed after each job by the target and after each input.
file_state* state();
// The -M job in the scratch directory as the run does it: the preparation, the
// load of the file cutmws.inp names into state() (the kind chosen, as without
// -R), the cut; the job's result.
int cut_windows(int swap);

// Writes `size` bytes to `name` in the working directory.
bool put_file(const std::string& name, const uint8_t* data, size_t size);

// Makes `name` the OPUS file of one input, holding the `size` bytes at `data`.
// In the fuzz build they stay in memory: opus_init of `name` makes of them the
// image it makes of a small file, and no file is written, so `data` must stay
// as it is until in_scratch returns. Other builds write the file as put_file.
bool put_opus_file(const std::string& name, const uint8_t* data, size_t size);

// The offset at which put_large_file writes its second copy: just above the
// largest file that opus_init reads into memory.
inline constexpr int64_t large_copy_at = int64_t{1} << 20;

// Makes `name` a file longer than 1 MiB: the bytes at offset 0, a gap filled with
// "ENDE" up to large_copy_at, and the bytes again there (one zero byte when
// `size` is 0, at most 1 MiB). A directory or block offset raised by large_copy_at
// finds in the copy what it would find at the start. The file is kept between
// inputs and only what changed is written again, so an input costs a few small
// writes rather than a megabyte. In the fuzz build the file has no name: it is
// made in memory (memfd_create), and opus_init of `name` reads it through a copy
// of its descriptor, as it reads any file over the image limit.
bool put_large_file(const std::string& name, const uint8_t* data, size_t size);

// Whether the directory of the last file put_large_file made, read in either byte
// order, has at most `max_entries` entries and no block longer than the file:
// entries 0 and 1 whatever the count (the listings show both), and each length
// taken as the jobs take it, 4 times its words in 32 bits (a negative count of
// words can so be near 2^31).
// The fuzz target passes over the others: on a file this size a count near 2^31
// walks the 87 000 entries a megabyte holds, and a block length near 2^31 has
// the -L dump read item after item through the gap, each a million lines and
// seconds of listing under the sanitizers. Such counts and lengths are fuzzed in
// the small file, where its end stops them.
bool large_directory_fits(int32_t max_entries);

} // namespace fuzz
