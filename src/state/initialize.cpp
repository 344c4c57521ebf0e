#include "state/state.h"
int initialize(const char*, char*, int) { return 1; }
void report(const char*, const char*, const char*) {}
