#include "output/output.h"
int opusmws(char*, int) { return 0; }
