#include "output/output.h"
int write_bnr(const char*, int, char) { return 0; }
