// main.cpp: the program entry; everything else lives in the library.
#include "cli/cli.h"
#include "output/output.h"
#include "state/state.h"

int main(int argc, char** argv) {
    streams_setup();
    outfile_setup_signals();
    end_run(quorix_run(argc, argv));
}
