// Fuzz target: arbitrary bytes as a --met logger file, read with each of a few
// column specs (one column of date and time with every quantity; a date and a
// time column with the pressure in Pa; Unix milliseconds), and the record then
// looked up at instants around and inside it, by both methods.
#include <cstdio>

#include "harness.h"
#include "state/met.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const specs[] = {
        "time=t,pressure=p,temperature=T:K,humidity=RH",
        "time=d+c,pressure=p:Pa",
        "time=e:unix-ms,pressure=p,temperature=T",
    };
    fuzz::in_scratch([&] {
        if (!fuzz::put_file("met.csv", data, size)) return;
        const char* file = "met.csv";
        std::FILE* notes = std::fopen("/dev/null", "w");
        if (notes == nullptr) return;
        for (int k = 0; k < 3; ++k) {
            met_options o{};
            o.files = &file;
            o.file_count = 1;
            o.nearest = k == 1;
            o.max_gap_s = k == 2 ? 0.0 : met_max_gap_default;
            o.utc_offset_s = k == 0 ? 36000 : 0;
            if (met_columns_read(specs[k], &o.columns) == 0) continue;
            met_record r{};
            if (met_load(o, &r, notes) == 0 && r.count > 0) {
                const int64_t first = r.rows[0].t, last = r.rows[r.count - 1].t;
                const int64_t at[] = {first - 1, first, first + (last - first) / 3, last, last + 1};
                for (int64_t t : at)
                    for (int q = 0; q < met_quantity_count; ++q)
                        met_at(r, q, t);
            }
            met_done(&r);
            met_columns_done(&o.columns);
        }
        std::fclose(notes);
    });
    return 0;
}
