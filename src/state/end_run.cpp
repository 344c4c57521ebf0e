// end_run.cpp: the one way the tool ends. Kept in a file of its own so that a
// harness that runs the jobs in one process (the fuzz targets) can link its own.
#include <cstdlib>

#include "state/state.h"

void end_run(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("quorix: cannot write standard output\n", stderr);
        status = 1;
    }
    // For -C and -B standard error is the output itself; one that was closed at
    // the start is on /dev/null and never fails here.
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) status = 1;
    std::exit(status);
}
