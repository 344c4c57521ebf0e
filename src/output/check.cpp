// check.cpp: the member "check" of a -J line (--check): can a retrieval chain
// take this file, and which of its scans?
//
// The structure comes from the directory and the parameter blocks only, so
// --check=structure reads no data block:
//   not_loaded        the load of -J failed (its result and reason)
//   past_end          a directory entry ends past the end of the file, or the
//                     file ends inside the directory
//   no_interferogram  no data block 2055 or 34823, or one of length 0
//   point_count       a data block's length differs from the NPT of its
//                     parameter block (2071, 34839), or there is no NPT
//   channels_differ   the two channels' data blocks differ in length
//   odd_scans         NSS odd, or under AQM SD or DD an odd NPT
//   too_few_points    fewer points a scan than --min-points
//   item_kind         in a block the load reads (48, 64, 96, 32, 2071, 34839,
//                     3095 and the chosen spectrum's), an INT32 whose length is
//                     not 2 words, a REAL64 whose length is not 4, or a type
//                     other than 0 to 4 (END aside)
// Any of these makes the file unusable. The values of each scan, with --check,
// are those of --stats (ifg_stats.cpp), computed once:
//   not_finite        a value NaN or infinite: the file is unusable
//   not_read          a scan the structure promises whose values could not be
//                     read, in a file with no problem of its structure: the
//                     file is unusable
//   dc_low            |smoothed mean| below --dc-min
//   dc_variation      smoothed variation above --dc-var
//   outside_limits    the scan's smallest or largest value outside --limits
//   ac_scan           with --expect-dc, an AC scan: ifg_centre_of finds the mean
//                     of the points inside the margins below 0.2 of their range
// The last four make the scan unusable, not the file.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "opus/opus.h"
#include "output/formats.h"
#include "output/output.h"
#include "state/state.h"

// ---- Gathering the scans' values -------------------------------------------------------

static void check_take(void* context, const ifg_scan_values& v) {
    auto* cs = static_cast<check_scans*>(context);
    if (cs->count >= check_scan_room) return;
    check_scan& c = cs->scan[cs->count++];
    c.block = v.block;
    c.scan = v.scan;
    c.n = v.n;
    c.finite = v.finite;
    c.mean = v.smoothed.mean;
    c.variation = v.smoothed.variation;
    c.centre_kind = v.centre.kind;
    c.lowest = c.highest = NAN;
    if (!cs->want_range || v.n < 1) return;
    double lowest = v.y[0], highest = v.y[0];
    for (int32_t i = 1; i < v.n; ++i) {
        lowest = std::fmin(lowest, v.y[i]);
        highest = std::fmax(highest, v.y[i]);
    }
    c.lowest = lowest;
    c.highest = highest;
}

ifg_scan_sink check_sink(check_scans* cs, const check_settings& s) {
    cs->want_range = s.limits_given != 0;
    return ifg_scan_sink{check_take, cs};
}

// A stream that keeps nothing, for the member of --stats when only the values
// are wanted.
static ssize_t check_discard(void*, const char*, size_t n) {
    return static_cast<ssize_t>(n);
}

static void check_close(std::FILE* f) {
    std::fclose(f);
}

void check_read_values(opus_file* fp, int swap, const check_settings& s, check_scans* cs) {
    if (fp == nullptr) return;
    const cookie_io_functions_t io{nullptr, check_discard, nullptr, nullptr};
    std::unique_ptr<std::FILE, void (*)(std::FILE*)> nowhere(fopencookie(nullptr, "w", io),
                                                             check_close);
    if (nowhere == nullptr) return; // no scan gathered: each is not_read
    const ifg_scan_sink sink = check_sink(cs, s);
    char why[opus_failure_room];
    ifg_stats_json(nowhere.get(), fp, swap, why, sizeof why, &sink);
}

// ---- Problems ----------------------------------------------------------------------------

