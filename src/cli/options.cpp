// options.cpp: reading the command line and running each file's job.
//
// Options come first, each argument beginning with '-' a group of letters read
// left to right; the first argument that does not begin with '-', "-" alone
// (standard input), and all after it are file names; "--" ends the options, so
// a file after it may begin with '-'. -w, -n, -e and -u read a number behind their letter and go on
// reading at the number's second character (so -w1e2 also sets the elevation);
// -t, -S, -R and -F use up the rest of their argument. -h, -? and -V (or the
// whole argument --version, or --help) answer at once and end the run, unless a
// refusal came before them on the command line: then that refusal is the answer.
// A mode letter after a letter of another job (-B -L -C -D -P -M -J) is refused:
// only a spectrum kind (-R, -F) may come before the job (-RIFGM -D). Digits, '.', '+' and
// '-' read as letters are passed over; any other character that is no option
// letter is refused, so that a typo (-W for -w, a decimal comma) never leaves a
// setting at its default without a word.
//
// A command line the run cannot work from is refused with status 2 before any
// file is read, and only the first refusal is printed, in this order: an unknown
// letter or a value that holds no number or lies out of range (whichever comes
// first on the command line; two jobs count among them), a --sites table that
// does not read, a site code no
// table holds, no file name (and no --files-from), no mode, --stats with a mode
// other than -J, --slices or --check with a mode other than -J, a threshold of
// --check without it, a --met setting without --met, --met without -J or without
// --met-columns, a --met file that does not read, --jobs other than 1 with -R,
// -F, -M or --slices, a --files-from list that cannot be opened (jobs.cpp).
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cli/cli.h"
#include "cli/formats.h"
#include "output/output.h"
#include "state/state.h"

// Every letter an option group may hold; a new option adds its letter here and
// its case to read_group.
static constexpr char option_letters[] = "?hBCDFJLMPRSVenstuw";

static bool is_option_letter(char c) {
    return c != '\0' && std::strchr(option_letters, c) != nullptr;
}

// Characters read as letters that are part of a number and passed over.
static bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
}

// The whole of `text` as a decimal integer: an optional sign and digits, nothing
// else. *ok tells whether it was one and lies in lo..hi.
static int32_t whole_int(const char* text, long lo, long hi, bool* ok) {
    const char* p = text + (*text == '+' || *text == '-' ? 1 : 0);
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    *ok = *p >= '0' && *p <= '9' && *end == '\0' && v >= lo && v <= hi;
    return *ok ? static_cast<int32_t>(v) : 0;
}

// The leading decimal number of `text` without an exponent (blanks, a sign,
// digits, a point and digits), as hours, in whole seconds rounded to the nearest.
// *ok tells whether a number was there and lies within ±limit hours.
static int32_t leading_hours(const char* text, double limit, bool* ok) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // from_chars would also take a second sign, "inf" and "nan".
    const bool digits = (*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9');
    double v = 0.0;
    const auto [end, ec] = std::from_chars(p, p + std::strlen(p), v, std::chars_format::fixed);
    *ok = digits && ec == std::errc{} && std::fabs(v) <= limit;
    if (!*ok) return 0;
    const double seconds = std::round(v * 3600.0);
    return static_cast<int32_t>(negative ? -seconds : seconds);
}

// The leading decimal number of `text`, as atof reads it; *ok tells whether a
// finite number was there and lies in lo..hi.
static double leading_double(const char* text, double lo, double hi, bool* ok) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    *ok = end != text && std::isfinite(v) && v >= lo && v <= hi;
    return v == 0.0 ? 0.0 : v; // -0 is stored as +0
}

// Range of -t: seconds that fit a 32-bit int.
static constexpr long clock_min = -2147483648L;
static constexpr long clock_max = 2147483647L;
static constexpr double utc_max = 24.0;  // hours either way
static constexpr double lat_max = 90.0;  // degrees either way
static constexpr double lon_max = 360.0; // degrees either way

static constexpr char quorix_version[] = QUORIX_VERSION;

