// slices.cpp: -J --slices, a day of IFS 125HR slices as one JSON line per scan.
//
// In slice mode the instrument writes each interferogram as numbered OPUS files,
// <folder>/b<number>.0, numbered on through the day. A slice file has no
// directory entry for its directory: its entry 0 is a block.
//   data slice   2055 (master) and 34823 (slave) data blocks, each with its data
//                status block (2071, 34839: FXV and LXV, the slice's first and last
//                point counted through the set, TPX the set's points, DAT, TIM
//                when the slice was written) and the acquisition block 48 (AQM,
//                NSS)
//   end slice    parameters only, after a set's last data slice: the instrument
//                block 32 (SSM, SSP, LWN) and the optic block 96 (VEL, kHz)
// A set runs from the first slice after an end slice (or the first slice given)
// to the next end slice; a data slice whose first point is 0 also begins a set,
// the one before it then unfinished. A set holds NSS scans of TPX / NSS points,
// scan k the points k·share .. (k + 1)·share - 1; under AQM SD the first half of
// the scans runs forward, the second backward. Scan k of a set whose first slice
// is F has its station record in <folder>/b<F>.<k>.info (slice_info.cpp).
//
// A line per scan, in the order of the slices:
//   folder     the folder of the slices as given
//   set        first (null when the set's start is not among the slices), end
//              (null when unfinished), catalogue "YYYY MM DD N FIRST" (the date
//              and save-set number of a folder YYMMDD.N, or of its parent, the
//              century from the slices' DAT; null without one)
//   slices     first, last, count, index in the set, direction
// and for a whole scan (all its points there, in slices that follow):
//   channels   per channel present in its first slice: block, npt, and with
//              --stats the statistics of the values joined in slice order
//   site       from the options when one was given, else the .info's
//   time       the rule that gave the start (from the slices' TIM, written when
//              each slice was: 3 t2 - 2 t3 from the scan's second and third
//              slices after 11 August 2004, 2 t2 - t3 up to then, the first
//              slice's time for a scan of fewer than three) and drift_s, the mean
//              IFSDT_avg of the set's .info files, subtracted from it
//   scan       as for a file: start, middle (start + DUR / 2, DUR the scan's
//              points / (2 VEL·1000 SSM / SSP) from the end slice), the sun
//   station    the .info's record, or null
// then problems (each {"problem":text, the slices it names}), result (0, or 3 for
// slices in no whole scan: such a run has a line of its own, without the members
// of a whole scan) and error (the first problem of result 3, or null).
//
// Cost: each slice is opened once for its directory and status blocks (and once
// more with --stats, for its data); the names are grouped by a hash of their
// folder and ordered by a radix sort, so a run costs time linear in its names.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/int_math.h"
#include "output/formats.h"
#include "output/output.h"
#include "state/state.h"

namespace {

constexpr int32_t sl_data_type[2] = {2055, 34823};
// The instrument's firmware changed on this day (yyyymmdd): from the next day on,
// a scan began 3 t2 - 2 t3, before then 2 t2 - t3.
constexpr int32_t sl_firmware_change = 20040811;
// The largest slice number taken: nine digits.
constexpr uint32_t sl_number_limit = 999999999;
// Two points counted through a set are whole numbers below 2^53.
constexpr double sl_points_limit = 9007199254740992.0;
// The longest pause between two slices of a scan that is no download stress, s.
constexpr double sl_stress_gap = 23.0;

enum sl_kind { sl_data, sl_end, sl_bad, sl_name };

struct sl_slice {
    const char* name;
    uint32_t group;
    uint32_t number;
    int kind;
    bool twice;
    const char* why; // sl_bad: the reason (a static text, or strerror's)
    bool ch[2];
    int64_t fxv[2], lxv[2];
    int64_t tpx;
    int32_t nss;
    char aqm[5];
    bool timed;
    double t;     // UTC seconds from 1970, as the options correct it
    int32_t ymd;  // its UTC date, yyyymmdd
    int32_t year; // the DAT's year
    // An end slice:
    bool has_rate;
    double rate;   // points per second, 2 VEL·1000 SSM / SSP
    double cutoff; // ifg_cutoff_fraction of its LWN, SSM and SSP
};

struct sl_group {
    std::string folder, prefix, suffix;
};

enum sl_problem_kind {
    sp_missing,
    sp_twice,
    sp_unreadable,
    sp_unfinished,
    sp_no_start,
    sp_lone_end,
    sp_not_follow,
    sp_past_end,
    sp_set_short,
    sp_stress,
    sp_no_info,
    sp_status,
    sp_type,
    sp_channels,
    sp_no_time,
    sp_no_points,
    sp_not_name,
};

struct sl_problem_text {
    const char* text;
    bool note; // a note does not keep its scan from being whole
};

constexpr sl_problem_text sl_problem_texts[] = {
    {msg_sl_missing, false},    {msg_sl_twice, true},     {msg_sl_unreadable, false},
    {msg_sl_unfinished, true},  {msg_sl_no_start, false}, {msg_sl_lone_end, false},
    {msg_sl_not_follow, false}, {msg_sl_past_end, false}, {msg_sl_set_short, false},
    {msg_sl_stress, true},      {msg_sl_no_info, true},   {msg_sl_status, true},
    {msg_sl_type, true},        {msg_sl_channels, false}, {msg_sl_no_time, false},
    {msg_sl_no_points, false},  {msg_sl_not_name, false},
};

struct sl_problem {
    int kind;
    uint32_t a, b; // the slices it names: a alone, a and b, or from a to b
    double gap;
    const char* text; // a reason or a value
};

// The slices of one line and what is found wrong with them.
struct sl_run {
    size_t from, to; // members [from, to) of the set
    int64_t scan;    // the scan index, -1 when unknown
    std::vector<sl_problem> problems;
    bool whole() const {
        for (const sl_problem& p : problems)
            if (!sl_problem_texts[p.kind].note) return false;
        return true;
    }
};

} // namespace

