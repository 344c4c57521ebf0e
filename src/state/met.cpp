// met.cpp: the station logger's files (--met), read into one record sorted by
// time, and the value of a quantity at an instant.
//
// A logger file is text, one sample a line:
//   lines that are blank or begin with '#'   skipped, before the header and after
//   the header                               the first other line: the column names
//   each later line                          one sample, its fields in the header's order
// The separator is the first of ',', ';' and tab that the header holds, else runs
// of blanks; blanks around a field, a CR before the line end, a pair of double
// quotes around a field and a UTF-8 byte-order mark before the header are not
// part of it. A line is read byte by byte as it streams in: only the fields the
// columns name are kept (up to met_field_room bytes each; a longer one does not
// read), so a line of any length or of any number of columns costs time linear
// in its bytes and no memory but the header's.
//
// Times are kept as whole microseconds since 1970-01-01 00:00 UTC (days of
// 86,400 s), so that equal times compare equal and a difference is exact.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <strings.h>

#include "state/formats.h"
#include "state/met.h"

static_assert(sizeof(met_row) == 40, "a row holds its time, three values, its file and line");

static const char* const met_quantity_name[met_quantity_count] = {"pressure", "temperature",
                                                                  "humidity"};
// The values a row may hold; others are not used.
static constexpr double met_low[met_quantity_count] = {300.0, -90.0, 0.0};
static constexpr double met_high[met_quantity_count] = {1200.0, 60.0, 100.0};
// Instants of the years 1 to 9999, in seconds.
static constexpr double met_first_time = -62135596800.0; // 0001-01-01T00:00:00Z
static constexpr double met_last_time = 253402300800.0;  // 10000-01-01T00:00:00Z
static constexpr double met_us = 1e6;
static constexpr size_t met_npos = static_cast<size_t>(-1);

// ---- --met-columns ----------------------------------------------------------------------

struct met_unit {
    const char* name;
    double scale;
    double shift;
};
// Pressure units to hPa; the conventional mmHg (13.5951 g/cm3 under standard
// gravity) and inHg (25.4 mmHg).
static constexpr met_unit met_pressure_units[] = {
    {"hPa", 1.0, 0.0},
    {"mbar", 1.0, 0.0},
    {"Pa", 0.01, 0.0},
    {"kPa", 10.0, 0.0},
    {"bar", 1000.0, 0.0},
    {"atm", 1013.25, 0.0},
    {"mmHg", 1.33322387415, 0.0},
    {"inHg", 33.86388640341, 0.0},
};
static constexpr met_unit met_temperature_units[] = {{"C", 1.0, 0.0}, {"K", 1.0, -273.15}};
static constexpr met_unit met_humidity_units[] = {{"%", 1.0, 0.0}, {"percent", 1.0, 0.0}};

struct met_unit_list {
    const met_unit* units;
    size_t count;
};
static constexpr met_unit_list met_units_of[met_quantity_count] = {
    {met_pressure_units, std::size(met_pressure_units)},
    {met_temperature_units, std::size(met_temperature_units)},
    {met_humidity_units, std::size(met_humidity_units)},
};

