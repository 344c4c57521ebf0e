// bnr.cpp: bnr spectrum files: the header texts, the stream form (-R), the FORTRAN
// record form (-F), and the reader of the FORTRAN form. A bnr file is written
// under a temporary name and takes its own only when it is whole (outfile.cpp).
//
// Every number is written in this machine's byte order, with no mark of that order;
// nothing is aligned: each field follows the one before it directly. Doubles are
// IEEE 754 binary64, values binary32, count and record markers int32.
//
// Stream form, 108 + 4·count bytes:
//   offset   width     content
//   0        80        header field: the text, zero bytes up to byte 80
//   80       8         first wavenumber
//   88       8         last wavenumber
//   96       8         spacing
//   104      4         count
//   108      4·count   the values, value i at first + i·spacing
//
// FORTRAN form, 132 + 4·count bytes: three sequential unformatted records, each
// enclosed by its length in bytes, before and after:
//   offset        width     content
//   0             4         80
//   4             80        header field
//   84            4         80
//   88            4         28
//   92            8         first
//   100           8         last
//   108           8         spacing
//   116           4         count
//   120           4         28
//   124           4         4·count
//   128           4·count   the values
//   128 + 4·count 4         4·count
//
// The header field holds a text of 79 characters or fewer followed by at least one
// zero byte, or the first 80 characters of a longer text and no zero byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "astro/astro.h"
#include "base/int_math.h"
#include "opus/opus.h"
#include "output/formats.h"
#include "output/output.h"

static constexpr int32_t header_record_length = bnr_header_size;
static constexpr int32_t numbers_record_length = 3 * 8 + 4;

// The header text cut to the 80-byte field, zero-filled after its end. A text
// without a zero in its first 80 bytes fills the field; nothing past byte 80 of
// the text is looked at.
static void fill_header_field(const char* text, unsigned char* field) {
    std::memset(field, 0, bnr_header_size);
    if (text == nullptr) return;
    for (int i = 0; i < bnr_header_size && text[i] != '\0'; ++i)
        field[i] = static_cast<unsigned char>(text[i]);
}

static bool put(std::FILE* fp, const void* value, size_t size) {
    return std::fwrite(value, size, 1, fp) == 1;
}

static bool put_i32(std::FILE* fp, int32_t value) {
    return put(fp, &value, 4);
}

static bool put_f64(std::FILE* fp, double value) {
    return put(fp, &value, 8);
}

static bool put_values(std::FILE* fp, const float* values, int32_t count) {
    if (count == 0) return true;
    const auto n = static_cast<size_t>(count);
    return std::fwrite(values, 4, n, fp) == n;
}

// A header buffer for the builders: 80 zero bytes the caller frees with std::free.
// The text is formatted into it with its size as the limit, so a text that would
// pass 79 characters (huge values, a long apodization text) is cut after its 79th
// character and the buffer always ends with a zero.
static char* new_header_buffer() {
    return static_cast<char*>(std::calloc(bnr_header_size, 1));
}

int bnr_write_init(out_file* f, const char* path) {
    return outfile_open(f, path);
}

char* bnr_makeheader(cal_date date, clock_time time, double zenith, double azimuth, double duration,
                     double resolution, const char* apodization, double field_of_view) {
    char* header = new_header_buffer();
    if (header == nullptr) return nullptr;
    std::snprintf(header, bnr_header_size, fmt_bnr_header, date.month, date.day, date.year,
                  time.hour, time.minute, time.second, zenith, azimuth, duration, resolution,
                  apodization != nullptr ? apodization : "", field_of_view);
    return header;
}

char* bnr_makeheader_ac(cal_date date, clock_time time, double t, double n, double k, double zenith,
                        double azimuth, int f, const char* p) {
    char* header = new_header_buffer();
    if (header == nullptr) return nullptr;
    std::snprintf(header, bnr_header_size, fmt_bnr_header_ac, date.year, date.month, date.day,
                  time.hour, time.minute, time.second, t, n, k / 1000.0, zenith, azimuth, f,
                  p != nullptr ? p : "");
    return header;
}

int bnr_write_header(std::FILE* fp, const char* header, int32_t count, double first, double last,
                     double spacing) {
    unsigned char field[bnr_header_size];
    fill_header_field(header, field);
    const bool ok = put(fp, field, sizeof field) && put_f64(fp, first) && put_f64(fp, last) &&
                    put_f64(fp, spacing) && put_i32(fp, count);
    return ok ? 0 : 1;
}

// A negative count names no values to write: it is refused before anything is written.
int bnr_write_data(std::FILE* fp, const float* values, int32_t count) {
    if (count < 0) return 1;
    return put_values(fp, values, count) ? 0 : 1;
}

