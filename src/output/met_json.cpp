// met_json.cpp: the logger's weather in a -J line (--met): the member "met" with
// each quantity at the scan's instant and the samples it came from, and the
// "air_from" of "scan", which says where the refraction's air came from.
#include <cmath>
#include <cstdio>

#include "output/formats.h"
#include "output/output.h"
#include "state/met.h"

// Turns one weather record and one instant into JSON text in two steps. The first method fills an
// array with one result per quantity, and the two writers only read that array, so it must be
// filled before either is called. Each result names its samples as indexes into the record's rows,
// so the writers need the same record, with its rows unmoved.
void met_values_at(const met_record& record, const utc_instant& at, met_value* values) {
    const int64_t t = met_time_of(at);
    for (int q = 0; q < met_quantity_count; ++q)
        values[q] = met_at(record, q, t);
}

// Pressure and temperature are decided separately, a logger value winning over a given option.
// With a pressure sample, no temperature sample and temperature_given set, the sources are met and
// option.
void met_json_air_from(std::FILE* out, const site_air& air, const met_value* values) {
    std::fputs(json_air_from_pressure, out);
    std::fputs(values[met_pressure].method != met_none ? json_air_met
               : air.pressure_given                    ? json_air_option
                                                       : json_air_standard,
               out);
    std::fputs(json_air_from_temperature, out);
    std::fputs(values[met_temperature].method != met_none ? json_air_met
               : air.temperature_given                    ? json_air_option
                                                          : json_air_standard,
               out);
    std::fputs(json_air_from_close, out);
}

static void met_json_value(std::FILE* out, const met_record& record, int q, int64_t t,
                           const met_value& v) {
    std::fputs(json_met_value, out);
    // Tested before the method, so a quantity without a column is told apart from one that has a
    // column but no usable sample.
    if (!record.chosen[q]) {
        std::fputs(json_met_no_column, out);
        return;
    }
    if (v.method == met_none) {
        std::fputs(json_met_no_sample, out);
        return;
    }
    json_real(out, v.value);
    // met_none has already returned, so whatever is neither linear nor nearest is written as
    // one-sided; a new method needs its own branch.
    std::fputs(v.method == met_linear    ? json_met_method_linear
               : v.method == met_nearest ? json_met_method_nearest
                                         : json_met_method_one_side,
               out);
    std::fputs(json_met_samples_open, out);
    for (int k = 0; k < v.samples; ++k) {
        const met_row& row = record.rows[v.sample[k]];
        if (k > 0) std::fputs(json_comma, out);
        std::fputs(json_met_sample_file, out);
        json_name(out, record.files[row.file]);
        std::fputs(json_met_sample_line, out);
        json_int(out, row.line);
        // The times are whole microseconds.
        std::fputs(json_met_sample_dt, out);
        // Negative for a sample before the instant: 1,500,000 microseconds earlier gives -1.5. The
        // cast comes before the division to keep the fraction.
        json_real(out, static_cast<double>(row.t - t) / 1e6);
        std::fputs(json_met_sample_close, out);
    }
    std::fputs(json_met_samples_close, out);
}

void met_json(std::FILE* out, const met_record& record, const utc_instant& at,
              const met_value* values) {
    char text[iso_ms_room];
    instant_iso_ms(at, text);
    const int64_t t = met_time_of(at);
    std::fputs(json_met_open, out);
    std::fputs(text, out);
    // The order must match the quantity indexes, since members[q] labels values[q].
    static const char* const members[met_quantity_count] = {json_met_pressure, json_met_temperature,
                                                            json_met_humidity};
    for (int q = 0; q < met_quantity_count; ++q) {
        std::fputs(members[q], out);
        met_json_value(out, record, q, t, values[q]);
    }
    std::fputs(json_met_close, out);
}
