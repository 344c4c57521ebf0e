#include "output/output.h"
int showtime(const char*, int) { return 0; }
int showdb(const char*) { return 0; }