// ---- Days and seconds ---------------------------------------------------------------------

// Seconds from 1970 as an instant; false when it falls outside the years 1 to 9999.
static bool sl_instant(double t, utc_instant* at) {
    if (!std::isfinite(t)) return false;
    const double day = std::floor(t / 86400.0);
    if (day < -719162.0 || day > 2932896.0) return false;
    double in_day = t - day * 86400.0;
    if (in_day < 0) in_day = 0;
    const double whole = std::floor(in_day);
    int32_t y, m, d;
    civil_from_days(static_cast<int64_t>(day), &y, &m, &d);
    const auto s = static_cast<int32_t>(whole);
    at->date = cal_date{y, m, d, 0};
    at->time = clock_time{whole / 86400.0, s / 3600, s / 60 % 60, static_cast<double>(s % 60)};
    at->fraction = in_day - whole;
    if (at->fraction >= 1.0) at->fraction = 0.999999999;
    return true;
}

// ---- Reading one slice ----------------------------------------------------------------------

static void sl_free(void* p) {
    std::free(p);
}

static void sl_close(opus_file* fp) {
    opus_close(fp);
}

// The value of item `name` as a number, for INT32 and REAL64 items.
static bool sl_number(const param_item* list, const char* name, double* v) {
    param_item item;
    if (!param_block_find(list, name, &item)) return false;
    if (item.type == item_int32) {
        *v = item.int_value;
        return true;
    }
    if (item.type == item_real64 && std::isfinite(item.real_value)) {
        *v = item.real_value;
        return true;
    }
    return false;
}

static const char* sl_text(const param_item* list, const char* name) {
    param_item item;
    if (!param_block_find(list, name, &item) || item.text == nullptr) return nullptr;
    if (item.type != item_string && item.type != item_enum) return nullptr;
    return item.text;
}

static bool sl_whole_points(double v) {
    return v >= 0 && v < sl_points_limit && std::floor(v) == v;
}

namespace {
// The first entry of each type a slice is read for.
struct sl_entries {
    bool has[7];
    int32_t length[7], offset[7];
};
constexpr int32_t sl_entry_types[7] = {2055, 34823, 2071, 34839, 48, 32, 96};
} // namespace

static bool sl_block(opus_file* fp, const sl_entries& e, int which, param_item** list, int swap) {
    if (!e.has[which]) return false;
    return param_block_read(list, fp, sl_entry_types[which], wrap_mul32(e.length[which], 4),
                            e.offset[which], swap, nullptr) != 0;
}

namespace {
struct sl_list {
    param_item* list = nullptr;
    sl_list() = default;
    sl_list(const sl_list&) = delete;
    sl_list& operator=(const sl_list&) = delete;
    ~sl_list() {
        param_block_done(&list);
    }
};
} // namespace

// The data status block of channel c into *s; false with s->why set.
static bool sl_read_status(opus_file* fp, const sl_entries& e, int c, sl_slice* s,
                           const slice_settings& settings) {
    sl_list b;
    if (!sl_block(fp, e, 2 + c, &b.list, settings.swap)) {
        s->why = msg_sl_status_unreadable;
        return false;
    }
    double fxv = 0, lxv = 0, tpx = 0;
    if (!sl_number(b.list, "FXV", &fxv) || !sl_number(b.list, "LXV", &lxv) ||
        !sl_number(b.list, "TPX", &tpx) || !sl_whole_points(fxv) || !sl_whole_points(lxv) ||
        !sl_whole_points(tpx) || lxv < fxv) {
        s->why = msg_sl_bad_points;
        return false;
    }
    s->ch[c] = true;
    s->fxv[c] = static_cast<int64_t>(fxv);
    s->lxv[c] = static_cast<int64_t>(lxv);
    if (s->tpx == 0) s->tpx = static_cast<int64_t>(tpx);
    if (s->timed) return true;
    const char* dat = sl_text(b.list, "DAT");
    const char* tim = sl_text(b.list, "TIM");
    cal_date date{};
    clock_time time{};
    int32_t zone_s = 0;
    char zone[tim_zone_room];
    if (dat == nullptr || tim == nullptr || !read_stamp_date(dat, &date) ||
        !read_stamp_time(tim, &time, &zone_s, zone))
        return true;
    const site_info& site = settings.site;
    const int32_t to_utc = site.utc_given ? site.utc_seconds : -zone_s;
    s->t = static_cast<double>(days_from_civil(date.year, date.month, date.day)) * 86400.0 +
           time.hour * 3600.0 + time.minute * 60.0 + time.second + read_stamp_fraction(tim) +
           site.time_offset + to_utc;
    utc_instant at{};
    if (!sl_instant(s->t, &at)) return true;
    s->timed = true;
    s->year = date.year;
    s->ymd = at.date.year * 10000 + at.date.month * 100 + at.date.day;
    return true;
}

