#include "opus/opus.h"
int opus_listParams(const char*, int) { return 0; }
