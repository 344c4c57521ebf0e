// initialize.cpp: the file state and its loader, which fills it from one OPUS
// file and writes the short listing to the stream it is given (standard error
// for initialize), or to none. file_state_open opens every file the state takes,
// its readers' notes going to the state's notes stream, which the run sets.
//
// file_state_load opens the file into fs->opus, reads the acquisition (48), FT
// (64), optic (96) and instrument (32) parameters, lists the interferogram
// parameters (2071) when there are any, chooses the spectrum and reads its
// parameters into SPPB, takes the date and time from the phase parameters (3095)
// or else from the spectrum's own, shifts them by the clock correction and the
// UTC offset (-u, else the zone that TIM's note states) and computes the field
// of view and the sun's position at the site. The reader stays open, whatever
// the result, until the run closes it after the job (file_state_close).
//
// Result codes: 0 loaded; 1 cannot open; 3, 4, 5, 6 block 48, 64, 96, 32
// unreadable; 8 none of SNGC, EMIS, TRAN; 9 the named kind unreadable; 10 a name
// that is no kind; 11 a DAT or TIM that names no date and time. For 3, 4, 5, 6
// and 9 the reader's reason ends the listing, so no failure comes
// without its reason; every failure leaves its reason in the state, the text the
// listing gives it without the line end (file_state_reason).
//
// The aperture, the field of view and the collection date and time start from
// their starting values for each file: nothing of an earlier file shows in a
// later one's listing. The kind a load chose is in specblock; whether it holds
// for the next file is the run's choice.
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "state/formats.h"
#include "state/state.h"

void report_to(std::FILE* out, const char* message, const char* detail, const char* place) {
    if (out != nullptr) std::fprintf(out, fmt_report, message, detail, place);
}

void report(const char* message, const char* detail, const char* place) {
    report_to(job_err(), message, detail, place);
}

// A listing line on `listing`, none when it is null.
[[gnu::format(printf, 2, 3)]] static void say(std::FILE* listing, const char* format, ...) {
    if (listing == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(listing, format, args);
    va_end(args);
}

static void say_text(std::FILE* listing, const char* text) {
    if (listing != nullptr) std::fputs(text, listing);
}

// ---- The reason of a failure --------------------------------------------------------
// Kept whole: a long file name, DAT or TIM text goes on the heap. When no memory
// can be had for it, the text is cut to state_reason_room - 1 bytes.

static void reason_clear(file_state* fs) {
    std::free(fs->reason_heap);
    fs->reason_heap = nullptr;
    fs->reason_room[0] = '\0';
}

[[gnu::format(printf, 2, 3)]] static void reason_set(file_state* fs, const char* format, ...) {
    reason_clear(fs);
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(fs->reason_room, sizeof fs->reason_room, format, args);
    if (n >= static_cast<int>(sizeof fs->reason_room)) {
        fs->reason_heap = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (fs->reason_heap != nullptr)
            std::vsnprintf(fs->reason_heap, static_cast<size_t>(n) + 1, format, again);
    }
    va_end(again);
    va_end(args);
}

const char* file_state_reason(const file_state& fs) {
    return fs.reason_heap != nullptr ? fs.reason_heap : fs.reason_room;
}

// The reader's reason for its failure, as one line on the listing, and as the
// state's reason without its line end; gives `rc`.
static int fail_read(file_state* fs, std::FILE* listing, int rc, const opus_failure& why) {
    const char* text = why.reason;
    size_t n = strnlen(text, sizeof why.reason);
    if (n > 0) say(listing, text[n - 1] == '\n' ? fmt_reader_error : fmt_reader_error_line, text);
    if (n > 0 && text[n - 1] == '\n') --n;
    reason_set(fs, fmt_reason_reader, static_cast<int>(n), text);
    return rc;
}

// Each kind's data block and the parameter block that describes it.
const spectrum_kind spectrum_kinds[spectrum_kind_count] = {
    {"IFGM", 2055, 2071},   // interferogram
    {"PHAS", 3079, 3095},   // phase spectrum
    {"EMIS", 11279, 11295}, // emission spectrum
    {"SNGC", 1031, 1047},   // single channel
    {"TRAN", 5135, 5151},   // transmittance
    {"SNG2", 33799, 33815}, // single channel, second channel
    {"IFG2", 34823, 34839}, // interferogram, second channel
};

static const spectrum_kind* find_kind(const char* name) {
    for (const spectrum_kind& k : spectrum_kinds)
        if (std::strncmp(name, k.name, 4) == 0) return &k;
    return nullptr;
}

// ---- Scans of parameter texts ------------------------------------------------------
// The aperture is read as " %f " reads it (leading white space, then the longest
// number) and stored only when a number was there, so a text that does not
// convert keeps the old value.

// Steps past `c` when it is the next character, as a literal in a scan format.
static bool scan_literal(const char** text, char c) {
    if (**text != c) return false;
    ++*text;
    return true;
}

bool scan_aperture(const char* apt, float* value) {
    char text[text_field + 1];
    std::memcpy(text, apt, text_field);
    text[text_field] = '\0';
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text) return false;
    *value = v;
    return true;
}

