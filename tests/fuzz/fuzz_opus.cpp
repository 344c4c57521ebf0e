// Fuzz target: arbitrary bytes as an OPUS file through every job that reads one:
// -B, -L (both byte orders), -C, -D, -R and -F (through initialize and write_bnr),
// -P and -J. Built with QUORIX_FUZZ_LARGE_FILE the file is made longer than 1 MiB
// (see put_large_file), so the jobs read it at offsets from the open file instead
// of from the in-memory image that smaller files get.
#include <cstdio>
#include <cstring>

#include "harness.h"
#include "output/output.h"
#include "state/state.h"

#ifndef QUORIX_FUZZ_LARGE_FILE
#define QUORIX_FUZZ_LARGE_FILE 0
#endif

// At most this many directory entries in the large file (large_directory_fits).
constexpr int32_t fuzz_large_max_entries = 1024;

static bool put_input(const uint8_t* data, size_t size) {
    if (!QUORIX_FUZZ_LARGE_FILE) return fuzz::put_opus_file("in.0", data, size);
    return fuzz::put_large_file("in.0", data, size) &&
           fuzz::large_directory_fits(fuzz_large_max_entries);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::in_scratch([&] {
        if (!put_input(data, size)) return;
        for (int swap = 0; swap < 2; ++swap) {
            opus_listBlocks("in.0", swap);
            opus_listParams("in.0", swap);
            file_state* fs = fuzz::state();
            char name[5] = "NONE";
            if (initialize(fs, "in.0", name, swap) == 0) {
                write_bnr(*fs, fs->specblock, swap, swap ? 'C' : 'F');
                showdb(*fs, "in.0");
            }
            file_state_close(fs);
            if (opus_open_listing(&fs->opus, "in.0", stderr)) showtime(*fs, "in.0", swap);
            file_state_close(fs);
            const int loaded = file_state_load(fs, "in.0", "NONE", swap, true, nullptr);
            // With --stats and --check: the whole line and more.
            check_settings check = check_defaults;
            check.level = check_all;
            check.limits_given = 1;
            check.expect_dc = 1;
            json_line(*fs, loaded, "in.0", swap, 1, &check);
            file_state_close(fs);
        }
    });
    return 0;
}
