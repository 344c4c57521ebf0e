// main.cpp: the program entry; everything else lives in the library. The one
// place the process ends (the signal handler's _exit aside).
#include "cli/cli.h"
#include "output/output.h"
#include "state/state.h"

int main(int argc, char** argv) {
    streams_setup();
    outfile_setup_signals();
    return end_run(quorix_run(argc, argv));
}