namespace {
struct check_writer {
    std::FILE* out;
    int written;   // problems written so far
    bool unusable; // one of them makes the file unusable
};

// The parameter blocks the load reads, each read once.
inline constexpr int32_t check_list_types[] = {48, 64, 96, 32, 2071, 34839, 3095};
inline constexpr int check_list_room = 8; // those and the chosen spectrum's
struct check_lists {
    int count = 0;
    int32_t type[check_list_room] = {};
    param_item* list[check_list_room] = {};
    check_lists() = default;
    check_lists(const check_lists&) = delete;
    check_lists& operator=(const check_lists&) = delete;
    ~check_lists() {
        for (int i = 0; i < count; ++i)
            param_block_done(&list[i]);
    }
    const param_item* of(int32_t t) const {
        for (int i = 0; i < count; ++i)
            if (type[i] == t) return list[i];
        return nullptr;
    }
};

// One channel's interferogram as the directory and its parameters give it.
struct check_channel {
    int32_t data, params; // block types
    bool found;           // the directory holds the data block
    int32_t length;       // its length in values
    bool has_params, params_read, has_npt;
    int32_t npt;
    int32_t scans; // the scans --stats reads from it; 0 when it reads none
};
} // namespace

// Writes one problem; `block` (a type code without its flag bits, as the scans
// name theirs) and `scan` below 0 are null. The text is made from
// `format` (kept whole, however long a file name in it is).
[[gnu::format(printf, 6, 7)]] static void check_say(check_writer* w, const char* code,
                                                    int64_t block, int32_t scan, bool unusable,
                                                    const char* format, ...) {
    char room[256];
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(room, sizeof room, format, args);
    char* text = room;
    std::unique_ptr<char, void (*)(void*)> heap(nullptr, std::free);
    if (n >= static_cast<int>(sizeof room)) {
        heap.reset(static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1)));
        if (heap != nullptr) {
            std::vsnprintf(heap.get(), static_cast<size_t>(n) + 1, format, again);
            text = heap.get();
        }
    }
    va_end(again);
    va_end(args);
    std::FILE* out = w->out;
    if (w->written++ > 0) std::fputs(json_comma, out);
    std::fputs(json_check_code, out);
    std::fputs(code, out);
    std::fputs(json_check_block, out);
    if (block >= 0)
        json_int(out, block);
    else
        std::fputs(json_null, out);
    std::fputs(json_check_scan, out);
    if (scan >= 0)
        json_int(out, scan);
    else
        std::fputs(json_null, out);
    std::fputs(json_check_text, out);
    json_name(out, text);
    std::fputs(json_check_problem_close, out);
    if (unusable) w->unusable = true;
}

// The shortest text that reads back to `v`.
static const char* check_number(double v, char (&buf)[32]) {
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, v);
    *r.ptr = '\0';
    return buf;
}

static bool check_int_item(const param_item* list, const char* name, int32_t* v) {
    param_item item;
    if (list == nullptr || !param_block_find(list, name, &item) || item.type != item_int32)
        return false;
    *v = item.int_value;
    return true;
}

// AQM as --stats takes it: a text item whose first four characters are the code.
static bool check_two_scans(const param_item* list, char* aqm) {
    param_item item;
    if (list == nullptr || !param_block_find(list, "AQM", &item) || item.text == nullptr ||
        (item.type != item_string && item.type != item_enum))
        return false;
    const size_t n = strnlen(item.text, 4);
    std::memcpy(aqm, item.text, n);
    aqm[n] = '\0';
    return std::strcmp(aqm, "SD") == 0 || std::strcmp(aqm, "DD") == 0;
}

// past_end: every entry whose block ends past the end of the file, numbered as
// -B numbers them, and a directory the file ends inside.
static void check_extents(check_writer* w, opus_file* fp, int swap) {
    int32_t type, length, offset;
    opus_dir_walk walk;
    if (!get_dirblk(fp, &type, &length, &offset, swap) || !opus_dir_begin(&walk, fp, swap))
        return; // no directory: the load failed on it
    const int64_t size = opus_file_size(fp);
    int64_t number = 1;
    dir_entry e{type, length, offset};
    do {
        if (opus_entry_past_end(size, e.offset, e.length))
            check_say(w, "past_end", e.type & block_type_mask, -1, true, fmt_check_past_end,
                      static_cast<long long>(number), e.type, static_cast<long long>(e.offset),
                      static_cast<long long>(4 * int64_t{e.length}), static_cast<long long>(size));
        ++number;
    } while (opus_dir_next(&walk, &e));
    if (opus_dir_cut_short(walk))
        check_say(w, "past_end", -1, -1, true, fmt_check_cut_short, static_cast<int>(walk.entries),
                  walk.count);
}

