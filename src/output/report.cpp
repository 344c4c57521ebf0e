// report.cpp: the one-line reports on standard output: showtime (-P), the date
// and time stamps of every spectrum kind a file holds, and showdb (-D), the
// database line built from the file state that initialize loaded. Both take the
// run's file state: showtime its reader, showdb what the load filled.
//
// The database line, left to right (two blanks between most fields):
//   file name, total time offset (s), spectrum name, UTC mm/dd/yyyy  hh:mm:ss,
//   SPPB.SN1, site latitude, west longitude, altitude,
//   sun azimuth, zenith, Earth radius (km), INPB.DUR, AQPB.RES, FTPB.APF,
//   field of view (mrad), SPPB.FXV, SPPB.LXV, filter number, SPPB.MXY, SPPB.MNY.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "astro/astro.h"
#include "base/int_math.h"
#include "output/formats.h"
#include "output/output.h"
#include "state/state.h"

// A code field holds up to 4 characters and no terminator when all 4 are used;
// `out` (5 bytes) receives them as a text.
static void code_text(char* out, const char* code) {
    std::memcpy(out, code, 4);
    out[4] = '\0';
}

static bool is_blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The filter number in an optic filter text such as "Filter 3", read as the scan
// "%6s %i" reads it: after any white space, a first word of at most six
// non-blank characters is dropped (so "Filter3" gives 3), then after any white
// space an integer in the base its prefix names (0x hexadecimal, a leading 0
// octal, else decimal). 1 and *value when an integer was read, else 0 and *value
// untouched. strtol does the number so that a value out of range is clamped, not
// undefined; the int keeps the low 32 bits of it, as the scan stores it.
static int db_scan_filter(const char* text, int32_t* value) {
    const char* p = text;
    while (is_blank(*p))
        ++p;
    if (*p == '\0') return 0;
    for (int n = 0; n < 6 && *p != '\0' && !is_blank(*p); ++n)
        ++p;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 0);
    if (end == p) return 0;
    *value = static_cast<int32_t>(v);
    return 1;
}

// Whether the directory's own entry and count can be read in the byte order of
// the run, the order every block is then looked up in, as in every other mode.
static bool time_has_directory(opus_file* fp, int swap) {
    int32_t type, length, offset, count;
    return get_dirblk(fp, &type, &length, &offset, swap) && get_dircount(fp, &count, swap);
}

int showtime(const file_state& fs, const char* file_name, int swap) {
    opus_file* const fp = fs.opus;
    // A file without a directory still gets its (empty) line, so the lines stay
    // one per file; the message and the result say why it is empty.
    int result = 0;
    if (!time_has_directory(fp, swap)) {
        std::fprintf(job_err(), msg_time_no_directory, file_name);
        opus_say_other_order(fp, file_name, swap, job_err());
        result = opus_no_directory;
    }
    // Parameter block types of IFGM, SNGC, EMIS, PHAS, SNG2, IFG2 and TRAN, read
    // and printed in this order. A block without DAT or TIM shows them empty; a
    // block that cannot be read leaves its kind out.
    // A successful read sets every field of the record, so one serves them all.
    spec_params r{};
    const auto has = [&](int32_t type) {
        return read_SPPAR_block(fp, type, &r, swap, nullptr) != 0;
    };
    if (has(2071)) std::fprintf(job_out(), fmt_time_ifgm, r.DAT, r.TIM);
    if (has(1047)) std::fprintf(job_out(), fmt_time_sngc, r.DAT, r.TIM);
    if (has(11295)) std::fprintf(job_out(), fmt_time_emis, r.DAT, r.TIM);
    if (has(3095)) std::fprintf(job_out(), fmt_time_phas, r.DAT, r.TIM);
    if (has(33815)) std::fprintf(job_out(), fmt_time_sng2, r.DAT, r.TIM);
    if (has(34839)) std::fprintf(job_out(), fmt_time_ifg2, r.DAT, r.TIM);
    if (has(5151)) std::fprintf(job_out(), fmt_time_tran, r.DAT, r.TIM);
    std::fputs(line_time_end, job_out());
    return result;
}

int showdb(const file_state& fs, const char* file_name) {
    const site_info& site = fs.site;
    const aq_params& AQPB = fs.AQPB;
    const instr_params& INPB = fs.INPB;
    const spec_params& SPPB = fs.SPPB;
    const cal_date& utc_coll_date = fs.utc_coll_date;
    const clock_time& utc_coll_time = fs.utc_coll_time;
    char spectrum[5];
    char apodization[5];
    code_text(spectrum, fs.specblock);
    code_text(apodization, fs.FTPB.APF);
    // The offset the UTC time was shifted by (the clock correction and the UTC
    // offset initialize applied), in 32-bit arithmetic: an absurd -t wraps instead
    // of overflowing.
    const int32_t total_offset = wrap_add32(fs.utc_offset_s, site.time_offset);
    std::fprintf(job_out(), fmt_db_when, file_name, total_offset, spectrum, utc_coll_date.month,
                 utc_coll_date.day, utc_coll_date.year, utc_coll_time.hour, utc_coll_time.minute,
                 utc_coll_time.second);
    std::fprintf(job_out(), fmt_db_site, SPPB.SN1, site.lat, site.lon, site.alt);
    // OPPB.OPF holds at most 254 characters and its zero; the copy bounds the scan
    // whatever the record holds.
    char filter[text_field + 1];
    std::memcpy(filter, fs.OPPB.OPF, text_field);
    filter[text_field] = '\0';
    // Each file's number comes from its own text alone: without an integer in it
    // the number is 0, never an earlier file's.
    int32_t fltr = 0;
    db_scan_filter(filter, &fltr);
    std::fprintf(job_out(), fmt_db_values, fs.res.azimuth, fs.res.zenith, fs.res.earth_radius,
                 INPB.DUR, AQPB.RES, apodization, fs.field_of_view, SPPB.FXV, SPPB.LXV, fltr,
                 SPPB.MXY, SPPB.MNY);
    return 0;
}