// Keeps the first refusal on the command line: an option whose value is bad, an
// unknown letter, or a long option unknown or with a bad value; later ones are not
// reported.
static bool refused(const run_settings* s) {
    return s->bad_letter != 0 || s->bad_long != nullptr || s->job_first != 0;
}

static void note_bad_value(run_settings* s, char letter, const char* value) {
    if (refused(s)) return;
    s->bad_letter = letter;
    s->bad_value = value;
}

static void note_unknown_letter(run_settings* s, char letter, const char* argument) {
    if (refused(s)) return;
    s->bad_letter = letter;
    s->bad_argument = argument;
}

static void note_bad_long(run_settings* s, const char* name, size_t length, int unknown,
                          const char* value) {
    if (refused(s)) return;
    s->bad_long = name;
    s->bad_long_length = length;
    s->bad_long_unknown = unknown;
    s->bad_long_value = value;
}

// The letters of the jobs; -R and -F name a spectrum kind too, so a job may
// follow them.
static constexpr char job_letters[] = "BCDJLMP";

// The job letter `c` read: refused after a letter of another job.
static void set_mode(run_settings* s, char c) {
    const bool job_before = s->mode != 0 && std::strchr(job_letters, s->mode) != nullptr;
    if (job_before && s->mode != c && !refused(s)) {
        s->job_first = s->mode;
        s->job_second = c;
    }
    s->mode = c;
}

// The answer of -V and --version; the run then ends with 0.
static void print_version(run_settings* s) {
    std::fprintf(stdout, fmt_version, quorix_version);
    s->answered = 1;
}

// Copies at most n characters of `text` into `out` (n + 1 bytes), zero-filled.
static void copy_code(char* out, const char* text, size_t n) {
    std::memset(out, 0, n + 1);
    std::strncpy(out, text, n);
}

void print_usage(std::FILE* stream, const run_settings& s) {
    std::fputs(usage_line1, stream);
    std::fputs(usage_line2, stream);
    std::fprintf(stream, usage_fmt_w, s.site.lon);
    std::fprintf(stream, usage_fmt_n, s.site.lat);
    std::fprintf(stream, usage_fmt_e, s.site.alt);
    std::fprintf(stream, usage_fmt_t, s.site.time_offset);
    // Without -u the zone that TIM states applies.
    if (s.utc_given)
        std::fprintf(stream, usage_fmt_u, s.utc_seconds / 3600);
    else
        std::fputs(usage_u_zone, stream);
    std::fputs(usage_rest, stream);
    std::fputs(usage_long_options, stream);
}

// Reads one option group, the whole argument `argument`.
static void read_group(const char* argument, run_settings* s) {
    const char* arg = argument + 1; // past the leading '-'
    size_t i = 0;
    while (arg[i] != '\0') {
        const char c = arg[i];
        const char* value = arg + i + 1;
        bool ok = true;
        switch (c) {
        case 'B':
        case 'C':
        case 'D':
        case 'J':
        case 'L':
        case 'M':
        case 'P':
            set_mode(s, c);
            break;
        case 's':
            s->swap = 1;
            break;
        case '?':
        case 'h':
            // After a refusal the command line is refused, not answered.
            if (refused(s)) break;
            print_usage(stdout, *s);
            s->answered = 1;
            return;
        case 'V':
            if (refused(s)) break;
            print_version(s);
            return;
        case 'w':
        case 'n':
        case 'e':
        case 'u':
            if (c != 'u') s->position_given = 1;
            if (c == 'w')
                s->site.lon = leading_double(value, -lon_max, lon_max, &ok);
            else if (c == 'n')
                s->site.lat = leading_double(value, -lat_max, lat_max, &ok);
            else if (c == 'e')
                s->site.alt = leading_double(value, site_alt_min, site_alt_max, &ok);
            else {
                s->utc_seconds = leading_hours(value, utc_max, &ok);
                s->utc_given = 1;
            }
            if (!ok) note_bad_value(s, c, value);
            if (*value == '\0') return;
            i += 2; // the value's second character is read as a letter again
            continue;
        case 't':
            s->time_offset = whole_int(value, clock_min, clock_max, &ok);
            if (!ok) note_bad_value(s, c, value);
            return;
        case 'S':
            // An empty code is a forgotten one (-S MLO): refused as a bad value.
            if (*value == '\0') note_bad_value(s, c, value);
            copy_code(s->site_code, value, 3);
            s->site_text = value;
            return;
        case 'R':
        case 'F':
            set_mode(s, c);
            // -R alone keeps the kind --kind named.
            if (*value != '\0' || !s->kind_given) copy_code(s->spec_name, value, 4);
            return;
        default:
            // Digits and signs inside a value, and an option letter no case reads,
            // are passed over.
            if (!is_number_char(c) && !is_option_letter(c)) note_unknown_letter(s, c, argument);
            break;
        }
        ++i;
    }
}

