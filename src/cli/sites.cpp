// sites.cpp: the table of observing sites the tool knows by a three-letter code,
// and the user's own table (--sites). The option reader starts the run's site
// from row 0 and settle_site, after the options, replaces it by the row that -S
// names, in the user's table first; the position a code names always wins over -w, -n and -e.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// The code is compared whole, case-sensitively, against each spelling: a longer
// or shorter code (PKFX, PK) matches nothing, and neither does one in mixed case.
int site_number(const char* code) {
    if (code == nullptr) return 0;
    for (const site_code& c : site_codes)
        if (std::strcmp(code, c.code) == 0) return c.number;
    return 0;
}

bool site_codes_match(const char* row_code, const char* code) {
    if (std::strcmp(row_code, code) == 0) return true;
    const int number = site_number(row_code);
    return number != 0 && number == site_number(code);
}

site_info setmysite(const char* code, site_info current) {
    const int number = site_number(code);
    return number != 0 ? setsite(number) : current;
}

// ---- The user's table ------------------------------------------------------------------
// One site a line, fields apart by blanks or tabs (a carriage return before the
// line end counts as a blank, for tables written on Windows):
//   CODE  1 to 8 letters or digits, compared whole and case-sensitively; a
//         built-in code stands for both its spellings (KPK and kpk)
//   LAT   degrees north, -90 to 90
//   LON   degrees east, -360 to 360, as station lists give it
//   ALT   metres, -1000 to 100000
// A line that is empty or blank, or whose first non-blank character is '#', is
// skipped. The file is read line by line and nothing of it is kept but the
// site asked for.

static constexpr size_t user_code_max = 8;
static constexpr double user_lat_max = 90.0;
static constexpr double user_lon_max = 360.0;

static bool is_field_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

static bool is_code_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The next field of `line` from *at: its start, its length written into *n and a
// zero put behind it. Null when there is none.
static char* next_field(char* line, size_t length, size_t* at, size_t* n) {
    size_t i = *at;
    while (i < length && is_field_blank(line[i]))
        ++i;
    const size_t start = i;
    while (i < length && !is_field_blank(line[i]))
        ++i;
    *n = i - start;
    *at = i < length ? i + 1 : i;
    if (*n == 0) return nullptr;
    line[i] = '\0';
    return line + start;
}

// One line of `length` bytes (its line end taken off); -1: skipped, 0: bad, 1:
// a site, into *code and *row. The line is cut into its fields in place.
static int read_site_line(char* line, size_t length, const char** code, site_info* row) {
    size_t at = 0, n = 0;
    char* fields[5];
    size_t lengths[5];
    int count = 0;
    // A NUL inside the line ends no field: such a line does not read.
    if (std::memchr(line, '\0', length) != nullptr) return 0;
    for (; count < 5; ++count) {
        fields[count] = next_field(line, length, &at, &n);
        lengths[count] = n;
        if (fields[count] == nullptr) break;
        if (count == 0 && fields[0][0] == '#') return -1;
    }
    if (count == 0) return -1;
    if (count != 4 || lengths[0] > user_code_max) return 0;
    for (size_t i = 0; i < lengths[0]; ++i)
        if (!is_code_char(fields[0][i])) return 0;
    bool ok_lat = false, ok_lon = false, ok_alt = false;
    const double lat = whole_number(fields[1], -user_lat_max, user_lat_max, &ok_lat);
    const double east = whole_number(fields[2], -user_lon_max, user_lon_max, &ok_lon);
    const double alt = whole_number(fields[3], site_alt_min, site_alt_max, &ok_alt);
    if (!ok_lat || !ok_lon || !ok_alt) return 0;
    *code = fields[0];
    *row = site_info{};
    row->lat = lat == 0.0 ? 0.0 : lat;
    row->lon = east == 0.0 ? 0.0 : -east; // west, as the rest of the tool counts
    row->alt = alt == 0.0 ? 0.0 : alt;
    return 1;
}

static void close_table(std::FILE* f) {
    std::fclose(f);
}

int read_site_table(const char* path, const char* code, site_info* found, int* matched) {
    *matched = 0;
    std::unique_ptr<std::FILE, void (*)(std::FILE*)> fp(std::fopen(path, "r"), close_table);
    if (fp == nullptr) {
        std::fprintf(stderr, fmt_cannot_open_file, path, std::strerror(errno));
        return 2;
    }
    char* line = nullptr;
    size_t room = 0;
    int64_t number = 0;
    int result = 0;
    for (;;) {
        errno = 0;
        const ssize_t got = getline(&line, &room, fp.get());
        if (got < 0) {
            // A directory opens, and fails at its first read.
            if (std::ferror(fp.get())) {
                std::fprintf(stderr, fmt_cannot_open_file, path,
                             std::strerror(errno != 0 ? errno : EIO));
                result = 2;
            }
            break;
        }
        ++number;
        size_t length = static_cast<size_t>(got);
        if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
        // The message shows the line as it stood; the reading cuts it in place.
        char* text = static_cast<char*>(std::malloc(length + 1));
        if (text == nullptr) {
            std::fprintf(stderr, fmt_cannot_open_file, path, std::strerror(ENOMEM));
            result = 2;
            break;
        }
        std::memcpy(text, line, length + 1);
        const char* row_code = nullptr;
        site_info row{};
        const int read = read_site_line(line, length, &row_code, &row);
        if (read == 0)
            std::fprintf(stderr, fmt_sites_bad_line, static_cast<int>(number), path, text);
        std::free(text);
        if (read == 0) {
            result = 2;
            break;
        }
        if (read == 1 && code != nullptr && !*matched && site_codes_match(row_code, code)) {
            *found = row;
            *matched = 1;
        }
    }
    std::free(line);
    return result;
}
