// end_run.cpp: the exit status of a run, with the check that its standard
// output was written.
#include "state/state.h"

int end_run(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("quorix: cannot write standard output\n", stderr);
        status = 1;
    }
    // For -C and -B standard error is the output itself; one that was closed at
    // the start is on /dev/null and never fails here.
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) status = 1;
    return status;
}