// ---- Long options -----------------------------------------------------------------
// --name=VALUE for a setting, --name alone for a switch. A setting without its
// value, a switch with one, and a value that does not read are refused as a bad
// value; a name the table does not hold as an unknown option.

// Decimal only: from_chars takes no hexadecimal (0x10, 0x1p3), unlike strtod.
double whole_number(const char* text, double lo, double hi, bool* ok) {
    const bool negative = *text == '-';
    const char* p = text + (*text == '+' || *text == '-' ? 1 : 0);
    const bool digits = (*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9');
    const char* end = p + std::strlen(p);
    double v = 0.0;
    const auto got = std::from_chars(p, end, v, std::chars_format::general);
    if (negative) v = -v;
    *ok =
        digits && got.ec == std::errc{} && got.ptr == end && std::isfinite(v) && v >= lo && v <= hi;
    return *ok && v != 0.0 ? v : 0.0; // -0 is taken as 0
}

// Pressures a station can meet, from the summit of Everest (314 hPa) and below,
// with room; 0 is an airless site, which ERFA's refraction model accepts.
static constexpr double pressure_max = 1200.0;    // hPa
static constexpr double temperature_min = -100.0; // degrees C
static constexpr double temperature_max = 100.0;

static bool take_pressure(run_settings* s, const char* value) {
    bool ok = false;
    s->pressure_hpa = whole_number(value, 0.0, pressure_max, &ok);
    s->pressure_given = 1;
    return ok;
}

static bool take_temperature(run_settings* s, const char* value) {
    bool ok = false;
    s->temperature_c = whole_number(value, temperature_min, temperature_max, &ok);
    s->temperature_given = 1;
    return ok;
}

static bool take_sites(run_settings* s, const char* value) {
    s->sites_file = value;
    return *value != '\0';
}

static bool take_files_from(run_settings* s, const char* value) {
    s->files_from = value;
    return *value != '\0';
}

// One of the kinds -R and -F name, whole.
static bool take_kind(run_settings* s, const char* value) {
    for (const spectrum_kind& k : spectrum_kinds) {
        if (std::strcmp(value, k.name) != 0) continue;
        copy_code(s->spec_name, value, 4);
        s->kind_given = 1;
        return true;
    }
    return false;
}

static bool take_null(run_settings* s, const char*) {
    s->null_separated = 1;
    return true;
}

static bool take_stats(run_settings* s, const char*) {
    s->stats = 1;
    return true;
}

// --met may be given again and again: each file joins the list.
static bool take_met(run_settings* s, const char* value) {
    met_options& m = s->met;
    if (*value == '\0') return false;
    auto* grown = static_cast<const char**>(
        std::realloc(m.files, (static_cast<size_t>(m.file_count) + 1) * sizeof(const char*)));
    if (grown == nullptr) return false;
    m.files = grown;
    m.files[m.file_count++] = value;
    return true;
}

static void note_met_setting(run_settings* s, const char* name) {
    if (s->met_setting == nullptr) s->met_setting = name;
}

static bool take_met_columns(run_settings* s, const char* value) {
    note_met_setting(s, "met-columns");
    s->met.columns_given = 1;
    return met_columns_read(value, &s->met.columns) != 0;
}

static bool take_met_utc_offset(run_settings* s, const char* value) {
    note_met_setting(s, "met-utc-offset");
    bool ok = false;
    const double hours = whole_number(value, -utc_max, utc_max, &ok);
    s->met.utc_offset_s = static_cast<int32_t>(std::round(hours * 3600.0));
    return ok;
}

static bool take_met_interpolation(run_settings* s, const char* value) {
    note_met_setting(s, "met-interpolation");
    s->met.nearest = std::strcmp(value, "nearest") == 0;
    return s->met.nearest || std::strcmp(value, "linear") == 0;
}

static bool take_met_max_gap(run_settings* s, const char* value) {
    note_met_setting(s, "met-max-gap");
    bool ok = false;
    s->met.max_gap_s = whole_number(value, 0.0, HUGE_VAL, &ok);
    return ok;
}

static bool take_slices(run_settings* s, const char*) {
    s->slices = 1;
    return true;
}

// --check alone reads the values too; --check=structure only the directory and
// the parameter blocks. `value` is null for --check alone.
static bool take_check(run_settings* s, const char* value) {
    if (value == nullptr) {
        s->check.level = check_all;
        return true;
    }
    s->check.level = check_structure;
    return std::strcmp(value, "structure") == 0;
}

static void note_threshold(run_settings* s, const char* name) {
    if (s->check_threshold == nullptr) s->check_threshold = name;
}

static bool take_min_points(run_settings* s, const char* value) {
    bool ok = false;
    s->check.min_points = whole_int(value, 0, INT32_MAX, &ok);
    note_threshold(s, "min-points");
    return ok;
}

// A threshold that is a finite number, 0 or more, into *into.
static bool take_threshold(run_settings* s, const char* name, double* into, const char* value) {
    bool ok = false;
    *into = whole_number(value, 0.0, HUGE_VAL, &ok);
    note_threshold(s, name);
    return ok;
}

static bool take_dc_min(run_settings* s, const char* value) {
    return take_threshold(s, "dc-min", &s->check.dc_min, value);
}

static bool take_dc_var(run_settings* s, const char* value) {
    return take_threshold(s, "dc-var", &s->check.dc_var, value);
}

// MIN,MAX: two finite numbers, the first not above the second.
static bool take_limits(run_settings* s, const char* value) {
    note_threshold(s, "limits");
    const char* comma = std::strchr(value, ',');
    char first[64];
    if (comma == nullptr || static_cast<size_t>(comma - value) >= sizeof first) return false;
    std::memcpy(first, value, static_cast<size_t>(comma - value));
    first[comma - value] = '\0';
    bool ok_min = false, ok_max = false;
    s->check.limit_min = whole_number(first, -HUGE_VAL, HUGE_VAL, &ok_min);
    s->check.limit_max = whole_number(comma + 1, -HUGE_VAL, HUGE_VAL, &ok_max);
    s->check.limits_given = 1;
    return ok_min && ok_max && s->check.limit_min <= s->check.limit_max;
}

static bool take_expect_dc(run_settings* s, const char*) {
    s->check.expect_dc = 1;
    note_threshold(s, "expect-dc");
    return true;
}

// What follows a long option's name: nothing (a switch), "=VALUE" (a setting),
// or either.
inline constexpr int value_none = 0;
inline constexpr int value_needed = 1;
inline constexpr int value_optional = 2;

// The most threads --jobs may ask for: far more than any machine has cores, and
// few enough that their outputs waiting in memory stay small.
static constexpr long jobs_max = 1024;

static bool take_jobs(run_settings* s, const char* value) {
    bool ok = false;
    s->jobs = whole_int(value, 0, jobs_max, &ok);
    return ok;
}

struct long_option {
    const char* name;
    int takes_value;
    bool (*take)(run_settings* s, const char* value); // false when the value is bad
};

static constexpr long_option long_options[] = {
    {"pressure", value_needed, take_pressure},
    {"temperature", value_needed, take_temperature},
    {"sites", value_needed, take_sites},
    {"files-from", value_needed, take_files_from},
    {"null", value_none, take_null},
    {"stats", value_none, take_stats},
    {"check", value_optional, take_check},
    {"min-points", value_needed, take_min_points},
    {"dc-min", value_needed, take_dc_min},
    {"dc-var", value_needed, take_dc_var},
    {"limits", value_needed, take_limits},
    {"expect-dc", value_none, take_expect_dc},
    {"kind", value_needed, take_kind},
    {"slices", value_none, take_slices},
    // The station logger's weather (met.h)
    {"met", value_needed, take_met},
    {"met-columns", value_needed, take_met_columns},
    {"met-utc-offset", value_needed, take_met_utc_offset},
    {"met-interpolation", value_needed, take_met_interpolation},
    {"met-max-gap", value_needed, take_met_max_gap},
    {"jobs", value_needed, take_jobs},
};

// Reads the whole argument `argument` ("--name" or "--name=VALUE").
static void read_long_option(const char* argument, run_settings* s) {
    const char* name = argument + 2;
    const char* equals = std::strchr(name, '=');
    const size_t length =
        equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
    const char* value = equals != nullptr ? equals + 1 : "";
    for (const long_option& o : long_options) {
        if (std::strlen(o.name) != length || std::strncmp(o.name, name, length) != 0) continue;
        // --sites FILE: the value went into the next argument.
        if (o.takes_value == value_needed && equals == nullptr) {
            note_bad_long(s, name, length, 2, value);
            return;
        }
        const bool form = o.takes_value == value_optional ||
                          (o.takes_value == value_needed) == (equals != nullptr);
        const bool ok = form && o.take(s, equals != nullptr ? value : nullptr);
        if (!ok) note_bad_long(s, name, length, 0, value);
        return;
    }
    note_bad_long(s, name, length, 1, value);
}

void read_options(int argc, char** argv, run_settings* s) {
    s->site = setsite(0);
    s->met.max_gap_s = met_max_gap_default;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1] != '\0' && !s->answered; ++a) {
        if (std::strcmp(argv[a], "--") == 0) {
            ++a;
            break;
        }
        // Read as letters it would set -e, -s, -n and more, so it is taken whole.
        if (std::strcmp(argv[a], "--version") == 0) {
            if (!refused(s)) print_version(s);
            continue;
        }
        if (std::strcmp(argv[a], "--help") == 0) {
            if (refused(s)) continue;
            print_usage(stdout, *s);
            s->answered = 1;
            continue;
        }
        if (argv[a][1] == '-' && argv[a][2] != '\0')
            read_long_option(argv[a], s);
        else
            read_group(argv[a], s);
    }
    s->first_file = a;
}

