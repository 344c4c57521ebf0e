// json.cpp: the -J job: one JSON object per file, on one line of standard output
// (RFC 8259, UTF-8), for scripts in any language.
//
// A line holds, in this order:
//   file         the name as given: as it is when it is valid UTF-8, else each
//                byte as Latin-1
//   byte_order   "little" or "big": the order the values were read in (-s: the
//                other one than the machine's)
//   spectrum, npt, fxv, lxv, csf, resolution, utc, utc_offset_s, site, sun,
//   fov_mrad     the loaded file state, only when the file loads as for -C; without
//                a name from -R/-F each file chooses its own spectrum, the
//                interferograms after the three spectra
//   scan         with them: the start and middle of the measurement and the sun
//                as observed then, computed with ERFA (astro.h, sun_observe)
//   met          with --met, after scan: the logger's air at the scan's instant,
//                which the refraction of scan uses (met_json.cpp)
//   blocks       the directory in its order, entry 0 first, as -L walks it: type
//                code, the -B description lines, offset in bytes, length in
//                4-byte words; a parameter block also gets its items, each name
//                once in "params" (its first item, as the records take it), the
//                later items of a repeated name in "repeated"; "past_end": true
//                on an entry whose block ends past the end of the file
//   stats, check with --stats and --check only (ifg_stats.cpp, check.cpp)
//   result       0, or the first failure: -L's (1 cannot open, 2 no directory,
//                3 a block past the end of the file, or whose items cannot all
//                be read), else the load's
//   error        the reason of that failure, in the words the other jobs use, or
//                null; the file's name inside it is written as in "file", every
//                other byte (DAT and TIM texts) as Latin-1, as in "params"
// INT32 values are integers, REAL64 values the shortest text that reads back to
// the same double (NaN and infinities null), every text kind a string whose bytes
// are read as Latin-1. END, the item that closes a block, is not listed: its
// value lies outside the block's own bytes. An item of a type that carries no
// value (other than 0 to 4) is listed as null.
//
// The loading and the walk print their listing and notes on standard error in
// the other jobs; here standard error holds one line per failed file, so the
// load is given no listing stream and the walk's reader no notes stream. A
// failed load's reason is the loader's, in the words of the listing.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/int_math.h"
#include "output/formats.h"
#include "output/output.h"
#include "state/met.h"
#include "state/state.h"

// ---- Values --------------------------------------------------------------------------

// Bytes gathered before a text goes out; a byte takes at most 6 in the line.
static constexpr size_t json_text_room = 512;
static constexpr char json_hex[] = "0123456789abcdef";
// The control characters JSON writes with a letter: backspace, tab, line feed,
// form feed, carriage return; the others as \u00XX.
static constexpr char json_short_escape[0x20] = {0, 0,   0,   0, 0, 0, 0, 0, 'b', 't', 'n',
                                                 0, 'f', 'r', 0, 0, 0, 0, 0, 0,   0,   0};

static void json_put(std::FILE* out, const char* bytes, size_t n) {
    std::fwrite(bytes, 1, n, out);
}

// The length of the UTF-8 sequence that begins at text[i] (of n bytes) when it is
// a well-formed one (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF), else 0.
static size_t json_utf8_length(const unsigned char* text, size_t i, size_t n) {
    const unsigned char c = text[i];
    size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (n - i < length || text[i + 1] < lo || text[i + 1] > hi) return 0;
    for (size_t k = 2; k < length; ++k)
        if (text[i + k] < 0x80 || text[i + k] > 0xBF) return 0;
    return length;
}