// item_kind: the items of each list whose type and length disagree.
static void check_items(check_writer* w, const check_lists& lists) {
    for (int i = 0; i < lists.count; ++i) {
        for (const param_item* p = lists.list[i]; p != nullptr; p = p->next) {
            char name[5] = {};
            std::memcpy(name, p->name, 4);
            if (param_is_end(name)) continue;
            int32_t want = -1;
            if (p->type == item_int32) want = 2;
            if (p->type == item_real64) want = 4;
            if (want > 0 && p->length != want)
                check_say(w, "item_kind", lists.type[i], -1, true, fmt_check_item_length, name,
                          p->type, p->length, want);
            else if (p->type < item_int32 || p->type > item_enum_char)
                check_say(w, "item_kind", lists.type[i], -1, true, fmt_check_item_type, name,
                          p->type);
        }
    }
}

// The problems of one scan's values; true when it has none.
static bool check_scan_values(check_writer* w, const check_scan& c, const check_settings& s) {
    const int before = w->written;
    char a[32], b[32], lo[32], hi[32];
    if (!c.finite) {
        check_say(w, "not_finite", c.block, c.scan, true, "%s", msg_check_not_finite);
        return false;
    }
    if (!(std::fabs(c.mean) >= s.dc_min))
        check_say(w, "dc_low", c.block, c.scan, false, fmt_check_dc_low, check_number(c.mean, a),
                  check_number(s.dc_min, b));
    if (!(c.variation <= s.dc_var))
        check_say(w, "dc_variation", c.block, c.scan, false, fmt_check_dc_variation,
                  check_number(c.variation, a), check_number(s.dc_var, b));
    if (s.limits_given && (c.lowest < s.limit_min || c.highest > s.limit_max))
        check_say(w, "outside_limits", c.block, c.scan, false, fmt_check_limits,
                  check_number(c.lowest, a), check_number(c.highest, b),
                  check_number(s.limit_min, lo), check_number(s.limit_max, hi));
    if (s.expect_dc && c.centre_kind == ifg_ac)
        check_say(w, "ac_scan", c.block, c.scan, false, "%s", msg_check_ac);
    return w->written == before;
}

static const check_scan* check_find_scan(const check_scans* cs, int32_t block, int32_t scan) {
    for (int i = 0; cs != nullptr && i < cs->count; ++i)
        if (cs->scan[i].block == block && cs->scan[i].scan == scan) return &cs->scan[i];
    return nullptr;
}

// ---- The member ------------------------------------------------------------------------

static void check_thresholds(std::FILE* out, const check_settings& s) {
    std::fputs(s.level == check_all ? json_check_open_values : json_check_open_structure, out);
    std::fputs(json_check_min_points, out);
    json_int(out, s.min_points);
    std::fputs(json_check_dc_min, out);
    json_real(out, s.dc_min);
    std::fputs(json_check_dc_var, out);
    json_real(out, s.dc_var);
    std::fputs(json_check_limits, out);
    if (s.limits_given) {
        std::fputs(json_check_limits_open, out);
        json_real(out, s.limit_min);
        std::fputs(json_comma, out);
        json_real(out, s.limit_max);
        std::fputs(json_check_limits_close, out);
    } else {
        std::fputs(json_null, out);
    }
    std::fputs(s.expect_dc ? json_check_expect_dc_true : json_check_expect_dc_false, out);
}

// The structure's problems of the channels: no_interferogram, point_count,
// channels_differ, odd_scans and too_few_points, in that order.
static void check_channels(check_writer* w, check_channel* ch, const param_item* acquisition,
                           const check_settings& s) {
    if (!ch[0].found && !ch[1].found)
        check_say(w, "no_interferogram", -1, -1, true, "%s", msg_check_no_ifg);
    for (int k = 0; k < 2; ++k)
        if (ch[k].found && ch[k].length == 0)
            check_say(w, "no_interferogram", ch[k].data, -1, true, fmt_check_empty_ifg, ch[k].data);
    for (int k = 0; k < 2; ++k) {
        const check_channel& c = ch[k];
        if (!c.found || c.length == 0) continue;
        if (!c.has_params)
            check_say(w, "point_count", c.data, -1, true, fmt_check_no_params, c.data, c.params);
        else if (!c.params_read)
            check_say(w, "point_count", c.data, -1, true, fmt_check_params_unread, c.params);
        else if (!c.has_npt)
            check_say(w, "point_count", c.data, -1, true, fmt_check_no_npt, c.params);
        else if (c.npt != c.length)
            check_say(w, "point_count", c.data, -1, true, fmt_check_point_count, c.length, c.npt);
    }
    if (ch[0].found && ch[1].found && ch[0].length != ch[1].length)
        check_say(w, "channels_differ", -1, -1, true, fmt_check_channels, ch[0].length,
                  ch[1].length);
    int32_t nss = 0;
    if (check_int_item(acquisition, "NSS", &nss) && nss % 2 != 0)
        check_say(w, "odd_scans", 48, -1, true, fmt_check_odd_nss, nss);
    char aqm[5] = {};
    const bool two = check_two_scans(acquisition, aqm);
    for (int k = 0; k < 2; ++k)
        if (ch[k].found && ch[k].has_npt && two && ch[k].npt % 2 != 0)
            check_say(w, "odd_scans", ch[k].data, -1, true, fmt_check_odd_npt, ch[k].npt, aqm);
    for (int k = 0; k < 2; ++k) {
        const check_channel& c = ch[k];
        if (!c.found || !c.has_npt || c.npt < 1) continue;
        const int32_t each = two ? c.npt / 2 : c.npt;
        if (each < s.min_points)
            check_say(w, "too_few_points", c.data, -1, true, fmt_check_few_points, each,
                      s.min_points);
    }
}