// ---- The run --------------------------------------------------------------------------------

// Refuses the command line with status 2 and its message, or gives 0.
static int refuse_options(const run_settings& s) {
    if (s.bad_argument != nullptr) {
        std::fprintf(stderr, fmt_unknown_letter, s.bad_letter, s.bad_argument);
        return 2;
    }
    if (s.bad_letter != 0) {
        // An empty value is mostly one written in the next argument (-n 67.366).
        if (*s.bad_value == '\0')
            std::fprintf(stderr, fmt_no_value, s.bad_letter);
        else
            std::fprintf(stderr, fmt_bad_value, s.bad_letter, s.bad_value);
        return 2;
    }
    if (s.job_first != 0) {
        std::fprintf(stderr, fmt_two_jobs, s.job_first, s.job_second);
        return 2;
    }
    if (s.bad_long != nullptr) {
        const int n = static_cast<int>(s.bad_long_length);
        if (s.bad_long_unknown == 2)
            std::fprintf(stderr, fmt_needs_equals, s.bad_long, s.bad_long);
        else if (s.bad_long_unknown)
            std::fprintf(stderr, fmt_unknown_long, n, s.bad_long);
        else
            std::fprintf(stderr, fmt_bad_long_value, n, s.bad_long, s.bad_long_value);
        return 2;
    }
    return 0;
}