static bool json_is_utf8(const char* text, size_t n) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < n;) {
        const size_t length = json_utf8_length(bytes, i, n);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// `n` bytes of text inside a JSON string, with its opening and closing quote
// when `open` and `close` ask for them. As Latin-1 (utf8 false) each byte is the
// code point of its value, so the bytes from 0x80 on take two bytes of UTF-8; as
// UTF-8 (utf8 true, for a text json_is_utf8 accepts) those bytes are written as
// they are. '"', '\' and the control characters below 0x20 are escaped.
static void json_text_part(std::FILE* out, const char* text, size_t n, bool utf8, bool open,
                           bool close) {
    char buf[json_text_room + 8];
    size_t k = 0;
    if (open) buf[k++] = '"';
    for (size_t i = 0; i < n; ++i) {
        if (k > json_text_room) {
            json_put(out, buf, k);
            k = 0;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            buf[k++] = '\\';
            buf[k++] = static_cast<char>(c);
        } else if (c >= 0x80 && utf8) {
            buf[k++] = static_cast<char>(c);
        } else if (c >= 0x80) {
            buf[k++] = static_cast<char>(0xC0 | (c >> 6));
            buf[k++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0x20) {
            buf[k++] = static_cast<char>(c);
        } else if (json_short_escape[c] != 0) {
            buf[k++] = '\\';
            buf[k++] = json_short_escape[c];
        } else {
            buf[k++] = '\\';
            buf[k++] = 'u';
            buf[k++] = '0';
            buf[k++] = '0';
            buf[k++] = json_hex[c >> 4];
            buf[k++] = json_hex[c & 0xF];
        }
    }
    if (close) buf[k++] = '"';
    json_put(out, buf, k);
}

static void json_text_as(std::FILE* out, const char* text, size_t n, bool utf8) {
    json_text_part(out, text, n, utf8, true, true);
}

void json_text(std::FILE* out, const char* text, size_t n) {
    json_text_as(out, text, n, false);
}

static void json_string(std::FILE* out, const char* text) {
    json_text(out, text, std::strlen(text));
}

// A file name, or a text that holds one: as it is when it is valid UTF-8 (it then
// still names the file), else each byte as Latin-1 like every other text.
void json_name(std::FILE* out, const char* text) {
    const size_t n = std::strlen(text);
    json_text_as(out, text, n, json_is_utf8(text, n));
}

// A text that may hold the file's name (an error): each occurrence of the name
// as json_name writes it in `file`, every other byte as Latin-1 like the
// parameter texts, so the name and the DAT and TIM texts inside read as they do
// in the members of their own.
static void json_text_naming(std::FILE* out, const char* text, const char* name) {
    const size_t name_n = std::strlen(name);
    const bool name_utf8 = json_is_utf8(name, name_n);
    const char* at = text;
    for (;;) {
        const char* found = name_n > 0 ? std::strstr(at, name) : nullptr;
        const size_t plain = found != nullptr ? static_cast<size_t>(found - at) : std::strlen(at);
        json_text_part(out, at, plain, false, at == text, found == nullptr);
        if (found == nullptr) return;
        json_text_part(out, found, name_n, name_utf8, false, false);
        at = found + name_n;
    }
}

void json_int(std::FILE* out, int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    json_put(out, buf, static_cast<size_t>(r.ptr - buf));
}

// The shortest text that reads back to the same double; JSON has no NaN or
// infinity, so those are null.
void json_real(std::FILE* out, double v) {
    if (!std::isfinite(v)) {
        std::fputs(json_null, out);
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    json_put(out, buf, static_cast<size_t>(r.ptr - buf));
}

// ---- The failure of a file -----------------------------------------------------------------

// The file's failure, a record of the line being made: its result and error
// text, in `room` or on the heap when a long file name in it needs more; file
// names are kept whole.
static constexpr size_t json_error_room = 512;
namespace {
struct json_failure {
    int result;
    char room[json_error_room];
    char* heap;
    const char* text;
};
} // namespace

static void json_fail_clear(json_failure* f) {
    f->result = 0;
    std::free(f->heap);
    f->heap = nullptr;
    f->room[0] = '\0';
    f->text = f->room;
}

// Keeps the first failure of the file; later ones are not reported. When no
// memory can be had for a long text, the text is cut to json_error_room - 1 bytes.
// True when this failure was kept.
[[gnu::format(printf, 3, 4)]] static bool json_fail(json_failure* f, int result, const char* format,
                                                    ...) {
    if (f->result != 0) return false;
    f->result = result;
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(f->room, sizeof f->room, format, args);
    if (n >= static_cast<int>(sizeof f->room)) {
        f->heap = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (f->heap != nullptr) {
            std::vsnprintf(f->heap, static_cast<size_t>(n) + 1, format, again);
            f->text = f->heap;
        }
    }
    va_end(again);
    va_end(args);
    return true;
}

// The reader's reason, without the line end some of them have.
static void json_fail_reader(json_failure* f, int result, const opus_failure& why) {
    size_t n = strnlen(why.reason, sizeof why.reason);
    if (n > 0 && why.reason[n - 1] == '\n') --n;
    json_fail(f, result, fmt_json_reader_error, static_cast<int>(n), why.reason);
}

// ---- Loaded values ---------------------------------------------------------------------

// The load's failure in the loader's words (those of 1 and 11 hold the file's name).
static void json_fail_load(json_failure* f, const file_state& fs, int rc) {
    json_fail(f, rc, "%s", file_state_reason(fs));
}

// "scan": the start and middle of the measurement and the sun as observed at
// the middle (at the start when DUR gives no middle), with the air's pressure
// and temperature used for the refraction.
static void json_scan(std::FILE* out, const file_state& fs) {
    const utc_instant start{fs.utc_coll_date, fs.utc_coll_time, fs.tim_fraction};
    json_scan_member(out, start, fs.INPB.DUR_read, fs.INPB.DUR, fs.site, fs.air, fs.met);
}

void json_scan_member(std::FILE* out, const utc_instant& start, bool has_dur, double dur,
                      const site_info& site, const site_air& air, const met_record* logger) {
    utc_instant middle{};
    // A block without DUR gives no middle, not one equal to the start.
    const bool has_middle = has_dur && instant_later(start, dur / 2, &middle) != 0;
    const utc_instant& at = has_middle ? middle : start;
    double pressure = air.pressure_given ? air.pressure_hpa : standard_pressure_hpa(site.alt);
    double temperature =
        air.temperature_given ? air.temperature_c : standard_temperature_c(site.alt);
    // With --met, the logger's air at that instant wins over both.
    met_value met[met_quantity_count] = {};
    if (logger != nullptr) {
        met_values_at(*logger, at, met);
        if (met[met_pressure].method != met_none) pressure = met[met_pressure].value;
        if (met[met_temperature].method != met_none) temperature = met[met_temperature].value;
    }
    const sun_observed sun = sun_observe(at, site.lat, -site.lon, site.alt, pressure, temperature);
    // An instant whose year lies outside 0000 to 9999 has no ISO 8601 text: it is
    // null, and the reason says why.
    char text[iso_ms_room];
    bool beyond = false;
    std::fputs(json_scan_start, out);
    if (instant_iso_ms(start, text)) {
        json_string(out, text);
    } else {
        beyond = true;
        std::fputs(json_null, out);
    }
    std::fputs(json_scan_middle, out);
    const bool middle_wanted = has_dur && std::isfinite(dur) && dur >= 0.0;
    if (has_middle && instant_iso_ms(middle, text)) {
        json_string(out, text);
    } else {
        beyond = beyond || middle_wanted;
        std::fputs(json_null, out);
    }
    if (beyond) std::fputs(json_scan_beyond, out);
    std::fputs(json_scan_dur, out);
    if (has_dur)
        json_real(out, dur);
    else
        std::fputs(json_null, out);
    std::fputs(has_middle ? json_scan_at_middle : json_scan_at_start, out);
    const struct {
        const char* member;
        double value;
    } numbers[] = {
        {json_scan_pressure, pressure},         {json_scan_temperature, temperature},
        {json_scan_zenith, sun.zenith},         {json_scan_apparent, sun.apparent_zenith},
        {json_scan_refraction, sun.refraction}, {json_scan_azimuth, sun.azimuth},
        {json_scan_distance, sun.distance_au},  {json_scan_doppler, sun.doppler_ppm},
    };
    for (size_t i = 0; i < std::size(numbers); ++i) {
        std::fputs(numbers[i].member, out);
        json_real(out, numbers[i].value);
        // Where the air came from, behind its two values.
        if (logger != nullptr && i == 1) met_json_air_from(out, air, met);
    }
    std::fputs(sun.status == 1 ? json_scan_dubious_true : json_scan_dubious_false, out);
    if (logger != nullptr) met_json(out, *logger, at, met);
}

static void json_loaded(std::FILE* out, const file_state& fs) {
    const spec_params& SPPB = fs.SPPB;
    const site_info& site = fs.site;
    const sun_pos& res = fs.res;
    const cal_date& utc_coll_date = fs.utc_coll_date;
    const clock_time& utc_coll_time = fs.utc_coll_time;
    std::fputs(json_spectrum, out);
    json_string(out, fs.specblock);
    std::fputs(json_npt, out);
    json_int(out, SPPB.NPT);
    std::fputs(json_fxv, out);
    json_real(out, SPPB.FXV);
    std::fputs(json_lxv, out);
    json_real(out, SPPB.LXV);
    std::fputs(json_csf, out);
    json_real(out, SPPB.CSF);
    std::fputs(json_resolution, out);
    json_real(out, fs.AQPB.RES);
    // The shift to UTC leaves whole seconds of 0 to 59 (adjust_date_time); a year
    // outside 0000 to 9999 has no ISO 8601 text (scan's reason says so).
    if (utc_coll_date.year >= 0 && utc_coll_date.year <= 9999)
        std::fprintf(out, fmt_json_utc, utc_coll_date.year, utc_coll_date.month, utc_coll_date.day,
                     utc_coll_time.hour, utc_coll_time.minute,
                     trunc_to_int32(utc_coll_time.second));
    else
        std::fputs(json_utc_null, out);
    std::fputs(json_utc_offset, out);
    json_int(out, fs.utc_offset_s);
    std::fputs(json_site_lat, out);
    json_real(out, site.lat);
    std::fputs(json_site_lon, out);
    json_real(out, site.lon);
    std::fputs(json_site_alt, out);
    json_real(out, site.alt);
    std::fputs(json_sun_zenith, out);
    json_real(out, res.zenith);
    std::fputs(json_sun_azimuth, out);
    json_real(out, res.azimuth);
    std::fputs(json_sun_radius, out);
    json_real(out, res.earth_radius);
    std::fputs(json_fov, out);
    if (fs.fov_known)
        json_real(out, fs.field_of_view);
    else
        std::fputs(json_null, out);
    json_scan(out, fs);
}

// ---- Blocks ----------------------------------------------------------------------------

static void json_item_value(std::FILE* out, const param_item* item) {
    switch (item->type) {
    case item_int32:
        json_int(out, item->int_value);
        break;
    case item_real64:
        json_real(out, item->real_value);
        break;
    case item_string:
    case item_enum:
        json_string(out, item->text != nullptr ? item->text : "");
        break;
    default:
        std::fputs(json_null, out);
        break;
    }
}

static void json_item_name(std::FILE* out, const param_item* item) {
    json_text(out, item->name, strnlen(item->name, sizeof item->name));
}

// The names met in a block, for telling an item's first appearance from a
// repetition: an open-addressing set of the 4 name bytes, a slot holding the
// name with bit 32 set (0: empty). A block of dozens of items is the rule, but
// a file can hold millions of tiny items, so the set grows with the block.
struct json_names {
    uint64_t* slots;
    size_t mask;
};

static bool json_names_init(json_names* set, size_t items) {
    size_t size = 64;
    while (size < 2 * items)
        size *= 2;
    set->slots = static_cast<uint64_t*>(std::calloc(size, sizeof(uint64_t)));
    set->mask = size - 1;
    return set->slots != nullptr;
}

static void json_names_clear(json_names* set) {
    std::memset(set->slots, 0, (set->mask + 1) * sizeof(uint64_t));
}

// The slot a name starts its search at. Every bit of every byte of the name
// reaches the low bits the mask keeps (the finalizer of MurmurHash3): names that
// share their first bytes, as a crafted block of 65,025 items may, still spread
// over the whole set instead of making one run that each search walks.
static size_t json_names_hash(uint32_t name) {
    uint32_t h = name;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Adds the name of `item`; false when it was there already.
static bool json_names_add(json_names* set, const param_item* item) {
    uint32_t name;
    std::memcpy(&name, item->name, 4);
    const uint64_t key = uint64_t{name} | (uint64_t{1} << 32);
    size_t slot = json_names_hash(name) & set->mask;
    while (set->slots[slot] != 0) {
        if (set->slots[slot] == key) return false;
        slot = (slot + 1) & set->mask;
    }
    set->slots[slot] = key;
    return true;
}

static bool json_is_end(const param_item* item) {
    char name[5] = {};
    std::memcpy(name, item->name, 4);
    return param_is_end(name);
}

// "params" and "repeated" of one list.
static void json_params(std::FILE* out, const param_item* list, json_names* names) {
    std::fputs(json_params_open, out);
    bool first = true;
    bool repeats = false;
    for (const param_item* p = list; p != nullptr; p = p->next) {
        if (json_is_end(p)) continue;
        if (!json_names_add(names, p)) {
            repeats = true;
            continue;
        }
        if (!first) std::fputs(json_comma, out);
        first = false;
        json_item_name(out, p);
        std::fputs(json_colon, out);
        json_item_value(out, p);
    }
    std::fputs(json_repeated_open, out);
    if (repeats) {
        json_names_clear(names);
        first = true;
        for (const param_item* p = list; p != nullptr; p = p->next) {
            if (json_is_end(p) || json_names_add(names, p)) continue;
            if (!first) std::fputs(json_comma, out);
            first = false;
            std::fputs(json_repeated_name, out);
            json_item_name(out, p);
            std::fputs(json_repeated_value, out);
            json_item_value(out, p);
            std::fputs(json_repeated_close, out);
        }
    }
    std::fputs(json_params_close, out);
}

// One directory entry; a parameter block is walked as -L walks it, and one whose
// items cannot all be read keeps those before the failure and makes the result 3.
static void json_block(std::FILE* out, json_failure* f, opus_file* fp, int32_t type, int32_t length,
                       int32_t offset, bool past_end, int swap) {
    std::fputs(json_block_type, out);
    json_int(out, type);
    std::fputs(json_block_kind, out);
    const char* texts[block_description_room];
    int is_data = 0;
    const int n = block_description(type, texts, &is_data);
    for (int i = 0; i < n; ++i) {
        if (i > 0) std::fputs(json_comma, out);
        json_string(out, texts[i]);
    }
    std::fputs(json_block_offset, out);
    json_int(out, offset);
    std::fputs(json_block_length, out);
    json_int(out, length);
    if (past_end) std::fputs(json_block_past_end, out);
    if (block_holds_items(type, is_data)) {
        param_item* list = nullptr;
        opus_failure why{};
        const int ok = param_block_read(&list, fp, type, wrap_mul32(length, 4), offset, swap, &why);
        if (!ok) json_fail_reader(f, opus_unreadable_block, why);
        size_t items = 0;
        for (const param_item* p = list; p != nullptr; p = p->next)
            ++items;
        json_names names{};
        if (json_names_init(&names, items)) {
            json_params(out, list, &names);
            std::free(names.slots);
        } else {
            json_fail(f, opus_unreadable_block, fmt_json_no_memory, static_cast<unsigned>(type));
            std::fputs(json_params_open, out);
            std::fputs(json_repeated_open, out);
            std::fputs(json_params_close, out);
        }
        param_block_done(&list);
    }
    std::fputs(json_block_close, out);
}

// The walk of opus_listParams, in the byte order of the run: entry 0, then
// entries 1 to count - 1 until one cannot be read. Each entry's extent is
// checked against the file's size; the first that ends past the end of the
// file gives the result 3 and its reason, over a block's items that cannot be
// read (which such a block is the cause of). A directory the file ends inside
// is the graver fault, as there: its result replaces both.
static void json_blocks(std::FILE* out, json_failure* f, opus_file* fp, const char* file_name,
                        int swap) {
    std::fputs(json_blocks_open, out);
    int32_t type, length, offset;
    opus_dir_walk walk;
    if (!get_dirblk(fp, &type, &length, &offset, swap) || !opus_dir_begin(&walk, fp, swap)) {
        json_fail(f, opus_no_directory, fmt_json_no_directory, file_name);
        std::fputs(json_blocks_close, out);
        return;
    }
    const int64_t size = opus_file_size(fp);
    int64_t past_number = 0; // the first entry past the end, numbered as -B does; 0: none
    int32_t past_type = 0, past_offset = 0, past_length = 0;
    int64_t number = 1;
    auto block = [&](const dir_entry& e) {
        const bool past = opus_entry_past_end(size, e.offset, e.length);
        if (past && past_number == 0) {
            past_number = number;
            past_type = e.type;
            past_offset = e.offset;
            past_length = e.length;
        }
        json_block(out, f, fp, e.type, e.length, e.offset, past, swap);
        ++number;
    };
    block(dir_entry{type, length, offset});
    dir_entry e;
    while (opus_dir_next(&walk, &e)) {
        std::fputs(json_comma, out);
        block(e);
    }
    if (past_number != 0) {
        json_fail_clear(f);
        json_fail(f, opus_unreadable_block, fmt_json_past_end, static_cast<int>(past_number),
                  past_type, file_name, static_cast<long long>(past_offset),
                  static_cast<long long>(4 * int64_t{past_length}), static_cast<long long>(size));
    }
    if (opus_dir_cut_short(walk)) {
        json_fail_clear(f);
        json_fail(f, opus_no_directory, fmt_json_cut_short, file_name,
                  static_cast<int>(walk.entries), walk.count);
    }
    std::fputs(json_blocks_close, out);
}

// ---- The job ---------------------------------------------------------------------------

// The line of one file into `out`; the file's result.
static int json_compose(std::FILE* out, json_failure* f, const file_state& fs, int loaded,
                        const char* file_name, int swap, int stats, const check_settings* check) {
    if (loaded == 1) json_fail_load(f, fs, loaded);
    // The walk reads the file the load opened, whatever the load's result: a
    // file is opened once, since an input that cannot be sought cannot be read
    // again.
    opus_file* const fp = fs.opus;
    std::fputs(json_line_open, out);
    json_name(out, file_name);
    const bool little = (std::endian::native == std::endian::little) != (swap != 0);
    std::fputs(little ? json_byte_order_little : json_byte_order_big, out);
    if (loaded == 0) json_loaded(out, fs);
    if (fp != nullptr) {
        json_blocks(out, f, fp, file_name, swap);
    } else {
        std::fputs(json_blocks_open, out);
        std::fputs(json_blocks_close, out);
    }
    // --check takes the scans' values from the computation of --stats, made once.
    check_scans scans{};
    const bool check_reads = check != nullptr && check->level == check_all;
    const ifg_scan_sink sink = check_sink(&scans, check_reads ? *check : check_defaults);
    if (stats) {
        // The values of the interferogram blocks, after the walk; a block that
        // cannot be read whole is the file's failure, before the load's.
        char why[json_error_room];
        if (ifg_stats_json(out, fp, swap, why, sizeof why, check_reads ? &sink : nullptr) != 0)
            json_fail(f, opus_unreadable_block, "%s", why);
    } else if (check_reads) {
        check_read_values(fp, swap, *check, &scans);
    }
    if (check != nullptr) check_json(out, fp, fs, loaded, swap, *check, &scans);
    if (loaded != 0) json_fail_load(f, fs, loaded);
    std::fputs(json_result_member, out);
    json_int(out, f->result);
    std::fputs(json_error_member, out);
    if (f->result != 0)
        json_text_naming(out, f->text, file_name);
    else
        std::fputs(json_null, out);
    std::fputs(json_line_close, out);
    return f->result;
}

// The line is made in memory and written at once, with the run's signals held,
// so that no signal leaves part of it behind. The failure's line on standard
// error goes first, where it has always stood in a log of both streams.
int json_line(const file_state& fs, int loaded, const char* file_name, int swap, int stats,
              const check_settings* check) {
    char* line = nullptr;
    size_t length = 0;
    std::FILE* held = open_memstream(&line, &length);
    std::FILE* out = held != nullptr ? held : job_out(); // without memory, straight out
    json_failure failure{};
    json_fail_clear(&failure);
    const int result = json_compose(out, &failure, fs, loaded, file_name, swap, stats, check);
    const bool made = held != nullptr && std::fclose(held) == 0;
    {
        const outfile_signal_hold hold;
        if (result != 0) {
            std::fprintf(job_err(), fmt_json_failure, file_name, failure.text);
            std::fflush(job_err());
        }
        if (made) {
            std::fwrite(line, 1, length, job_out());
            std::fflush(job_out());
        }
    }
    std::free(line);
    json_fail_clear(&failure);
    return result;
}
