// main.cpp: the program entry; everything else lives in the library.
#include "cli/cli.h"
#include "state/state.h"

int main(int argc, char** argv) {
    streams_setup();
    end_run(quorix_run(argc, argv));
}