int settle_site(run_settings* s, bool* named) {
    site_info found{};
    int matched = 0;
    if (s->sites_file != nullptr &&
        read_site_table(s->sites_file, s->site_text, &found, &matched) != 0)
        return 2;
    *named = matched != 0 || site_number(s->site_text) != 0;
    // UKN, the default written out, names no site and asks for none, unless the
    // user's table holds it.
    const bool asks = s->site_text != nullptr && std::strcmp(s->site_text, "UKN") != 0;
    if (asks && !*named) {
        if (s->sites_file != nullptr)
            std::fprintf(stderr, fmt_unknown_site_in, s->site_text, s->sites_file);
        else
            std::fprintf(stderr, fmt_unknown_site, s->site_text);
        return 2;
    }
    s->site = matched ? found : setmysite(s->site_text, s->site);
    s->site.utc_seconds = s->utc_seconds;
    s->site.utc_given = s->utc_given;
    s->site.time_offset = s->time_offset;
    return 0;
}

// The --met settings that make no run: 0, or 2 after the message.
static int met_refuse(const run_settings& s) {
    if (s.met.file_count == 0 && s.met_setting != nullptr) {
        std::fprintf(stderr, fmt_met_needs_met, s.met_setting);
        return 2;
    }
    if (s.met.file_count > 0 && s.mode != 'J') {
        std::fputs(msg_met_needs_json, stderr);
        return 2;
    }
    if (s.met.file_count > 0 && !s.met.columns_given) {
        std::fputs(msg_met_needs_columns, stderr);
        return 2;
    }
    return 0;
}