static void sl_read(sl_slice* s, const slice_settings& settings) {
    opus_file* raw = nullptr;
    s->kind = sl_bad;
    if (!opus_init(&raw, s->name)) {
        s->why = std::strerror(errno);
        return;
    }
    std::unique_ptr<opus_file, void (*)(opus_file*)> fp(raw, sl_close);
    fp->notes = settings.notes;
    const int swap = settings.swap;
    opus_dir_walk walk;
    dir_entry e;
    if (!get_dirblk(fp.get(), &e.type, &e.length, &e.offset, swap) ||
        !opus_dir_begin(&walk, fp.get(), swap)) {
        s->why = msg_sl_no_directory;
        return;
    }
    const int64_t size = opus_file_size(fp.get());
    sl_entries found{};
    bool past = false;
    for (bool more = true; more; more = opus_dir_next(&walk, &e) != 0) {
        const int32_t type = e.type & block_type_mask;
        if (type == opus_directory_type) continue;
        if (opus_entry_past_end(size, e.offset, e.length)) past = true;
        for (int i = 0; i < 7; ++i) {
            if (type != sl_entry_types[i] || found.has[i]) continue;
            found.has[i] = true;
            found.length[i] = e.length;
            found.offset[i] = e.offset;
        }
    }
    if (past || opus_dir_cut_short(walk)) {
        s->why = msg_sl_cut_short;
        return;
    }
    if (found.has[0] || found.has[1]) {
        for (int c = 0; c < 2; ++c) {
            if (!found.has[c]) continue;
            if (!found.has[2 + c]) {
                s->why = msg_sl_no_status;
                return;
            }
            if (!sl_read_status(fp.get(), found, c, s, settings)) return;
        }
        sl_list aq;
        if (sl_block(fp.get(), found, 4, &aq.list, swap)) {
            double nss = 0;
            if (sl_number(aq.list, "NSS", &nss) && nss >= 1 && nss <= 1e9)
                s->nss = static_cast<int32_t>(nss);
            const char* aqm = sl_text(aq.list, "AQM");
            if (aqm != nullptr) {
                const size_t n = strnlen(aqm, 4);
                std::memcpy(s->aqm, aqm, n);
                s->aqm[n] = '\0';
            }
        }
        s->kind = sl_data;
        return;
    }
    if (!found.has[5]) {
        s->why = msg_sl_no_kind;
        return;
    }
    s->kind = sl_end;
    sl_list in, op;
    double ssm = 0, ssp = 0, lwn = NAN;
    const char* vel = nullptr;
    if (sl_block(fp.get(), found, 5, &in.list, swap)) {
        sl_number(in.list, "SSM", &ssm);
        sl_number(in.list, "SSP", &ssp);
        sl_number(in.list, "LWN", &lwn);
    }
    if (sl_block(fp.get(), found, 6, &op.list, swap)) vel = sl_text(op.list, "VEL");
    char* end = nullptr;
    const double khz = vel != nullptr ? std::strtod(vel, &end) : NAN;
    while (end != nullptr && *end == ' ')
        ++end;
    if (vel != nullptr && end != vel && *end == '\0' && std::isfinite(khz) && khz > 0 && ssm >= 1 &&
        ssp >= 1 && ssm <= 1e6 && ssp <= 1e6) {
        s->has_rate = true;
        s->rate = 2.0 * khz * 1000.0 * ssm / ssp;
    }
    s->cutoff = ifg_cutoff_fraction(lwn, static_cast<int32_t>(ssm), static_cast<int32_t>(ssp));
}

// ---- Names -----------------------------------------------------------------------------------

// Splits a slice name, <folder>/<prefix><number>.<suffix>, the number of one to
// nine digits after a prefix of no digits and the suffix digits; false for any
// other name.
static bool sl_parse_name(std::string_view name, std::string_view* folder, std::string_view* prefix,
                          uint32_t* number, std::string_view* suffix) {
    const size_t slash = name.rfind('/');
    *folder = slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    size_t i = 0;
    while (i < base.size() && (base[i] < '0' || base[i] > '9'))
        ++i;
    *prefix = base.substr(0, i);
    const size_t digits = i;
    uint64_t n = 0;
    while (i < base.size() && base[i] >= '0' && base[i] <= '9' && i - digits < 10)
        n = n * 10 + static_cast<uint64_t>(base[i++] - '0');
    if (i == digits || i - digits > 9 || n > sl_number_limit) return false;
    if (i >= base.size() || base[i] != '.') return false;
    *suffix = base.substr(i + 1);
    if (suffix->empty()) return false;
    for (char c : *suffix)
        if (c < '0' || c > '9') return false;
    *number = static_cast<uint32_t>(n);
    return true;
}

