// met.h: the station logger's weather (--met): its text files read once per run
// into one record of numbers sorted by time, and the pressure, temperature and
// humidity it gives at an instant. The loader alone prints (its notes and
// refusals, on the stream it is given); the lookups are pure. The record owns its
// rows; the file names and the --met-columns text stay the command line's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "astro/astro.h"

inline constexpr int met_pressure = 0;    // hPa
inline constexpr int met_temperature = 1; // degrees C
inline constexpr int met_humidity = 2;    // percent
inline constexpr int met_quantity_count = 3;

// How the time column reads: a date and a time in one column, in two (DATE+TIME),
// or Unix seconds or milliseconds (the units unix and unix-ms).
inline constexpr int met_time_text = 0;
inline constexpr int met_time_pair = 1;
inline constexpr int met_time_unix = 2;
inline constexpr int met_time_unix_ms = 3;

// --met-columns, read: each name a C string in `text`, a copy of the option's value
// that met_columns_done frees. A quantity not named has a null name.
struct met_columns {
    char* text;
    const char* time[2]; // the date-and-time column, or the date and the time columns
    int time_kind;
    const char* quantity[met_quantity_count];
    double scale[met_quantity_count]; // value * scale + shift is hPa, degrees C, percent
    double shift[met_quantity_count];
};

// The settings of the run's --met options.
struct met_options {
    const char** files; // --met, in order (the command line's strings; the array is heap)
    int file_count;
    met_columns columns;
    int columns_given;
    int32_t utc_offset_s; // --met-utc-offset: added to a time without a zone
    int nearest;          // --met-interpolation=nearest; 0: linear
    double max_gap_s;     // --met-max-gap
};
inline constexpr double met_max_gap_default = 7200.0;

// Reads a --met-columns value, "ROLE=NAME[:UNIT],..." with the roles time
// (NAME or DATE+TIME), pressure (required), temperature and humidity; a name
// that ends in ':' and a unit of its role is that name in that unit. 1 and
// *columns set (met_columns_done frees it), or 0 when the value does not read.
int met_columns_read(const char* roles, met_columns* columns);
void met_columns_done(met_columns* columns);
// Frees what met_options holds (the file list, the columns).
void met_options_done(met_options* options);

// One logger sample: its instant (UTC, microseconds since 1970-01-01 00:00, days
// of 86,400 s), its values (NaN: not given or not usable), the file (index in the
// --met list) and the line it came from. 40 bytes.
struct met_row {
    int64_t t;
    double value[met_quantity_count];
    uint32_t file;
    uint32_t line;
};

// The samples of every --met file, sorted by time, one row per instant. For each
// quantity, the rows whose value is NaN, ascending: a lookup steps over them in
// O(log rows).
struct met_record {
    met_row* rows;
    size_t count;
    uint32_t* unused[met_quantity_count];
    size_t unused_count[met_quantity_count];
    int chosen[met_quantity_count]; // the quantity has a column
    const char* const* files;
    int nearest;
    double max_gap_s;
};

// Reads every file of `options` into *record (met_done frees it), writing the
// notes on rows not used and on times given twice to `notes`. 0, or 2 after the
// message of a file that cannot be read, lacks a column or holds no usable value
// of a quantity it names.
int met_load(const met_options& options, met_record* record, std::FILE* notes);
void met_done(met_record* record);

// What a lookup gave: no value, or the value and the one or two rows it came from.
inline constexpr int met_none = 0;
inline constexpr int met_linear = 1;
inline constexpr int met_nearest = 2;
inline constexpr int met_one_side = 3;
struct met_value {
    int method;
    double value;
    size_t sample[2];
    int samples;
};

// An instant of UTC as the record's time: microseconds since 1970-01-01 00:00,
// rounded to the nearest.
int64_t met_time_of(const utc_instant& at);
// The value of `quantity` at time `t` (met_time_of): linear between the last
// usable sample at or before t and the first after it when both lie within the
// record's gap, else the nearer of them within it (one side); with `nearest` the
// closer of the two within the gap (a tie the earlier).
met_value met_at(const met_record& record, int quantity, int64_t t);