int bnr_write_header_F(std::FILE* fp, const char* header, int32_t count, double first, double last,
                       double spacing) {
    unsigned char field[bnr_header_size];
    fill_header_field(header, field);
    const bool ok = put_i32(fp, header_record_length) && put(fp, field, sizeof field) &&
                    put_i32(fp, header_record_length) && put_i32(fp, numbers_record_length) &&
                    put_f64(fp, first) && put_f64(fp, last) && put_f64(fp, spacing) &&
                    put_i32(fp, count) && put_i32(fp, numbers_record_length);
    return ok ? 0 : 1;
}

// The record length 4·count is an int32 and wraps for counts past 2^29 - 1, as the
// marker of such a record cannot hold its length anyway.
int bnr_write_marker_F(std::FILE* fp, int32_t count) {
    return put_i32(fp, wrap_mul32(4, count)) ? 0 : 1;
}

int bnr_write_data_F(std::FILE* fp, const float* values, int32_t count) {
    if (count < 0) return 1;
    const bool ok = bnr_write_marker_F(fp, count) == 0 && put_values(fp, values, count) &&
                    bnr_write_marker_F(fp, count) == 0;
    return ok ? 0 : 1;
}

// With buffered output a full disk often shows only when the buffer is flushed at
// the close, so the close's result is what tells whether the file was written; a
// stream that already holds a write error fails too. Only then does the file take
// its name.
int bnr_write_done(out_file* f) {
    return outfile_commit(f);
}

void bnr_write_abandon(out_file* f) {
    outfile_discard(f);
}

// ---- Reading the FORTRAN form ----------------------------------------------------------
// The readers read every field as laid out above, whatever they find, but do not
// pretend a damaged file is good: they return 1 when the file ends before a field
// (the fields not read are then 0, the header text empty past what was read) or
// when a record marker differs from its record's length, and 0 for a whole file
// with matching markers. The markers are compared in the file's byte order, so a
// file from a machine of the other order, read with swap 1, passes the check.

static bool get(std::FILE* fp, void* value, size_t size) {
    return std::fread(value, size, 1, fp) == 1;
}

// Reads a marker and says whether it is there and holds `length`.
static bool get_marker(std::FILE* fp, int32_t length, int swap) {
    int32_t marker = 0;
    if (!get(fp, &marker, 4)) return false;
    if (swap) swapem(&marker, 4);
    return marker == length;
}

// A number the file ends inside of is 0, not the bytes that were there.
static bool get_number(std::FILE* fp, void* value, int size, int swap) {
    if (!get(fp, value, static_cast<size_t>(size))) {
        std::memset(value, 0, static_cast<size_t>(size));
        return false;
    }
    if (swap) swapem(value, size);
    return true;
}

int bnr_read_header_F(std::FILE* fp, char* header, double* first, double* last, double* spacing,
                      int32_t* count, int swap) {
    bool good = get_marker(fp, header_record_length, swap);
    unsigned char field[bnr_header_size] = {};
    const size_t got = std::fread(field, 1, sizeof field, fp);
    good = good && got == sizeof field;
    good = get_marker(fp, header_record_length, swap) && good;

    // The text up to the field's first zero byte, or all 80 bytes, then zeros up
    // to and including byte 81: the caller's text always ends.
    std::memset(header, 0, bnr_header_size + 1);
    for (int i = 0; i < bnr_header_size && field[i] != 0; ++i)
        header[i] = static_cast<char>(field[i]);

    good = get_marker(fp, numbers_record_length, swap) && good;
    double f = 0.0, l = 0.0, s = 0.0;
    int32_t n = 0;
    good = get_number(fp, &f, 8, swap) && good;
    good = get_number(fp, &l, 8, swap) && good;
    good = get_number(fp, &s, 8, swap) && good;
    good = get_number(fp, &n, 4, swap) && good;
    *first = f;
    *last = l;
    *spacing = s;
    *count = n;
    good = get_marker(fp, numbers_record_length, swap) && good;
    return good ? 0 : 1;
}

// Leaves the stream just before the marker that closes record 3. A negative count
// is refused before anything is read.
int bnr_read_data_F(std::FILE* fp, int32_t count, float* values, int swap) {
    if (count < 0) return 1;
    bool good = get_marker(fp, wrap_mul32(4, count), swap);
    if (count == 0) return good ? 0 : 1;
    const auto n = static_cast<size_t>(count);
    const size_t got = std::fread(values, 4, n, fp);
    for (size_t i = got; i < n; ++i)
        values[i] = 0.0f;
    if (swap)
        for (size_t i = 0; i < got; ++i)
            swapem(&values[i], 4);
    return good && got == n ? 0 : 1;
}