double field_of_view_of(float aperture_mm, double focal_length) {
    return focal_length != 0.0 ? static_cast<double>(aperture_mm) / focal_length * 1000.0 : 0.0;
}

// ---- The date and time of the measurement -----------------------------------------
// Read from the whole texts of DAT and TIM (the records keep only their first 10
// and 8 characters), so that a text that names no date is refused instead of
// computing the sun for year 0 or for 00:00:00.

static bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// At least `least` and at most `most` digits at *text, as a number; steps past them.
static bool take_digits(const char** text, int least, int most, int32_t* value) {
    int32_t v = 0;
    int n = 0;
    while (n < most && is_digit((*text)[n])) {
        v = v * 10 + ((*text)[n] - '0');
        ++n;
    }
    if (n < least || is_digit((*text)[n])) return false;
    *value = v;
    *text += n;
    return true;
}

static bool only_blanks(const char* text) {
    while (*text == ' ')
        ++text;
    return *text == '\0';
}

int read_stamp_date(const char* dat, cal_date* date) {
    const char* p = dat;
    cal_date d{};
    if (!take_digits(&p, 1, 2, &d.day) || !scan_literal(&p, '/') ||
        !take_digits(&p, 1, 2, &d.month) || !scan_literal(&p, '/') ||
        !take_digits(&p, 4, 4, &d.year) || !only_blanks(p))
        return 0;
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.month, d.year))
        return 0;
    *date = d;
    return 1;
}

static bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

static void skip_blanks(const char** text) {
    while (is_blank(**text))
        ++*text;
}

// The widest zone there is: UTC+14.
static constexpr int32_t zone_limit_s = 14 * 3600;

// A zone note at `text`: "(GMT" or "(UTC", blanks, a sign, blanks, one or two
// digits of hours, then a decimal fraction of the hour or ':' and two digits of
// minutes below 60, and ")"; at most 14 hours either way. 1 with its zone in
// seconds east of UTC (rounded to the nearest) and the text inside the brackets
// (its first tim_zone_room - 1 characters), *text past the ")"; else 0.
static bool read_zone_note(const char** text, int32_t* zone_s, char* zone) {
    const char* p = *text;
    if (std::strncmp(p, "(GMT", 4) != 0 && std::strncmp(p, "(UTC", 4) != 0) return false;
    p += 4;
    skip_blanks(&p);
    if (*p != '+' && *p != '-') return false;
    const double sign = *p == '-' ? -1.0 : 1.0;
    ++p;
    skip_blanks(&p);
    int32_t hours = 0, minutes = 0;
    if (!take_digits(&p, 1, 2, &hours)) return false;
    double fraction = 0.0; // of an hour
    if (scan_literal(&p, '.')) {
        if (!is_digit(*p)) return false;
        for (double place = 0.1; is_digit(*p); ++p, place /= 10.0)
            fraction += (*p - '0') * place;
    } else if (scan_literal(&p, ':') && (!take_digits(&p, 2, 2, &minutes) || minutes >= 60)) {
        return false;
    }
    if (!scan_literal(&p, ')')) return false;
    const double seconds = std::round((hours + fraction) * 3600.0) + minutes * 60.0;
    if (seconds > zone_limit_s) return false;
    size_t n = static_cast<size_t>(p - 1 - (*text + 1));
    if (n > tim_zone_room - 1) n = tim_zone_room - 1;
    std::memcpy(zone, *text + 1, n);
    zone[n] = '\0';
    *zone_s = static_cast<int32_t>(sign * seconds);
    *text = p;
    return true;
}

