#include "cli/cli.h"
site_info setsite(int) { return site_info{}; }
site_info setmysite(const char*, site_info current) { return current; }