static bool met_same_word(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

// The unit of quantity q named `word`, or null.
static const met_unit* met_find_unit(int q, const char* word) {
    const met_unit_list& list = met_units_of[q];
    for (size_t i = 0; i < list.count; ++i)
        if (met_same_word(list.units[i].name, word)) return &list.units[i];
    return nullptr;
}

// Splits "NAME:UNIT" at its last ':' when what follows is a unit `known` takes;
// gives the unit (or null) and leaves the name alone in `name`.
static const char* met_split_unit(char* name, bool (*known)(int, const char*), int q) {
    char* colon = std::strrchr(name, ':');
    if (colon == nullptr || !known(q, colon + 1)) return nullptr;
    *colon = '\0';
    return colon + 1;
}

static bool met_is_quantity_unit(int q, const char* word) {
    return met_find_unit(q, word) != nullptr;
}

static bool met_is_time_unit(int, const char* word) {
    return met_same_word(word, "unix") || met_same_word(word, "unix-ms");
}

// One "ROLE=NAME[:UNIT]" item, `item` a C string the columns own.
static bool met_columns_item(char* item, met_columns* c, bool* seen) {
    char* equals = std::strchr(item, '=');
    if (equals == nullptr) return false;
    *equals = '\0';
    char* name = equals + 1;
    static const char* const roles[] = {"time", "pressure", "temperature", "humidity"};
    int role = -1;
    for (int r = 0; r < 4; ++r)
        if (std::strcmp(item, roles[r]) == 0) role = r;
    if (role < 0 || seen[role]) return false;
    seen[role] = true;
    if (role == 0) {
        const char* unit = met_split_unit(name, met_is_time_unit, 0);
        char* plus = std::strchr(name, '+');
        if (unit != nullptr) {
            c->time_kind = met_same_word(unit, "unix") ? met_time_unix : met_time_unix_ms;
        } else if (plus != nullptr) {
            *plus = '\0';
            c->time[1] = plus + 1;
            c->time_kind = met_time_pair;
            if (*c->time[1] == '\0') return false;
        } else {
            c->time_kind = met_time_text;
        }
        c->time[0] = name;
        return *name != '\0';
    }
    const int q = role - 1;
    const char* unit = met_split_unit(name, met_is_quantity_unit, q);
    const met_unit* u = unit != nullptr ? met_find_unit(q, unit) : &met_units_of[q].units[0];
    c->quantity[q] = name;
    c->scale[q] = u->scale;
    c->shift[q] = u->shift;
    return *name != '\0';
}

int met_columns_read(const char* roles, met_columns* c) {
    met_columns_done(c);
    const size_t n = std::strlen(roles);
    c->text = static_cast<char*>(std::malloc(n + 1));
    if (c->text == nullptr) return 0;
    std::memcpy(c->text, roles, n + 1);
    bool seen[4] = {};
    char* item = c->text;
    for (;;) {
        char* comma = std::strchr(item, ',');
        if (comma != nullptr) *comma = '\0';
        if (!met_columns_item(item, c, seen)) break;
        if (comma == nullptr) {
            if (seen[0] && seen[1]) return 1;
            break;
        }
        item = comma + 1;
    }
    met_columns_done(c);
    return 0;
}

void met_columns_done(met_columns* c) {
    std::free(c->text);
    *c = met_columns{};
}

void met_options_done(met_options* o) {
    std::free(o->files);
    o->files = nullptr;
    o->file_count = 0;
    met_columns_done(&o->columns);
}

// ---- Numbers and times of a field ---------------------------------------------------------

// The whole of s[0 .. n-1] as a decimal number: a sign, digits with a point, an
// exponent; no blanks, hex, "inf" or "nan". False when it is none or out of range.
static bool met_number(const char* s, size_t n, double* v) {
    size_t i = 0;
    const bool negative = n > 0 && s[0] == '-';
    if (n > 0 && (s[0] == '+' || s[0] == '-')) i = 1;
    const size_t body = i;
    size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponent = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++exponent;
        if (exponent == 0) return false;
    }
    if (i != n) return false;
    double x = 0.0;
    const auto [end, ec] = std::from_chars(s + body, s + n, x, std::chars_format::general);
    if (ec != std::errc{} || end != s + n) return false;
    *v = negative ? -x : x;
    return true;
}

// Reads `count_min` to `count_max` digits at s[*i], as a number.
static bool met_digits(const char* s, size_t n, size_t* i, int count_min, int count_max,
                       int32_t* v) {
    int k = 0;
    int32_t x = 0;
    while (*i < n && k < count_max && s[*i] >= '0' && s[*i] <= '9') {
        x = x * 10 + (s[*i] - '0');
        ++*i;
        ++k;
    }
    *v = x;
    return k >= count_min && !(*i < n && s[*i] >= '0' && s[*i] <= '9');
}