// After the seconds: a fraction written with '.' or ',', blanks, and then only a
// zone note and blanks, or nothing. Anything else (words, a note that is no zone)
// makes the time no valid time, so a zone is never dropped without a word.
int read_stamp_time(const char* tim, clock_time* time, int32_t* zone_s, char* zone) {
    const char* p = tim;
    int32_t hour = 0, minute = 0, second = 0;
    if (!take_digits(&p, 1, 2, &hour) || !scan_literal(&p, ':') ||
        !take_digits(&p, 1, 2, &minute) || !scan_literal(&p, ':') ||
        !take_digits(&p, 1, 2, &second))
        return 0;
    if (hour > 23 || minute > 59 || second > 59) return 0;
    if (*p == '.' || *p == ',') ++p;
    while (is_digit(*p))
        ++p;
    skip_blanks(&p);
    int32_t zone_seconds = 0;
    char zone_text[tim_zone_room] = "";
    if (*p == '(' && !read_zone_note(&p, &zone_seconds, zone_text)) return 0;
    skip_blanks(&p);
    if (*p != '\0') return 0;
    time->hour = hour;
    time->minute = minute;
    time->second = second;
    *zone_s = zone_seconds;
    std::memcpy(zone, zone_text, tim_zone_room);
    return 1;
}

double read_stamp_fraction(const char* tim) {
    const char* p = tim;
    int32_t field = 0;
    if (!take_digits(&p, 1, 2, &field) || !scan_literal(&p, ':') ||
        !take_digits(&p, 1, 2, &field) || !scan_literal(&p, ':') ||
        !take_digits(&p, 1, 2, &field) || (*p != '.' && *p != ','))
        return 0.0;
    // Nine digits give a nanosecond; more are passed over.
    double fraction = 0.0, unit = 1.0;
    for (int n = 0; n < 9 && is_digit(*++p); ++n) {
        unit /= 10.0;
        fraction += (*p - '0') * unit;
    }
    return fraction;
}

// The text of item `name` of `list` when it is a text, else "".
static const char* stamp_text(const param_item* list, const char* name) {
    param_item item;
    if (!param_block_find(list, name, &item) || item.type != item_string || item.text == nullptr)
        return "";
    return item.text;
}

// ---- The parameter blocks of one load ----------------------------------------------
// Each spectrum parameter block is read once per load, its list kept to the end
// of the load: the block that the date and time come from gives its record and
// its whole DAT and TIM texts from the same read, and a block asked for again
// (2071 as IFGM, 3095 as PHAS) is taken from here with the reason its read
// left, so the notes its items cause are printed once. One failure record
// serves the whole load.

static constexpr int load_block_room = 6;

struct load_block {
    int32_t type;
    int ok;
    param_item* list;
    spec_params record;
    opus_failure why; // the load's record as the read left it
};

namespace {
struct load_blocks {
    load_block block[load_block_room];
    int count = 0;
    load_blocks() = default;
    ~load_blocks() {
        for (int i = 0; i < count; ++i)
            param_block_done(&block[i].list);
    }
    load_blocks(const load_blocks&) = delete;
    load_blocks& operator=(const load_blocks&) = delete;
};
} // namespace

// read_SPPAR_block of `type` into *sp, once per load; its list, or null, in *list.
static int load_spec_block(load_blocks* L, opus_file* fp, int32_t type, spec_params* sp, int swap,
                           const param_item** list, opus_failure* why) {
    load_block* b = nullptr;
    for (int i = 0; i < L->count; ++i)
        if (L->block[i].type == type) b = &L->block[i];
    if (b == nullptr) {
        // Not met: 2071, 3095 and the four other blocks of -J's choice fill it.
        if (L->count == load_block_room) {
            *list = nullptr;
            return read_SPPAR_block(fp, type, sp, swap, why);
        }
        b = &L->block[L->count++];
        b->type = type;
        b->list = nullptr;
        b->record = *sp;
        b->ok = read_SPPAR_list(fp, type, &b->record, &b->list, swap, why);
        b->why = *why;
    } else {
        *why = b->why;
    }
    if (b->ok) *sp = b->record;
    *list = b->list;
    return b->ok;
}

