// slice_info.cpp: the acquisition system's record of one scan of a slice set,
// b<first>.<k>.info beside the slices: text lines "Key: value", the key up to
// the first ':', the value after it with blanks around it left out. The keys
// taken:
//   Latitude, Longitude (east), Altitude (m)        the site
//   Zeno_Press_avg (hPa), Zeno_Temp_avg (C), Zeno_RH_avg (%)   the weather station
//   ST_t_int_avg, ST_t_int_std                       the tracker's solar intensity
//   ST_tpg_ele_avg                                   the tracker's elevation
//   IFSDT_avg                                        the instrument clock's drift, s
//   ScanType, ScanStatus                             texts
// Other keys are passed over. A line that does not read (longer than
// slice_info_line_room, without a ':', or a key above whose value is no
// number) is left out with a note. The file is read once in pieces, so a file
// of one endless line costs its length and no more room than one line.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "output/output.h"

const char* const slice_info_numbers[slice_info_number_count] = {
    "Latitude",    "Longitude",    "Altitude",     "Zeno_Press_avg", "Zeno_Temp_avg",
    "Zeno_RH_avg", "ST_t_int_avg", "ST_t_int_std", "ST_tpg_ele_avg", "IFSDT_avg",
};
const char* const slice_info_texts[slice_info_text_count] = {"ScanType", "ScanStatus"};

int slice_info_number_index(const char* key) {
    for (int i = 0; i < slice_info_number_count; ++i)
        if (std::strcmp(key, slice_info_numbers[i]) == 0) return i;
    return -1;
}

static int slice_info_text_index(const char* key) {
    for (int i = 0; i < slice_info_text_count; ++i)
        if (std::strcmp(key, slice_info_texts[i]) == 0) return i;
    return -1;
}

static void slice_info_note(slice_info* info, int64_t line, int kind) {
    if (info->notes < slice_info_note_room) {
        info->note_lines[info->notes] = line;
        info->note_kinds[info->notes] = kind;
    }
    ++info->notes;
}

static bool slice_info_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// One whole line of `n` bytes (zero-terminated, no line end).
static void slice_info_line(slice_info* info, char* text, size_t n, int64_t number) {
    while (n > 0 && slice_info_blank(text[n - 1]))
        text[--n] = '\0';
    size_t i = 0;
    while (i < n && slice_info_blank(text[i]))
        ++i;
    if (i == n) return; // a blank line says nothing
    char* colon = static_cast<char*>(std::memchr(text + i, ':', n - i));
    if (colon == nullptr) {
        slice_info_note(info, number, slice_info_no_colon);
        return;
    }
    char* key_end = colon;
    while (key_end > text + i && slice_info_blank(key_end[-1]))
        --key_end;
    *key_end = '\0';
    const char* key = text + i;
    char* value = colon + 1;
    while (slice_info_blank(*value))
        ++value;
    const int k = slice_info_number_index(key);
    if (k >= 0) {
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(value, &end);
        if (end == value || *end != '\0' || !std::isfinite(v)) {
            slice_info_note(info, number, slice_info_bad_value);
            return;
        }
        info->numbers[k] = v;
        info->has_number[k] = true;
        return;
    }
    const int t = slice_info_text_index(key);
    if (t < 0) return;
    const size_t length = std::strlen(value);
    if (length >= sizeof info->texts[t]) {
        slice_info_note(info, number, slice_info_bad_value);
        return;
    }
    std::memcpy(info->texts[t], value, length + 1);
    info->has_text[t] = true;
}

static void slice_info_close(std::FILE* f) {
    std::fclose(f);
}

void slice_info_read(const char* path, slice_info* info) {
    *info = slice_info{};
    std::unique_ptr<std::FILE, void (*)(std::FILE*)> fp(std::fopen(path, "rb"), slice_info_close);
    if (fp == nullptr) return;
    info->found = true;
    char piece[16384];
    char line[slice_info_line_room + 1];
    size_t used = 0;
    int skipped = 0; // the note of a line being passed over to its end, or 0
    int64_t number = 1;
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, fp.get())) > 0) {
        for (size_t i = 0; i < got; ++i) {
            const char c = piece[i];
            if (c == '\n') {
                if (skipped != 0) {
                    slice_info_note(info, number, skipped);
                } else {
                    line[used] = '\0';
                    slice_info_line(info, line, used, number);
                }
                used = 0;
                skipped = 0;
                ++number;
            } else if (skipped != 0) {
                continue;
            } else if (c == '\0') { // no text line holds a NUL
                skipped = slice_info_no_colon;
            } else if (used == slice_info_line_room) {
                skipped = slice_info_too_long;
            } else {
                line[used++] = c;
            }
        }
    }
    if (skipped != 0) {
        slice_info_note(info, number, skipped);
    } else if (used > 0) {
        line[used] = '\0';
        slice_info_line(info, line, used, number);
    }
}