static bool met_leap(int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// A date at s[*i]: YYYY-MM-DD, YYYY/MM/DD or DD.MM.YYYY (one or two digits for
// the day and the month), a real day of the years 1 to 9999; its days since 1970.
static bool met_date(const char* s, size_t n, size_t* i, int64_t* days) {
    size_t k = *i;
    while (k < n && k - *i < 5 && s[k] >= '0' && s[k] <= '9')
        ++k;
    int32_t y = 0, m = 0, d = 0;
    const size_t lead = k - *i;
    if (lead == 4 && k < n && (s[k] == '-' || s[k] == '/')) {
        const char sep = s[k];
        if (!met_digits(s, n, i, 4, 4, &y) || *i >= n || s[*i] != sep) return false;
        ++*i;
        if (!met_digits(s, n, i, 1, 2, &m) || *i >= n || s[*i] != sep) return false;
        ++*i;
        if (!met_digits(s, n, i, 1, 2, &d)) return false;
    } else if ((lead == 1 || lead == 2) && k < n && s[k] == '.') {
        if (!met_digits(s, n, i, 1, 2, &d) || s[*i] != '.') return false;
        ++*i;
        if (!met_digits(s, n, i, 1, 2, &m) || *i >= n || s[*i] != '.') return false;
        ++*i;
        if (!met_digits(s, n, i, 4, 4, &y)) return false;
    } else {
        return false;
    }
    static constexpr int32_t month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    if (d > month_days[m - 1] + (m == 2 && met_leap(y) ? 1 : 0)) return false;
    *days = days_from_civil(y, m, d);
    return true;
}

// A time of day at s[*i]: H:MM or HH:MM, :SS, a fraction after '.'; then a zone
// (Z, +hh, +hhmm, +hh:mm) or none. Its seconds into *sod, the zone's seconds east
// of UTC into *zone_s, *zoned whether one was given.
static bool met_clock(const char* s, size_t n, size_t* i, double* sod, int32_t* zone_s,
                      bool* zoned) {
    int32_t h = 0, m = 0, sec = 0;
    if (!met_digits(s, n, i, 1, 2, &h) || *i >= n || s[*i] != ':') return false;
    ++*i;
    if (!met_digits(s, n, i, 2, 2, &m)) return false;
    double fraction = 0.0;
    if (*i < n && s[*i] == ':') {
        ++*i;
        if (!met_digits(s, n, i, 2, 2, &sec)) return false;
        if (*i < n && s[*i] == '.') {
            ++*i;
            // Up to 17 digits count; more are read and passed over.
            int64_t digits = 0, scale = 1;
            size_t k = 0;
            for (; *i < n && s[*i] >= '0' && s[*i] <= '9'; ++*i, ++k)
                if (k < 17) {
                    digits = digits * 10 + (s[*i] - '0');
                    scale *= 10;
                }
            if (k == 0) return false;
            fraction = static_cast<double>(digits) / static_cast<double>(scale);
        }
    }
    if (h > 23 || m > 59 || sec > 59) return false;
    *sod = (h * 3600 + m * 60 + sec) + fraction;
    *zoned = false;
    *zone_s = 0;
    if (*i < n && (s[*i] == 'Z' || s[*i] == 'z')) {
        ++*i;
        *zoned = true;
    } else if (*i < n && (s[*i] == '+' || s[*i] == '-')) {
        const int32_t sign = s[*i] == '-' ? -1 : 1;
        ++*i;
        // hh, hhmm or hh:mm, and nothing after.
        const size_t left = n - *i;
        const char* z = s + *i;
        auto two = [](const char* d) {
            return d[0] >= '0' && d[0] <= '9' && d[1] >= '0' && d[1] <= '9';
        };
        int32_t zh = 0, zm = 0;
        if (left == 2 && two(z)) {
            zh = (z[0] - '0') * 10 + (z[1] - '0');
        } else if ((left == 4 && two(z) && two(z + 2)) ||
                   (left == 5 && two(z) && z[2] == ':' && two(z + 3))) {
            zh = (z[0] - '0') * 10 + (z[1] - '0');
            zm = (z[left - 2] - '0') * 10 + (z[left - 1] - '0');
        } else {
            return false;
        }
        *i = n;
        if (zh > 23 || zm > 59) return false;
        *zone_s = sign * (zh * 3600 + zm * 60);
        *zoned = true;
    }
    return *i == n;
}

// The instant of a sample: a date and a time (one field, or `clock` apart), UTC
// after the zone it states, else after --met-utc-offset; or Unix seconds.
static bool met_instant(const char* s, size_t n, const char* clock, size_t clock_n, int kind,
                        int32_t utc_offset_s, int64_t* t) {
    double x = 0.0;
    if (kind == met_time_unix || kind == met_time_unix_ms) {
        if (!met_number(s, n, &x)) return false;
        if (kind == met_time_unix_ms) x /= 1000.0;
    } else {
        size_t i = 0;
        int64_t days = 0;
        if (!met_date(s, n, &i, &days)) return false;
        if (kind == met_time_text) {
            if (i < n && (s[i] == 'T' || s[i] == 't')) {
                ++i;
            } else {
                const size_t before = i;
                while (i < n && s[i] == ' ')
                    ++i;
                if (i == before) return false;
            }
            clock = s + i;
            clock_n = n - i;
        } else if (i != n) {
            return false;
        }
        size_t k = 0;
        double sod = 0.0;
        int32_t zone_s = 0;
        bool zoned = false;
        if (!met_clock(clock, clock_n, &k, &sod, &zone_s, &zoned)) return false;
        x = static_cast<double>(days * 86400 - (zoned ? zone_s : -utc_offset_s)) + sod;
    }
    if (!(x >= met_first_time && x < met_last_time)) return false;
    *t = static_cast<int64_t>(std::llround(x * met_us));
    return true;
}

// ---- Reading one file ------------------------------------------------------------------------

namespace {

constexpr size_t met_field_room = 128;
constexpr size_t met_note_room = 120;                  // bytes of a line the note shows
constexpr int met_slot_count = 2 + met_quantity_count; // date (or date-time), time, quantities

struct met_field {
    char text[met_field_room];
    size_t n;
    size_t pending; // blanks met after text, written only when more text follows
    bool too_long;
    bool seen;
};

// A growing array, calloc'd and realloc'd so that a failure is a result, not a throw.
struct met_rows {
    met_row* rows = nullptr;
    size_t count = 0;
    size_t room = 0;
};

struct met_reader {
    const met_options* options = nullptr;
    const char* path = nullptr;
    uint32_t file = 0;
    met_rows* out = nullptr;
    // The header line, then its separator and the columns the slots read.
    char* header = nullptr;
    size_t header_n = 0, header_room = 0;
    bool header_done = false;
    char separator = ' '; // ' ': runs of blanks
    int64_t column_of[met_slot_count] = {-1, -1, -1, -1, -1};
    // The line being read.
    int64_t line = 1;
    int64_t column = 0;
    bool at_start = true, comment = false, text_seen = false, in_field = false;
    unsigned mask = 0; // the slots of the current column
    met_field field[met_slot_count] = {};
    char note[met_note_room + 1] = {};
    size_t note_n = 0;
    bool note_cut = false;
    // What the file gave.
    int64_t not_used = 0;
    int64_t first_not_used = 0;
    char first_note[met_note_room + 4] = {};
    int64_t usable[met_quantity_count] = {};
    bool no_memory = false;
    ~met_reader() {
        std::free(header);
    }
};

} // namespace

static bool met_rows_add(met_rows* r, const met_row& row) {
    if (r->count == r->room) {
        const size_t room = r->room == 0 ? 4096 : r->room * 2;
        if (room > std::numeric_limits<uint32_t>::max() || room > SIZE_MAX / sizeof(met_row))
            return false;
        auto* grown = static_cast<met_row*>(std::realloc(r->rows, room * sizeof(met_row)));
        if (grown == nullptr) return false;
        r->rows = grown;
        r->room = room;
    }
    r->rows[r->count++] = row;
    return true;
}

static bool met_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A field without its blanks and one pair of double quotes around it.
static void met_trim(const char** s, size_t* n) {
    while (*n > 0 && met_blank(**s))
        ++*s, --*n;
    while (*n > 0 && met_blank((*s)[*n - 1]))
        --*n;
    if (*n >= 2 && (*s)[0] == '"' && (*s)[*n - 1] == '"') ++*s, *n -= 2;
}

// The fields of the header line, as spans, one at a time: false at its end.
static bool met_next_name(const char* h, size_t n, char sep, size_t* i, const char** name,
                          size_t* length) {
    if (sep == ' ') {
        while (*i < n && met_blank(h[*i]))
            ++*i;
        if (*i >= n) return false;
        const size_t start = *i;
        while (*i < n && !met_blank(h[*i]))
            ++*i;
        *name = h + start;
        *length = *i - start;
        return true;
    }
    if (*i > n) return false;
    const size_t start = *i;
    while (*i < n && h[*i] != sep)
        ++*i;
    *name = h + start;
    *length = *i - start;
    met_trim(name, length);
    ++*i; // past the separator, or past the end after the last field
    return true;
}

// The header read: its separator, and the column of each name the columns give.
// 0, or 2 after the message of a name it lacks.
static int met_header(met_reader* r) {
    const met_columns& c = r->options->columns;
    const char* h = r->header;
    size_t n = r->header_n;
    if (n >= 3 && std::memcmp(h, "\xEF\xBB\xBF", 3) == 0) h += 3, n -= 3;
    const char* found = nullptr;
    for (size_t i = 0; i < n && found == nullptr; ++i)
        if (h[i] == ',' || h[i] == ';' || h[i] == '\t') found = h + i;
    r->separator = found != nullptr ? *found : ' ';
    const char* wanted[met_slot_count] = {c.time[0], c.time[1], c.quantity[0], c.quantity[1],
                                          c.quantity[2]};
    int64_t column = 0;
    size_t i = 0;
    const char* name = nullptr;
    size_t length = 0;
    while (met_next_name(h, n, r->separator, &i, &name, &length)) {
        for (int s = 0; s < met_slot_count; ++s)
            if (wanted[s] != nullptr && r->column_of[s] < 0 && std::strlen(wanted[s]) == length &&
                std::memcmp(wanted[s], name, length) == 0)
                r->column_of[s] = column;
        ++column;
    }
    for (int s = 0; s < met_slot_count; ++s) {
        if (wanted[s] == nullptr || r->column_of[s] >= 0) continue;
        // The names as the header gives them, joined by ", ".
        std::unique_ptr<char, void (*)(void*)> list(static_cast<char*>(std::malloc(2 * n + 1)),
                                                    std::free);
        if (list == nullptr) {
            std::fprintf(stderr, fmt_met_cannot_read, r->path, std::strerror(ENOMEM));
            return 2;
        }
        size_t k = 0, j = 0;
        while (met_next_name(h, n, r->separator, &j, &name, &length)) {
            if (k > 0) {
                list.get()[k++] = ',';
                list.get()[k++] = ' ';
            }
            std::memcpy(list.get() + k, name, length);
            k += length;
        }
        list.get()[k] = '\0';
        std::fprintf(stderr, fmt_met_no_column, r->path, wanted[s], list.get());
        return 2;
    }
    return 0;
}

static void met_field_start(met_reader* r) {
    r->mask = 0;
    for (int s = 0; s < met_slot_count; ++s)
        if (r->column_of[s] == r->column) {
            r->mask |= 1u << s;
            met_field& f = r->field[s];
            f.n = 0;
            f.pending = 0;
            f.too_long = false;
            f.seen = true;
        }
}

// The bytes p[0 .. n-1] of the current field, appended to the field of each slot
// that reads its column: blanks before its text dropped, blanks after it held
// back until more text follows (then written as ' '), a field longer than
// met_field_room marked too long.
static void met_field_append(met_reader* r, const char* p, size_t n) {
    for (int s = 0; s < met_slot_count; ++s) {
        if ((r->mask & (1u << s)) == 0) continue;
        met_field& f = r->field[s];
        for (size_t k = 0; k < n; ++k) {
            const char c = p[k];
            if (met_blank(c)) {
                if (f.n > 0) ++f.pending;
            } else if (f.n + f.pending + 1 > met_field_room) {
                f.too_long = true;
                f.pending = 0;
            } else {
                for (; f.pending > 0; --f.pending)
                    f.text[f.n++] = ' ';
                f.text[f.n++] = c;
            }
        }
    }
}

// The text of a slot's field, without its quotes; false when the line had no such
// field or it was too long.
static bool met_field_text(const met_reader& r, int s, const char** text, size_t* n) {
    const met_field& f = r.field[s];
    if (!f.seen || f.too_long) return false;
    *text = f.text;
    *n = f.n;
    met_trim(text, n);
    return true;
}

// The line just ended, as a sample.
static void met_row_end(met_reader* r) {
    const met_options& o = *r->options;
    const met_columns& c = o.columns;
    met_row row{};
    bool all = true;
    const char* s = nullptr;
    const char* clock = nullptr;
    size_t n = 0, clock_n = 0;
    bool time_ok = met_field_text(*r, 0, &s, &n);
    if (time_ok && c.time_kind == met_time_pair) time_ok = met_field_text(*r, 1, &clock, &clock_n);
    time_ok = time_ok && met_instant(s, n, clock, clock_n, c.time_kind, o.utc_offset_s, &row.t);
    all = time_ok;
    bool any = false;
    for (int q = 0; q < met_quantity_count; ++q) {
        row.value[q] = std::numeric_limits<double>::quiet_NaN();
        if (c.quantity[q] == nullptr) continue;
        double v = 0.0;
        const bool read = met_field_text(*r, 2 + q, &s, &n) && met_number(s, n, &v);
        v = v * c.scale[q] + c.shift[q];
        if (time_ok && read && std::isfinite(v) && v >= met_low[q] && v <= met_high[q]) {
            row.value[q] = v;
            ++r->usable[q];
            any = true;
        } else {
            all = false;
        }
    }
    if (!all && r->not_used++ == 0) {
        r->first_not_used = r->line;
        // The line as it reads, control characters shown as '?'.
        size_t k = 0;
        size_t length = r->note_n;
        while (length > 0 && r->note[length - 1] == '\r')
            --length;
        for (; k < length; ++k) {
            const auto b = static_cast<unsigned char>(r->note[k]);
            r->first_note[k] = b < 0x20 || b == 0x7F ? '?' : static_cast<char>(b);
        }
        if (r->note_cut) {
            std::memcpy(r->first_note + k, "...", 3);
            k += 3;
        }
        r->first_note[k] = '\0';
    }
    if (!any) return;
    row.file = r->file;
    row.line = r->line > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(r->line);
    if (!met_rows_add(r->out, row)) r->no_memory = true;
}

static void met_line_reset(met_reader* r) {
    r->column = 0;
    r->at_start = true;
    r->comment = false;
    r->text_seen = false;
    r->in_field = false;
    r->note_n = 0;
    r->note_cut = false;
    for (met_field& f : r->field)
        f.seen = false;
}

// The end of a line: 0, or 2 after the header's refusal.
static int met_line_end(met_reader* r) {
    int rc = 0;
    if (!r->header_done) {
        if (r->text_seen && !r->comment) {
            rc = met_header(r);
            r->header_done = true;
        }
        r->header_n = 0;
    } else if (r->text_seen && !r->comment) {
        met_row_end(r);
    }
    ++r->line;
    met_line_reset(r);
    return rc;
}

static bool met_header_put(met_reader* r, char c) {
    if (r->header_n == r->header_room) {
        const size_t room = r->header_room == 0 ? 256 : r->header_room * 2;
        auto* grown = static_cast<char*>(std::realloc(r->header, room));
        if (grown == nullptr) return false;
        r->header = grown;
        r->header_room = room;
    }
    r->header[r->header_n++] = c;
    return true;
}

// A byte that is not a line end, at the start of a line, in a comment or in
// the header: true when it was taken, false when it is the data's (met_data_span).
static bool met_line_byte(met_reader* r, char c) {
    if (r->comment) return true;
    if (r->at_start) {
        r->at_start = false;
        if (c == '#') {
            r->comment = true;
            return true;
        }
        if (r->header_done) met_field_start(r);
    }
    if (r->header_done) return false;
    if (!met_blank(c)) r->text_seen = true;
    if (!met_header_put(r, c)) r->no_memory = true;
    return true;
}

// The first bytes of the line, for the note on a row not used.
static void met_note_put(met_reader* r, const char* p, size_t n) {
    const size_t room = met_note_room - r->note_n;
    const size_t take = n < room ? n : room;
    std::memcpy(r->note + r->note_n, p, take);
    r->note_n += take;
    if (take < n) r->note_cut = true;
}

// The data bytes from b[i] on, up to the next separator, the next change between
// blanks and text (runs of blanks) or the line's end, of the chunk of n bytes;
// returns where they end.
static size_t met_data_span(met_reader* r, const char* b, size_t i, size_t n) {
    const char sep = r->separator;
    size_t j = i;
    if (sep != ' ' && b[i] == sep) {
        met_note_put(r, b + i, 1);
        r->text_seen = true;
        ++r->column;
        met_field_start(r);
        return i + 1;
    }
    if (sep == ' ' && met_blank(b[i])) {
        while (j < n && met_blank(b[j]))
            ++j;
        met_note_put(r, b + i, j - i);
        if (r->in_field) {
            r->in_field = false;
            ++r->column;
        }
        return j;
    }
    bool text = false;
    if (sep == ' ') {
        while (j < n && b[j] != '\n' && !met_blank(b[j]))
            ++j;
        text = true;
        if (!r->in_field) {
            r->in_field = true;
            met_field_start(r);
        }
    } else {
        for (; j < n && b[j] != sep && b[j] != '\n'; ++j)
            text = text || !met_blank(b[j]);
    }
    if (text) r->text_seen = true;
    met_note_put(r, b + i, j - i);
    if (r->mask != 0) met_field_append(r, b + i, j - i);
    return j;
}

static void close_stream(std::FILE* f) {
    std::fclose(f);
}

// Reads the file `path` (number `file` of the list) into `out`. 0, or 2 after its
// refusal.
static int met_read_file(const met_options& o, const char* path, uint32_t file, met_rows* out,
                         std::FILE* notes) {
    std::unique_ptr<std::FILE, void (*)(std::FILE*)> fp(std::fopen(path, "rb"), close_stream);
    if (fp == nullptr) {
        std::fprintf(stderr, fmt_met_cannot_read, path, std::strerror(errno));
        return 2;
    }
    met_reader r;
    r.options = &o;
    r.path = path;
    r.file = file;
    r.out = out;
    constexpr size_t buffer_size = size_t{1} << 16;
    std::unique_ptr<char, void (*)(void*)> held(static_cast<char*>(std::malloc(buffer_size)),
                                                std::free);
    if (held == nullptr) {
        std::fprintf(stderr, fmt_met_cannot_read, path, std::strerror(ENOMEM));
        return 2;
    }
    char* const buffer = held.get();
    for (;;) {
        errno = 0;
        const size_t got = std::fread(buffer, 1, buffer_size, fp.get());
        for (size_t i = 0; i < got;) {
            if (buffer[i] == '\n') {
                if (met_line_end(&r) != 0) return 2;
                ++i;
            } else if (met_line_byte(&r, buffer[i])) {
                ++i;
            } else {
                i = met_data_span(&r, buffer, i, got);
            }
        }
        if (r.no_memory) {
            std::fprintf(stderr, fmt_met_cannot_read, path, std::strerror(ENOMEM));
            return 2;
        }
        if (got < buffer_size) break;
    }
    if (std::ferror(fp.get())) {
        std::fprintf(stderr, fmt_met_cannot_read, path, std::strerror(errno != 0 ? errno : EIO));
        return 2;
    }
    // A last line without its line end.
    if (!r.at_start && met_line_end(&r) != 0) return 2;
    if (r.no_memory) {
        std::fprintf(stderr, fmt_met_cannot_read, path, std::strerror(ENOMEM));
        return 2;
    }
    if (!r.header_done) {
        // No header: the file names no column at all.
        std::fprintf(stderr, fmt_met_no_column, path, o.columns.time[0], "");
        return 2;
    }
    for (int q = 0; q < met_quantity_count; ++q)
        if (o.columns.quantity[q] != nullptr && r.usable[q] == 0) {
            std::fprintf(stderr, fmt_met_no_usable, path, met_quantity_name[q]);
            return 2;
        }
    if (r.not_used > 0)
        std::fprintf(notes, fmt_met_rows_not_used, path,
                     static_cast<int>(std::min<int64_t>(r.not_used, INT32_MAX)),
                     static_cast<int>(std::min<int64_t>(r.first_not_used, INT32_MAX)),
                     r.first_note);
    return 0;
}

// ---- The record ------------------------------------------------------------------------

static bool met_row_before(const met_row& a, const met_row& b) {
    if (a.t != b.t) return a.t < b.t;
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
}

static bool met_same_values(const met_row& a, const met_row& b) {
    for (int q = 0; q < met_quantity_count; ++q) {
        const bool na = std::isnan(a.value[q]), nb = std::isnan(b.value[q]);
        if (na != nb || (!na && a.value[q] != b.value[q])) return false;
    }
    return true;
}

// Sorts the rows by time and keeps, of the rows of one instant, the last (the
// later file of the list, the later line), noting per file the times given twice
// with different values. The count of rows kept.
static size_t met_merge(met_row* rows, size_t count, int file_count, std::FILE* notes,
                        const char* const* files) {
    if (!std::is_sorted(rows, rows + count, met_row_before))
        std::sort(rows, rows + count, met_row_before);
    std::unique_ptr<int64_t[], void (*)(void*)> twice(
        static_cast<int64_t*>(std::calloc(2 * static_cast<size_t>(file_count), sizeof(int64_t))),
        std::free);
    size_t kept = 0;
    for (size_t i = 0; i < count;) {
        size_t j = i + 1;
        size_t differing = met_npos;
        for (; j < count && rows[j].t == rows[i].t; ++j)
            if (differing == met_npos && !met_same_values(rows[j], rows[j - 1])) differing = j;
        if (differing != met_npos && twice != nullptr) {
            int64_t* f = twice.get() + 2 * rows[differing].file;
            if (f[0]++ == 0 || rows[differing].line < f[1]) f[1] = rows[differing].line;
        }
        rows[kept++] = rows[j - 1];
        i = j;
    }
    for (int k = 0; twice != nullptr && k < file_count; ++k)
        if (twice.get()[2 * k] > 0)
            std::fprintf(notes, fmt_met_twice, files[k],
                         static_cast<int>(std::min<int64_t>(twice.get()[2 * k], INT32_MAX)),
                         static_cast<int>(std::min<int64_t>(twice.get()[2 * k + 1], INT32_MAX)));
    return kept;
}

int met_load(const met_options& o, met_record* record, std::FILE* notes) {
    *record = met_record{};
    met_rows rows;
    for (int k = 0; k < o.file_count; ++k)
        if (met_read_file(o, o.files[k], static_cast<uint32_t>(k), &rows, notes) != 0) {
            std::free(rows.rows);
            return 2;
        }
    record->rows = rows.rows;
    record->count = met_merge(rows.rows, rows.count, o.file_count, notes, o.files);
    record->files = o.files;
    record->nearest = o.nearest;
    record->max_gap_s = o.max_gap_s;
    for (int q = 0; q < met_quantity_count; ++q) {
        record->chosen[q] = o.columns.quantity[q] != nullptr;
        if (!record->chosen[q]) continue;
        size_t n = 0;
        for (size_t i = 0; i < record->count; ++i)
            n += std::isnan(record->rows[i].value[q]) ? 1 : 0;
        if (n == 0) continue;
        record->unused[q] = static_cast<uint32_t*>(std::malloc(n * sizeof(uint32_t)));
        if (record->unused[q] == nullptr) {
            std::fprintf(stderr, fmt_met_cannot_read, o.files[0], std::strerror(ENOMEM));
            met_done(record);
            return 2;
        }
        record->unused_count[q] = n;
        n = 0;
        for (size_t i = 0; i < record->count; ++i)
            if (std::isnan(record->rows[i].value[q]))
                record->unused[q][n++] = static_cast<uint32_t>(i);
    }
    return 0;
}

void met_done(met_record* record) {
    std::free(record->rows);
    for (uint32_t* u : record->unused)
        std::free(u);
    *record = met_record{};
}

// ---- Lookup ------------------------------------------------------------------------------

int64_t met_time_of(const utc_instant& at) {
    const int64_t days = days_from_civil(at.date.year, at.date.month, at.date.day);
    const int64_t s = days * 86400 + at.time.hour * 3600 + at.time.minute * 60;
    return s * 1000000 + std::llround((at.time.second + at.fraction) * met_us);
}

// The row nearest to `i` on the side `step` (-1 earlier, +1 later), `i` included,
// whose value of q is usable; met_npos when there is none. The rows whose value
// is not usable are listed in ascending order, so the run of them around `i` is
// found by bisection: in that list, positions a <= b lie in one run exactly when
// their rows are b - a apart.
static size_t met_usable_from(const met_record& r, int q, size_t i, int step) {
    if (!std::isnan(r.rows[i].value[q])) return i;
    const uint32_t* u = r.unused[q];
    const size_t n = r.unused_count[q];
    const size_t k = static_cast<size_t>(std::lower_bound(u, u + n, i) - u);
    size_t lo = 0, hi = 0;
    if (step < 0) {
        lo = 0;
        hi = k; // the first position whose run reaches k
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (u[k] - u[mid] == k - mid)
                hi = mid;
            else
                lo = mid + 1;
        }
        return u[lo] == 0 ? met_npos : u[lo] - 1;
    }
    lo = k;
    hi = n - 1; // the last position whose run starts at k
    while (lo < hi) {
        const size_t mid = hi - (hi - lo) / 2;
        if (u[mid] - u[k] == mid - k)
            lo = mid;
        else
            hi = mid - 1;
    }
    return u[lo] + 1 >= r.count ? met_npos : u[lo] + 1;
}

