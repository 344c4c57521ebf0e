// sites.cpp: the table of observing sites the tool knows by a three-letter code.
// main starts the run's site from row 0 and, after the options, replaces it by the
// row that -S names; the position a code names always wins over -w, -n and -e.
#include <cstdio>
#include <cstring>

#include "cli/cli.h"
#include "cli/formats.h"

// lat north, lon west (a site east of Greenwich lies above 180), alt in metres,
// UTC offset (hours, in seconds), clock correction 0 everywhere.
static constexpr site_info site_table[] = {
    {0.0, 0.0, 0.0, 0, 0, 0},                    // 0: no site
    {76.516, 68.768, 225.0, -4 * 3600, 0, 0},    // 1: TAB
    {19.54, 155.57, 3396.0, -10 * 3600, 0, 0},   // 2: MLO
    {40.038, 105.24, 1612.0, -7 * 3600, 0, 0},   // 3: FL0
    {36.604, 97.486, 320.0, -6 * 3600, 0, 0},    // 4: SGP
    {65.12, 147.43, 610.0, -9 * 3600, 0, 0},     // 5: PKF
    {19.54, 155.57, 3396.0, -10 * 3600, 0, 0},   // 6: MSA, the same place as MLO
    {31.96, 111.59, 2060.0, -7 * 3600, 0, 0},    // 7: KPK
    {56.97576, 274.9537, 106.0, 7 * 3600, 0, 0}, // 8: TMK
};
static constexpr int site_count = sizeof site_table / sizeof site_table[0];

namespace {
struct site_code {
    char code[4];
    int number;
};
} // namespace

// Each site in upper and in lower case; "FL0" ends in the digit zero.
static constexpr site_code site_codes[] = {
    {"TAB", 1}, {"tab", 1}, {"MLO", 2}, {"mlo", 2}, {"FL0", 3}, {"fl0", 3}, {"SGP", 4}, {"sgp", 4},
    {"PKF", 5}, {"pkf", 5}, {"MSA", 6}, {"msa", 6}, {"KPK", 7}, {"kpk", 7}, {"TMK", 8}, {"tmk", 8},
};

site_info setsite(int number) {
    if (number < 0 || number >= site_count) {
        std::fprintf(stdout, fmt_bad_site, number);
        return site_info{};
    }
    return site_table[number];
}

// All three characters must match, case-sensitively; a shorter code (terminated)
// matches nothing, and neither does one in mixed case.
int site_number(const char* code) {
    if (code == nullptr) return 0;
    for (const site_code& c : site_codes)
        if (std::strncmp(code, c.code, 3) == 0) return c.number;
    return 0;
}

site_info setmysite(const char* code, site_info current) {
    const int number = site_number(code);
    return number != 0 ? setsite(number) : current;
}