// The indices 0 .. n-1 ordered by key, ties in their first order: four passes of
// a 16-bit radix sort, linear in n.
static std::vector<uint32_t> sl_order(const std::vector<uint64_t>& keys) {
    const size_t n = keys.size();
    std::vector<uint32_t> order(n), other(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<uint32_t>(i);
    std::vector<size_t> count(65537);
    for (int pass = 0; pass < 4; ++pass) {
        const int shift = 16 * pass;
        std::fill(count.begin(), count.end(), 0);
        for (size_t i = 0; i < n; ++i)
            ++count[((keys[order[i]] >> shift) & 0xFFFF) + 1];
        for (size_t d = 1; d < count.size(); ++d)
            count[d] += count[d - 1];
        for (size_t i = 0; i < n; ++i)
            other[count[(keys[order[i]] >> shift) & 0xFFFF]++] = order[i];
        order.swap(other);
    }
    return order;
}

// ---- Writing a line ----------------------------------------------------------------------------

static void sl_folder(std::FILE* out, const sl_group& g) {
    std::fputs(json_sl_folder, out);
    json_name(out, g.folder.empty() ? "." : g.folder.c_str());
}

static void sl_problems(std::FILE* out, const std::vector<sl_problem>& problems) {
    std::fputs(json_sl_problems_open, out);
    for (size_t i = 0; i < problems.size(); ++i) {
        const sl_problem& p = problems[i];
        if (i > 0) std::fputs(json_comma, out);
        std::fputs(json_sl_problem, out);
        const char* text = sl_problem_texts[p.kind].text;
        json_text(out, text, std::strlen(text));
        if (p.kind == sp_missing) {
            std::fputs(json_sl_problem_from, out);
            json_int(out, p.a);
            std::fputs(json_sl_problem_to, out);
            json_int(out, p.b);
        } else if (p.kind != sp_no_info && p.kind != sp_unfinished && p.kind != sp_not_name) {
            std::fputs(json_sl_problem_slices, out);
            json_int(out, p.a);
            if (p.kind == sp_stress) {
                std::fputs(json_comma, out);
                json_int(out, p.b);
            }
            std::fputs(json_sl_problem_slices_close, out);
        }
        if (p.kind == sp_stress) {
            std::fputs(json_sl_problem_gap, out);
            json_real(out, p.gap);
        }
        if (p.kind == sp_unreadable) {
            std::fputs(json_sl_problem_reason, out);
            json_text(out, p.text, std::strlen(p.text));
        }
        if (p.kind == sp_status || p.kind == sp_type) {
            std::fputs(json_sl_problem_value, out);
            if (p.text != nullptr)
                json_text(out, p.text, std::strlen(p.text));
            else
                std::fputs(json_null, out);
        }
        std::fputs(json_sl_problem_close, out);
    }
    std::fputs(json_sl_problems_close, out);
}

// The end of every line: problems, result and error; the failure's line on
// standard error. Gives the line's result.
static int sl_line_end(std::FILE* out, const std::vector<sl_problem>& problems, const char* name) {
    sl_problems(out, problems);
    const sl_problem* failure = nullptr;
    for (const sl_problem& p : problems) {
        if (sl_problem_texts[p.kind].note) continue;
        failure = &p;
        break;
    }
    std::fputs(json_result_member, out);
    json_int(out, failure != nullptr ? opus_unreadable_block : 0);
    std::fputs(json_error_member, out);
    if (failure == nullptr) {
        std::fputs(json_null, out);
        std::fputs(json_line_close, out);
        return 0;
    }
    const char* text = sl_problem_texts[failure->kind].text;
    json_text(out, text, std::strlen(text));
    std::fputs(json_line_close, out);
    if (failure->kind == sp_not_name)
        std::fprintf(stderr, fmt_json_failure, name, text);
    else
        std::fprintf(stderr, fmt_json_sl_failure, name, text, failure->a);
    return opus_unreadable_block;
}

// The station member of one .info.
static void sl_station(std::FILE* out, const char* path, const slice_info& info) {
    std::fputs(json_sl_station_open, out);
    json_name(out, path);
    for (int i = 0; i < slice_info_number_count; ++i) {
        if (!info.has_number[i]) continue;
        std::fprintf(out, json_sl_station_key, slice_info_numbers[i]);
        json_real(out, info.numbers[i]);
    }
    for (int i = 0; i < slice_info_text_count; ++i) {
        if (!info.has_text[i]) continue;
        std::fprintf(out, json_sl_station_key, slice_info_texts[i]);
        json_text(out, info.texts[i], std::strlen(info.texts[i]));
    }
    std::fputs(json_sl_station_notes, out);
    const int64_t kept = info.notes < slice_info_note_room ? info.notes : slice_info_note_room;
    for (int64_t i = 0; i < kept; ++i) {
        if (i > 0) std::fputs(json_comma, out);
        const auto line = static_cast<long long>(info.note_lines[i]);
        switch (info.note_kinds[i]) {
        case slice_info_too_long:
            std::fprintf(out, fmt_json_sl_note_long, line, slice_info_line_room);
            break;
        case slice_info_no_colon:
            std::fprintf(out, fmt_json_sl_note_colon, line);
            break;
        default:
            std::fprintf(out, fmt_json_sl_note_value, line);
            break;
        }
    }
    if (info.notes > kept) {
        if (kept > 0) std::fputs(json_comma, out);
        std::fprintf(out, fmt_json_sl_note_more, static_cast<long long>(info.notes - kept));
    }
    std::fputs(json_sl_station_close, out);
}

// ---- A set ------------------------------------------------------------------------------------

namespace {
struct sl_set {
    const sl_group* group;
    std::vector<sl_slice*> members; // in number order, the end slice last when there is one
    size_t data;                    // the data slices among them
    bool ended;                     // the last member is its end slice
};

struct sl_day {
    const slice_settings* settings;
    std::FILE* out;
    int result;
};
} // namespace

static int sl_index(const char* key) {
    return slice_info_number_index(key);
}

// The catalogue entry's date from a folder YYMMDD.N (the folder or its parent),
// the century from `year`, the DAT year of the set's first slice.
static bool sl_catalogue(const std::string& folder, int32_t year, int32_t* y, int32_t* m,
                         int32_t* d, int32_t* n) {
    std::string_view rest = folder;
    for (int level = 0; level < 2; ++level) {
        while (!rest.empty() && rest.back() == '/')
            rest.remove_suffix(1);
        const size_t slash = rest.rfind('/');
        const std::string_view last =
            slash == std::string_view::npos ? rest : rest.substr(slash + 1);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(0, slash);
        if (last.size() < 8 || last[6] != '.' || last.size() > 15) continue;
        bool digits = true;
        for (size_t i = 0; i < last.size(); ++i)
            if (i != 6 && (last[i] < '0' || last[i] > '9')) digits = false;
        if (!digits) continue;
        const int32_t yy = (last[0] - '0') * 10 + (last[1] - '0');
        *m = (last[2] - '0') * 10 + (last[3] - '0');
        *d = (last[4] - '0') * 10 + (last[5] - '0');
        int64_t save = 0;
        for (size_t i = 7; i < last.size(); ++i)
            save = save * 10 + (last[i] - '0');
        if (save > 2147483647 || *m < 1 || *m > 12 || *d < 1 || *d > 31) continue;
        *n = static_cast<int32_t>(save);
        int32_t full = year - (year % 100 + 100) % 100 + yy;
        if (full > year + 1) full -= 100;
        if (full < year - 1) full += 100;
        *y = full;
        return *d <= days_in_month(*m, full);
    }
    return false;
}

// The folder as the file system names it from its root, so that a relative name
// ("." or "scan") still shows its YYMMDD.N; as given when it cannot be resolved.
static std::string sl_real_folder(const std::string& folder) {
    std::unique_ptr<char, void (*)(void*)> real(
        realpath(folder.empty() ? "." : folder.c_str(), nullptr), sl_free);
    return real != nullptr ? std::string(real.get()) : folder;
}

// ,"set":{...}: its first and end slice and its catalogue entry, or null when
// its start is not known.
static void sl_set_member(std::FILE* out, const sl_set& set, bool known) {
    if (!known) {
        std::fputs(json_sl_set_null, out);
        return;
    }
    const sl_slice* first = set.members.front();
    std::fputs(json_sl_set_first, out);
    json_int(out, first->number);
    std::fputs(json_sl_set_end, out);
    if (set.ended)
        json_int(out, set.members.back()->number);
    else
        std::fputs(json_null, out);
    std::fputs(json_sl_catalogue, out);
    int32_t y, m, d, n;
    if (first->timed &&
        sl_catalogue(sl_real_folder(set.group->folder), first->year, &y, &m, &d, &n))
        std::fprintf(out, fmt_json_sl_catalogue, y, m, d, n, first->number);
    else
        std::fputs(json_null, out);
    std::fputs(json_sl_set_close, out);
}

// ,"slices":{...} of the members [from, to) of a set.
static void sl_slices_member(std::FILE* out, const sl_set& set, const sl_run& run,
                             const char* direction) {
    std::fputs(json_sl_slices_first, out);
    json_int(out, set.members[run.from]->number);
    std::fputs(json_sl_slices_last, out);
    json_int(out, set.members[run.to - 1]->number);
    std::fputs(json_sl_slices_count, out);
    json_int(out, static_cast<int64_t>(run.to - run.from));
    std::fputs(json_sl_slices_index, out);
    if (run.scan >= 0)
        json_int(out, run.scan);
    else
        std::fputs(json_null, out);
    std::fputs(direction, out);
}

// The members of a run as its own line, without the members of a whole scan.
static void sl_broken_line(sl_day* day, const sl_set& set, const sl_run& run, bool set_known) {
    std::FILE* out = day->out;
    sl_folder(out, *set.group);
    sl_set_member(out, set, set_known);
    sl_slices_member(out, set, run, json_sl_no_direction);
    if (sl_line_end(out, run.problems, set.members[run.from]->name) != 0)
        day->result = opus_unreadable_block;
}

// Reads channel c of the data slices of a run into y (room for n values); false
// when a slice's block cannot be read whole.
static bool sl_join(const std::vector<sl_slice*>& data, int c, double* y, int64_t n,
                    const slice_settings& settings) {
    const int swap = settings.swap;
    int64_t got = 0;
    float raw[4096], values[4096];
    for (const sl_slice* s : data) {
        opus_file* f = nullptr;
        if (!opus_init(&f, s->name)) return false;
        std::unique_ptr<opus_file, void (*)(opus_file*)> fp(f, sl_close);
        fp->notes = settings.notes;
        int32_t length = 0, offset = 0;
        const int64_t points = s->lxv[c] - s->fxv[c] + 1;
        if (points > n - got || points > 2147483647 ||
            !opus_searchdir(fp.get(), sl_data_type[c], &length, &offset, swap) || points > length)
            return false;
        double first = 0, last = 0;
        opus_spectrum_stream st{};
        if (opus_spectrum_begin(&st, fp.get(), &first, &last, length, offset,
                                static_cast<int32_t>(points), 1.0, swap) != 0)
            return false;
        for (int64_t done = 0; done < points;) {
            const int32_t k = opus_spectrum_next(&st, raw, values, 4096);
            if (k <= 0) return false;
            for (int32_t i = 0; i < k; ++i)
                y[got + done + i] = values[i];
            done += k;
        }
        got += points;
    }
    return got == n;
}

// The line of a whole scan.
static void sl_whole_line(sl_day* day, const sl_set& set, sl_run& run, int64_t nss, const char* aqm,
                          const std::vector<slice_info>& infos,
                          const std::vector<std::string>& info_paths, bool has_drift,
                          double drift) {
    std::FILE* out = day->out;
    const slice_settings& settings = *day->settings;
    const sl_slice* end = set.ended ? set.members.back() : nullptr;
    std::vector<sl_slice*> data(set.members.begin() + static_cast<std::ptrdiff_t>(run.from),
                                set.members.begin() + static_cast<std::ptrdiff_t>(run.to));
    const sl_slice* d0 = data.front();
    const int64_t k = run.scan;
    const slice_info& info = infos[static_cast<size_t>(k)];

    // Notes on the scan.
    for (size_t j = 2; j < data.size(); ++j) {
        const double gap = data[j]->t - data[j - 1]->t;
        if (gap > sl_stress_gap)
            run.problems.push_back({sp_stress, data[j - 1]->number, data[j]->number, gap, nullptr});
    }
    if (!info.found) {
        run.problems.push_back({sp_no_info, d0->number, 0, 0, nullptr});
    } else {
        const int status = 1, type = 0; // slice_info_texts: ScanType, ScanStatus
        if (!info.has_text[status] || std::strcmp(info.texts[status], "OK") != 0)
            run.problems.push_back({sp_status, d0->number, 0, 0,
                                    info.has_text[status] ? info.texts[status] : nullptr});
        if (!info.has_text[type] || std::strcmp(info.texts[type], "Solar") != 0)
            run.problems.push_back(
                {sp_type, d0->number, 0, 0, info.has_text[type] ? info.texts[type] : nullptr});
    }

    sl_folder(out, *set.group);
    sl_set_member(out, set, true);
    const bool split = std::strcmp(aqm, "SD") == 0;
    sl_slices_member(out, set, run, split && 2 * k >= nss ? json_sl_backward : json_sl_forward);

    // Channels, and the values of each joined once, one channel at a time.
    std::fputs(json_sl_channels_open, out);
    int64_t master_points = 0;
    bool first_channel = true;
    for (int c = 0; c < 2; ++c) {
        if (!d0->ch[c]) continue;
        int64_t n = 0;
        for (const sl_slice* s : data)
            n += s->lxv[c] - s->fxv[c] + 1;
        if (first_channel) master_points = n;
        if (!first_channel) std::fputs(json_comma, out);
        first_channel = false;
        std::fputs(json_sl_channel_block, out);
        json_int(out, sl_data_type[c]);
        std::fputs(json_sl_channel_npt, out);
        json_int(out, n);
        if (settings.stats) {
            const auto room = static_cast<size_t>(n);
            std::unique_ptr<double, void (*)(void*)> y(
                n <= 2147483647 ? static_cast<double*>(std::malloc(room * sizeof(double)))
                                : nullptr,
                sl_free);
            std::unique_ptr<double, void (*)(void*)> smooth(
                y != nullptr ? static_cast<double*>(std::malloc(room * sizeof(double))) : nullptr,
                sl_free);
            if (y == nullptr || smooth == nullptr) {
                std::fputs(json_sl_channel_no_memory, out);
            } else if (!sl_join(data, c, y.get(), n, settings)) {
                std::fputs(json_sl_channel_unreadable, out);
            } else {
                std::fputs(json_sl_channel_stats, out);
                ifg_scan_json(out, y.get(), static_cast<int32_t>(n),
                              end != nullptr ? end->cutoff : NAN, smooth.get());
            }
        }
        std::fputs(json_sl_channel_close, out);
    }
    std::fputs(json_sl_channels_close, out);

    // The site and the air.
    site_info site = settings.site;
    site_air air = settings.air;
    const int lat = sl_index("Latitude"), lon = sl_index("Longitude"), alt = sl_index("Altitude");
    const int press = sl_index("Zeno_Press_avg"), temp = sl_index("Zeno_Temp_avg");
    const bool info_site = !settings.site_given && info.has_number[lat] && info.has_number[lon] &&
                           info.has_number[alt];
    if (info_site) {
        site.lat = info.numbers[lat];
        site.lon = -info.numbers[lon];
        site.alt = info.numbers[alt];
    }
    if (!air.pressure_given && info.has_number[press]) {
        air.pressure_hpa = info.numbers[press];
        air.pressure_given = 1;
    }
    if (!air.temperature_given && info.has_number[temp]) {
        air.temperature_c = info.numbers[temp];
        air.temperature_given = 1;
    }
    std::fputs(json_sl_site_lat, out);
    json_real(out, site.lat);
    std::fputs(json_sl_site_lon, out);
    json_real(out, site.lon);
    std::fputs(json_sl_site_alt, out);
    json_real(out, site.alt);
    std::fputs(settings.site_given ? json_sl_site_options
                                   : (info_site ? json_sl_site_info : json_sl_site_none),
               out);

    // The start, by the rule of the scan's date.
    double start = d0->t;
    const char* rule = json_sl_time_first;
    if (data.size() >= 3) {
        const double t2 = data[1]->t, t3 = data[2]->t;
        const bool after = d0->ymd > sl_firmware_change;
        start = after ? 3 * t2 - 2 * t3 : 2 * t2 - t3;
        rule = after ? json_sl_time_new : json_sl_time_old;
    }
    if (has_drift) start -= drift;
    std::fputs(rule, out);
    std::fputs(json_sl_time_drift, out);
    if (has_drift)
        json_real(out, drift);
    else
        std::fputs(json_null, out);
    std::fputs(json_sl_time_close, out);
    utc_instant at{};
    if (!sl_instant(start, &at)) sl_instant(d0->t, &at);
    const bool has_dur = end != nullptr && end->has_rate;
    json_scan_member(out, at, has_dur, has_dur ? static_cast<double>(master_points) / end->rate : 0,
                     site, air, settings.logger);
    if (info.found)
        sl_station(out, info_paths[static_cast<size_t>(k)].c_str(), info);
    else
        std::fputs(json_sl_station_null, out);
    if (sl_line_end(out, run.problems, d0->name) != 0) day->result = opus_unreadable_block;
}

// Finds the scans of a set and writes their lines.
static void sl_finish_set(sl_day* day, sl_set& set) {
    if (set.members.empty()) return;
    const std::vector<sl_slice*>& m = set.members;
    const size_t count = m.size();
    // The data slices' scan index per member (-1: none known).
    const sl_slice* first_data = nullptr;
    for (const sl_slice* s : m)
        if (s->kind == sl_data) {
            first_data = s;
            break;
        }
    sl_run all{0, count, -1, {}};
    auto name_problems = [&](sl_run& run, size_t i) {
        const sl_slice* s = m[i];
        if (s->kind == sl_bad) run.problems.push_back({sp_unreadable, s->number, 0, 0, s->why});
        if (i > 0 && s->number != m[i - 1]->number + 1)
            run.problems.push_back({sp_missing, m[i - 1]->number + 1, s->number - 1, 0, nullptr});
        if (s->twice) run.problems.push_back({sp_twice, s->number, 0, 0, nullptr});
    };
    if (first_data == nullptr) {
        // An end slice, or slices that cannot be read, without data slices.
        for (size_t i = 0; i < count; ++i)
            name_problems(all, i);
        if (set.ended) all.problems.push_back({sp_lone_end, m.back()->number, 0, 0, nullptr});
        sl_broken_line(day, set, all, false);
        return;
    }
    const int c0 = first_data->ch[0] ? 0 : 1;
    const int64_t tpx = first_data->tpx;
    const int64_t nss = first_data->nss;
    if (first_data->fxv[c0] != 0 || nss < 1 || tpx < nss) {
        for (size_t i = 0; i < count; ++i)
            name_problems(all, i);
        if (first_data->fxv[c0] != 0)
            all.problems.push_back({sp_no_start, first_data->number, 0, 0, nullptr});
        else
            all.problems.push_back({sp_no_points, first_data->number, 0, 0, nullptr});
        sl_broken_line(day, set, all, false);
        return;
    }
    const int64_t share = tpx / nss;
    // The runs: members in a row of the same scan index; a slice that cannot be
    // read or an end slice belongs to the run before it.
    std::vector<sl_run> runs;
    int64_t previous_last = -1;
    for (size_t i = 0; i < count; ++i) {
        const sl_slice* s = m[i];
        int64_t k = runs.empty() ? 0 : runs.back().scan;
        if (s->kind == sl_data) k = s->fxv[c0] / share;
        const bool trailing_end = s->kind == sl_end && i + 1 == count && set.ended;
        if (trailing_end) {
            name_problems(runs.back(), i); // missing numbers before the end slice
            break;
        }
        if (runs.empty() || runs.back().scan != k) runs.push_back(sl_run{i, i, k, {}});
        sl_run& run = runs.back();
        run.to = i + 1;
        name_problems(run, i);
        if (s->kind == sl_end) // an end slice inside a set cannot happen: sets end at one
            run.problems.push_back({sp_unreadable, s->number, 0, 0, msg_sl_no_kind});
        if (s->kind != sl_data) continue;
        if (s->fxv[c0] != previous_last + 1)
            run.problems.push_back({sp_not_follow, s->number, 0, 0, nullptr});
        previous_last = s->lxv[c0];
        if (s->lxv[c0] >= (k + 1) * share || k >= nss)
            run.problems.push_back({sp_past_end, s->number, 0, 0, nullptr});
        if (s->ch[0] != first_data->ch[0] || s->ch[1] != first_data->ch[1] ||
            (s->ch[0] && s->ch[1] && (s->fxv[0] != s->fxv[1] || s->lxv[0] != s->lxv[1])))
            run.problems.push_back({sp_channels, s->number, 0, 0, nullptr});
        if (!s->timed) run.problems.push_back({sp_no_time, s->number, 0, 0, nullptr});
    }
    // A set that ends before TPX: its last run is cut short.
    const sl_slice* last_data = nullptr;
    for (size_t i = count; i-- > 0;)
        if (m[i]->kind == sl_data) {
            last_data = m[i];
            break;
        }
    if (last_data->lxv[c0] < tpx - 1)
        runs.back().problems.push_back({sp_set_short, last_data->number, 0, 0, nullptr});
    // A run must begin and end where its scan does.
    for (sl_run& run : runs) {
        if (!run.whole()) continue;
        if (m[run.from]->fxv[c0] != run.scan * share)
            run.problems.push_back({sp_not_follow, m[run.from]->number, 0, 0, nullptr});
        else if (m[run.to - 1]->lxv[c0] != (run.scan + 1) * share - 1)
            run.problems.push_back({sp_set_short, m[run.to - 1]->number, 0, 0, nullptr});
    }
    // The station records of the set's scans, each read once, and their mean
    // drift. A set of NSS scans holds at least NSS slices, so no more records
    // are looked for than the set has members.
    const size_t scans = static_cast<size_t>(nss) < count ? static_cast<size_t>(nss) : count;
    std::vector<slice_info> infos(scans);
    std::vector<std::string> paths(scans);
    double drift_sum = 0;
    int drift_count = 0;
    const int drift_key = sl_index("IFSDT_avg");
    for (size_t k = 0; k < scans; ++k) {
        const sl_group& g = *set.group;
        paths[k] = (g.folder.empty() ? std::string() : g.folder + "/") + g.prefix +
                   std::to_string(m.front()->number) + "." + std::to_string(k) + ".info";
        slice_info_read(paths[k].c_str(), &infos[k]);
        if (infos[k].has_number[drift_key]) {
            drift_sum += infos[k].numbers[drift_key];
            ++drift_count;
        }
    }
    for (sl_run& run : runs) {
        if (!set.ended) run.problems.push_back({sp_unfinished, m[run.from]->number, 0, 0, nullptr});
        if (run.whole() && m[run.from]->kind == sl_data && run.scan < static_cast<int64_t>(scans))
            sl_whole_line(day, set, run, nss, first_data->aqm, infos, paths, drift_count > 0,
                          drift_count > 0 ? drift_sum / drift_count : 0);
        else
            sl_broken_line(day, set, run, true);
    }
}

// ---- The job ------------------------------------------------------------------------------------

int slices_json(const char* const* names, size_t count, const slice_settings& settings) {
    sl_day day{&settings, stdout, 0};
    std::vector<sl_slice> slices(count);
    std::vector<sl_group> groups;
    std::unordered_map<std::string, uint32_t> group_of;
    std::vector<uint64_t> keys(count);
    for (size_t i = 0; i < count; ++i) {
        sl_slice& s = slices[i];
        s.name = names[i];
        std::string_view folder, prefix, suffix;
        uint32_t number = 0;
        if (!sl_parse_name(names[i], &folder, &prefix, &number, &suffix)) {
            s.kind = sl_name;
            s.group = UINT32_MAX;
            keys[i] = ~uint64_t{0};
            continue;
        }
        std::string key;
        key.reserve(folder.size() + prefix.size() + suffix.size() + 2);
        key.append(folder).push_back('\0');
        key.append(prefix).push_back('\0');
        key.append(suffix);
        const auto found = group_of.find(key);
        if (found != group_of.end()) {
            s.group = found->second;
        } else {
            s.group = static_cast<uint32_t>(groups.size());
            groups.push_back(
                sl_group{std::string(folder), std::string(prefix), std::string(suffix)});
            group_of.emplace(std::move(key), s.group);
        }
        s.number = number;
        keys[i] = (uint64_t{s.group} << 32) | number;
    }
    const std::vector<uint32_t> order = sl_order(keys);
    // A name given again is read once: the first of equal names carries the mark.
    for (size_t o = 1; o < count; ++o)
        if (keys[order[o]] == keys[order[o - 1]] && slices[order[o]].kind != sl_name)
            slices[order[o - 1]].twice = slices[order[o]].twice = true;
    sl_set set{};
    auto finish = [&] {
        sl_finish_set(&day, set);
        std::fflush(day.out);
        set.members.clear();
        set.data = 0;
        set.ended = false;
    };
    for (size_t o = 0; o < count; ++o) {
        sl_slice& s = slices[order[o]];
        if (s.kind == sl_name) {
            if (!set.members.empty()) finish();
            std::fputs(json_sl_file, day.out);
            json_name(day.out, s.name);
            const std::vector<sl_problem> problems{{sp_not_name, 0, 0, 0, nullptr}};
            if (sl_line_end(day.out, problems, s.name) != 0) day.result = opus_unreadable_block;
            continue;
        }
        if (s.twice && o > 0 && keys[order[o - 1]] == keys[order[o]]) continue;
        const sl_group* g = &groups[s.group];
        if (!set.members.empty() && set.group != g) finish();
        set.group = g;
        sl_read(&s, settings);
        // A data slice of point 0 begins a set: the one before it is unfinished.
        if (s.kind == sl_data && set.data > 0 && s.fxv[s.ch[0] ? 0 : 1] == 0) {
            finish();
            set.group = g;
        }
        if (s.kind == sl_data) ++set.data;
        set.members.push_back(&s);
        if (s.kind == sl_end) {
            set.ended = true;
            finish();
        }
    }
    if (!set.members.empty()) finish();
    return day.result;
}