namespace {
// What the run's --met options and record hold, released on every way out of the run.
struct met_holder {
    met_options* options;
    met_record record{};
    explicit met_holder(met_options* o) : options(o) {}
    met_holder(const met_holder&) = delete;
    met_holder& operator=(const met_holder&) = delete;
    ~met_holder() {
        met_done(&record);
        met_options_done(options);
    }
};
} // namespace

int quorix_run(int argc, char** argv) {
    run_settings s{};
    s.jobs = 1;
    s.check = check_defaults;
    met_holder held{&s.met};
    std::memcpy(s.spec_name, "NONE", 5);
    std::memcpy(s.site_code, "UKN", 4);
    read_options(argc, argv, &s);
    if (s.answered) return 0;
    if (refuse_options(s) != 0) return 2;
    bool named = false;
    if (settle_site(&s, &named) != 0) return 2;
    // A list of names counts as file names, even when it turns out empty.
    if (s.first_file >= argc && s.files_from == nullptr) {
        std::fputs(msg_no_file_1, stderr);
        std::fputs(msg_no_file_2, stderr);
        return 2;
    }
    if (s.mode == 0) {
        print_usage(stderr, s);
        return 2;
    }
    if (s.stats && s.mode != 'J') {
        std::fputs(msg_stats_needs_json, stderr);
        return 2;
    }
    if (s.slices && s.mode != 'J') {
        std::fputs(msg_slices_needs_json, stderr);
        return 2;
    }
    if (s.slices && s.check.level != check_none) {
        std::fprintf(stderr, fmt_not_with_slices, "check");
        return 2;
    }
    if (s.check.level != check_none && s.mode != 'J') {
        std::fputs(msg_check_needs_json, stderr);
        return 2;
    }
    if (s.check_threshold != nullptr && s.check.level == check_none) {
        std::fprintf(stderr, fmt_needs_check, s.check_threshold);
        return 2;
    }
    if (s.jobs != 1 && !job_runs_side_by_side(s.mode)) {
        std::fputs(msg_jobs_modes, stderr);
        return 2;
    }
    if (s.jobs != 1 && s.slices) {
        std::fprintf(stderr, fmt_not_with_slices, "jobs");
        return 2;
    }
    // The logger's record, read once before any OPUS file.
    if (met_refuse(s) != 0 || (s.met.file_count > 0 && met_load(s.met, &held.record, stderr) != 0))
        return 2;
    const met_record* logger = s.met.file_count > 0 ? &held.record : nullptr;
    if (s.slices) return run_slices(s, named, argc, argv, logger);
    return run_files(s, named, argc, argv, logger);
}