// The collection date and time and the UTC offset from the whole DAT and TIM of
// the list of the block the stamp was taken from. 0, or 11.
static int take_collection_time(file_state* fs, const param_item* list, const char* file_name,
                                std::FILE* listing) {
    const char* dat = list != nullptr ? stamp_text(list, "DAT") : "";
    const char* tim = list != nullptr ? stamp_text(list, "TIM") : "";
    int32_t zone_s = 0;
    char zone[tim_zone_room];
    fs->tim_fraction = read_stamp_fraction(tim);
    if (!read_stamp_date(dat, &fs->collection_date) ||
        !read_stamp_time(tim, &fs->collection_time, &zone_s, zone)) {
        say(listing, fmt_no_date, file_name, dat, tim);
        reason_set(fs, fmt_reason_no_date, file_name, dat, tim);
        return 11;
    }
    // A -u on the command line wins; without one the file's zone is undone.
    const site_info& site = fs->site;
    fs->utc_offset_s = site.utc_given ? site.utc_seconds : -zone_s;
    fs->tim_zone[0] = '\0';
    if (!site.utc_given && zone_s != 0) std::memcpy(fs->tim_zone, zone, std::strlen(zone) + 1);
    return 0;
}

// ---- Choosing the spectrum ---------------------------------------------------------

// The kind that spec_name names. 0, 9 or 10.
static int choose_named(file_state* fs, load_blocks* L, const char* spec_name, int swap,
                        std::FILE* listing, const param_item** list, opus_failure* why) {
    const spectrum_kind* k = find_kind(spec_name);
    if (k == nullptr) {
        say(listing, fmt_kind_invalid, spec_name);
        say_text(listing, msg_kind_list);
        reason_set(fs, fmt_reason_kind_invalid, spec_name);
        return 10;
    }
    fs->datablocktype = k->data_block;
    fs->paramblocktype = k->param_block;
    std::memcpy(fs->specblock, k->name, 4);
    if (!load_spec_block(L, fs->opus, fs->paramblocktype, &fs->SPPB, swap, list, why)) {
        say(listing, fmt_kind_not_ok, spec_name);
        return fail_read(fs, listing, 9, *why);
    }
    say(listing, fmt_kind_ok, spec_name);
    return 0;
}

// The first of single channel, emission and transmittance that the file has;
// when `interferograms` is set (-J), the second channel's single channel right
// after the first channel's, and the interferograms after the three. Its name
// goes into specblock. 0 or 8, with a hint for a file that holds what another
// kind would load.
static int choose_automatic(file_state* fs, load_blocks* L, const char* file_name, int swap,
                            bool interferograms, std::FILE* listing, const param_item** list,
                            opus_failure* why) {
    struct attempt {
        const char* name;
        const char* found;
        const char* missing; // null for the last of the three spectra
    };
    static const attempt spectra[] = {
        {"SNGC", msg_sngc_ok, msg_sngc_not_ok},
        {"EMIS", msg_emis_ok, msg_emis_not_ok},
        {"TRAN", msg_tran_ok, nullptr},
    };
    static const attempt any[] = {
        {"SNGC", nullptr, nullptr}, {"SNG2", nullptr, nullptr}, {"EMIS", nullptr, nullptr},
        {"TRAN", nullptr, nullptr}, {"IFGM", nullptr, nullptr}, {"IFG2", nullptr, nullptr},
    };
    const attempt* attempts = interferograms ? any : spectra;
    const size_t tried = interferograms ? std::size(any) : std::size(spectra);
    for (size_t i = 0; i < tried; ++i) {
        const attempt& a = attempts[i];
        const spectrum_kind* k = find_kind(a.name);
        fs->datablocktype = k->data_block;
        fs->paramblocktype = k->param_block;
        if (load_spec_block(L, fs->opus, fs->paramblocktype, &fs->SPPB, swap, list, why)) {
            if (a.found != nullptr)
                say_text(listing, a.found);
            else
                say(listing, fmt_kind_ok, k->name);
            std::memcpy(fs->specblock, k->name, 4);
            return 0;
        }
        if (a.missing != nullptr) say_text(listing, a.missing);
    }
    // The reason names the last spectrum's block; keep it for the report.
    int32_t length, offset;
    const bool has_ifg =
        opus_searchdir(fs->opus, find_kind("IFGM")->param_block, &length, &offset, swap) ||
        opus_searchdir(fs->opus, find_kind("IFG2")->param_block, &length, &offset, swap);
    const bool has_sng2 =
        opus_searchdir(fs->opus, find_kind("SNG2")->param_block, &length, &offset, swap);
    report_to(listing, msg_no_spectrum, why->reason, file_name);
    if (has_sng2) say(listing, fmt_holds_second_channel, file_name);
    if (has_ifg) say(listing, fmt_holds_interferograms, file_name);
    reason_set(fs, "%s", msg_no_spectrum);
    return 8;
}