void check_json(std::FILE* out, opus_file* fp, const file_state& fs, int loaded, int swap,
                const check_settings& s, const check_scans* cs) {
    check_thresholds(out, s);
    std::fputs(json_check_problems, out);
    check_writer w{out, 0, false};
    if (loaded != 0)
        check_say(&w, "not_loaded", -1, -1, true, fmt_check_not_loaded, loaded,
                  file_state_reason(fs));
    check_channel ch[2] = {{2055, 2071, false, 0, false, false, false, 0, 0},
                           {34823, 34839, false, 0, false, false, false, 0, 0}};
    if (fp != nullptr) {
        check_extents(&w, fp, swap);
        check_lists lists;
        for (const int32_t type : check_list_types) {
            lists.type[lists.count] = type;
            param_block_init(&lists.list[lists.count++], fp, type, swap, nullptr);
        }
        if (loaded == 0 && std::find(std::begin(check_list_types), std::end(check_list_types),
                                     fs.paramblocktype) == std::end(check_list_types)) {
            lists.type[lists.count] = fs.paramblocktype;
            param_block_init(&lists.list[lists.count++], fp, fs.paramblocktype, swap, nullptr);
        }
        const param_item* acquisition = lists.of(48);
        char aqm[5] = {};
        const bool two = check_two_scans(acquisition, aqm);
        for (check_channel& c : ch) {
            int32_t offset = 0;
            c.found = opus_searchdir(fp, c.data, &c.length, &offset, swap) != 0;
            const param_item* list = lists.of(c.params);
            int32_t length = 0;
            c.params_read = list != nullptr;
            c.has_params = c.params_read || opus_searchdir(fp, c.params, &length, &offset, swap);
            c.has_npt = check_int_item(list, "NPT", &c.npt);
            // The scans --stats reads: a block with its NPT, that many values in
            // it, and an even NPT under SD and DD.
            if (c.found && c.has_npt && c.npt >= 1 && c.npt <= c.length && !(two && c.npt % 2))
                c.scans = two ? 2 : 1;
        }
        check_channels(&w, ch, acquisition, s);
        check_items(&w, lists);
    }
    const bool structure_usable = !w.unusable;
    bool scan_ok[check_scan_room] = {};
    int scans = 0;
    for (const check_channel& c : ch) {
        for (int32_t k = 0; k < c.scans && scans < check_scan_room; ++k, ++scans) {
            scan_ok[scans] = structure_usable;
            if (s.level != check_all) continue;
            const check_scan* v = check_find_scan(cs, c.data, k);
            if (v != nullptr) {
                if (!check_scan_values(&w, *v, s)) scan_ok[scans] = false;
            } else {
                if (structure_usable)
                    check_say(&w, "not_read", c.data, k, true, "%s", msg_check_not_read);
                scan_ok[scans] = false;
            }
        }
    }
    const bool usable = !w.unusable;
    std::fputs(json_check_scans, out);
    scans = 0;
    for (const check_channel& c : ch) {
        for (int32_t k = 0; k < c.scans && scans < check_scan_room; ++k, ++scans) {
            if (scans > 0) std::fputs(json_comma, out);
            std::fputs(json_check_scan_block, out);
            json_int(out, c.data);
            std::fputs(json_check_scan, out);
            json_int(out, k);
            std::fputs(usable && scan_ok[scans] ? json_check_scan_usable_true
                                                : json_check_scan_usable_false,
                       out);
        }
    }
    std::fputs(usable ? json_check_usable_true : json_check_usable_false, out);
}