met_value met_at(const met_record& r, int q, int64_t t) {
    met_value v{met_none, std::numeric_limits<double>::quiet_NaN(), {0, 0}, 0};
    if (!r.chosen[q] || r.count == 0) return v;
    const met_row* rows = r.rows;
    const size_t after = static_cast<size_t>(
        std::upper_bound(rows, rows + r.count, t,
                         [](int64_t x, const met_row& row) { return x < row.t; }) -
        rows);
    const size_t a = after > 0 ? met_usable_from(r, q, after - 1, -1) : met_npos;
    const size_t b = after < r.count ? met_usable_from(r, q, after, 1) : met_npos;
    constexpr double far = std::numeric_limits<double>::infinity();
    const double da = a != met_npos ? static_cast<double>(t - rows[a].t) / met_us : far;
    const double db = b != met_npos ? static_cast<double>(rows[b].t - t) / met_us : far;
    const bool near_a = da <= r.max_gap_s, near_b = db <= r.max_gap_s;
    auto one = [&](size_t i, int method) {
        v.method = method;
        v.value = rows[i].value[q];
        v.sample[0] = i;
        v.samples = 1;
    };
    if (r.nearest) {
        if (da <= db && near_a)
            one(a, met_nearest);
        else if (db < da && near_b)
            one(b, met_nearest);
    } else if (near_a && near_b) {
        const double va = rows[a].value[q], vb = rows[b].value[q];
        v.method = met_linear;
        v.value = va + (vb - va) * (static_cast<double>(t - rows[a].t) /
                                    static_cast<double>(rows[b].t - rows[a].t));
        v.sample[0] = a;
        v.sample[1] = b;
        v.samples = 2;
    } else if (near_a) {
        one(a, met_one_side);
    } else if (near_b) {
        one(b, met_one_side);
    }
    return v;
}