// ---- The file state ----------------------------------------------------------------

void file_state_init(file_state* fs, const site_info& site, const site_air& air) {
    std::memset(fs, 0, sizeof *fs);
    std::memcpy(fs->specblock, "NONE", 5);
    fs->aperture = -1.0f;
    fs->field_of_view = -1.0;
    fs->site = site;
    fs->air = air;
}

int file_state_open(file_state* fs, const char* file_name, std::FILE* listing) {
    file_state_close(fs);
    if (!opus_open_listing(&fs->opus, file_name, listing)) {
        fs->opus = nullptr;
        return 0;
    }
    fs->opus->notes = fs->notes;
    return 1;
}

void file_state_close(file_state* fs) {
    opus_close(fs->opus);
    fs->opus = nullptr;
}

void file_state_done(file_state* fs) {
    file_state_close(fs);
    reason_clear(fs);
}

int initialize(file_state* fs, const char* file_name, const char* spec_name, int swap) {
    return file_state_load(fs, file_name, spec_name, swap, false, job_err());
}

int file_state_load(file_state* fs, const char* file_name, const char* spec_name, int swap,
                    bool any_kind, std::FILE* listing) {
    file_state_close(fs);
    reason_clear(fs);
    std::memcpy(fs->specblock, "NONE", 5);
    fs->aperture = -1.0f;
    fs->field_of_view = -1.0;
    fs->fov_known = false;
    fs->collection_date = cal_date{};
    fs->collection_time = clock_time{};
    fs->utc_offset_s = 0;
    fs->tim_fraction = 0.0;
    fs->tim_zone[0] = '\0';

    say(listing, fmt_file, file_name);
    if (listing != nullptr)
        std::fflush(listing); // a run that hangs on opening (a FIFO) has named it
    if (!file_state_open(fs, file_name, listing)) {
        const int reason = errno;
        reason_set(fs, fmt_reason_cannot_open, file_name, std::strerror(reason));
        errno = reason;
        return 1;
    }
    opus_file* const fp = fs->opus;

    // No acquisition block is what a wrong -s looks like: the reason, then a
    // hint when the file is an OPUS file of the other byte order.
    opus_failure why{};
    if (!read_AQPAR_block(fp, &fs->AQPB, swap, &why)) {
        const int rc = fail_read(fs, listing, 3, why);
        opus_say_other_order(fp, file_name, swap, listing);
        return rc;
    }
    const aq_params& AQPB = fs->AQPB;
    say_text(listing, msg_aq_ok);
    say(listing, fmt_aq_nss, AQPB.NSS, AQPB.GSW, AQPB.GSG);
    say(listing, fmt_aq_res, AQPB.RES, AQPB.LFW, AQPB.HFW);

    if (!read_FTPAR_block(fp, &fs->FTPB, swap, &why)) return fail_read(fs, listing, 4, why);
    const ft_params& FTPB = fs->FTPB;
    say_text(listing, msg_ft_ok);
    say(listing, fmt_ft_lfq, FTPB.LFQ, FTPB.HFQ, FTPB.APF);
    say(listing, fmt_ft_phr, FTPB.PHR, FTPB.ZFF, FTPB.PHZ);

    if (!read_OPPAR_block(fp, &fs->OPPB, swap, &why)) return fail_read(fs, listing, 5, why);
    const optic_params& OPPB = fs->OPPB;
    say_text(listing, msg_op_ok);
    say(listing, fmt_op_apt, OPPB.APT, OPPB.PGN, OPPB.OPF);
    say(listing, fmt_op_bms, OPPB.BMS, OPPB.DTC, OPPB.SRC);
    say(listing, fmt_op_vel, OPPB.VEL, OPPB.LPF, OPPB.HPF);

    // Without a number in APT the aperture keeps its starting value -1.
    const bool aperture_read =
        scan_aperture(OPPB.APT, &fs->aperture) && std::isfinite(fs->aperture);
    fs->field_of_view = 0.0;

    if (!read_INPAR_block(fp, &fs->INPB, swap, &why)) return fail_read(fs, listing, 6, why);
    const instr_params& INPB = fs->INPB;
    say_text(listing, msg_in_ok);
    say(listing, fmt_in_dur, INPB.DUR, INPB.ASG, INPB.LWN);
    say(listing, fmt_in_gfw, INPB.GFW, INPB.GBW, INPB.INS);
    say(listing, fmt_in_lfl, INPB.LFL, INPB.HFL, INPB.SSP);
    say(listing, fmt_in_lff, INPB.LFF, INPB.HFF, INPB.DFR);

    fs->field_of_view = field_of_view_of(fs->aperture, INPB.FOC);
    fs->fov_known = aperture_read && INPB.FOC != 0.0;
    say(listing, fmt_in_fov, fs->field_of_view, INPB.FOC, INPB.ABP);

    load_blocks blocks;
    const param_item* list = nullptr;
    if (load_spec_block(&blocks, fp, 2071, &fs->IFPB, swap, &list, &why)) {
        const spec_params& IFPB = fs->IFPB;
        say_text(listing, msg_if_ok);
        say(listing, fmt_date_time, IFPB.DAT, IFPB.TIM);
        say(listing, fmt_if_mny, IFPB.MNY, IFPB.MXY, IFPB.CSF);
        say(listing, fmt_if_npt, IFPB.NPT, IFPB.DXU);
    } else {
        say_text(listing, msg_if_not_ok);
    }

    const param_item* spectrum_list = nullptr;
    const int chosen =
        std::strncmp(spec_name, "NONE", 4) == 0
            ? choose_automatic(fs, &blocks, file_name, swap, any_kind, listing, &spectrum_list,
                               &why)
            : choose_named(fs, &blocks, spec_name, swap, listing, &spectrum_list, &why);
    if (chosen != 0) return chosen;

    const spec_params& SPPB = fs->SPPB;
    say(listing, fmt_date_time, SPPB.DAT, SPPB.TIM);
    say(listing, fmt_sp_fxv, SPPB.FXV, SPPB.LXV, SPPB.NPT);
    say(listing, fmt_sp_mny, SPPB.MNY, SPPB.MXY, SPPB.CSF);
    say(listing, fmt_sp_nf1, SPPB.NF1, SPPB.NF2, SPPB.SN1);

    // The date and time come from the phase parameters when the file has them,
    // else from the chosen spectrum's own; a missing phase block is no failure.
    const param_item* stamp_list = spectrum_list;
    if (load_spec_block(&blocks, fp, 3095, &fs->PHPB, swap, &list, &why)) {
        say_text(listing, msg_ph_ok);
        say(listing, fmt_date_time, fs->PHPB.DAT, fs->PHPB.TIM);
        stamp_list = list;
    } else {
        say_text(listing, msg_ph_not_ok);
        say(listing, fmt_ph_using, fs->specblock);
        say(listing, fmt_date_time, SPPB.DAT, SPPB.TIM);
    }
    const int stamped = take_collection_time(fs, stamp_list, file_name, listing);
    if (stamped != 0) return stamped;

    const site_info& site = fs->site;
    adjust_date_time(&fs->collection_date, &fs->collection_time, site.time_offset);
    fs->utc_coll_date = fs->collection_date;
    fs->utc_coll_time = fs->collection_time;
    adjust_date_time(&fs->utc_coll_date, &fs->utc_coll_time, fs->utc_offset_s);

    az_and_zen(&fs->utc_coll_date, &fs->utc_coll_time, &fs->res, site.lat, site.lon);
    rad_of_earth(&fs->res, site.lat, site.lon);

    if (fs->tim_zone[0] != '\0') say(listing, fmt_tim_zone, fs->tim_zone);
    say(listing, fmt_utc, fs->utc_coll_date.month, fs->utc_coll_date.day, fs->utc_coll_date.year,
        fs->utc_coll_time.hour, fs->utc_coll_time.minute, fs->utc_coll_time.second);
    say(listing, fmt_site, site.lat, site.lon, site.alt);
    say(listing, fmt_sun, fs->res.azimuth, fs->res.zenith, fs->res.earth_radius);
    return 0;
}
