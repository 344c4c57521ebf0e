// export.cpp: the -R and -F job. Writes the selected spectrum of the loaded file
// state into "<name>.bnr" (stream or FORTRAN form, bnr.cpp) in ascending
// wavenumber order, then the eleven-line summary "quorix.out" of the export.
// Both files go into the current directory; the OPUS stream stays open.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "astro/astro.h"
#include "opus/opus.h"
#include "output/formats.h"
#include "output/output.h"
#include "state/state.h"

static void free_buffer(void* p) {
    std::free(p);
}

// Room for the values. A spectrum block of many megabytes is written once by the
// read and once by the scaling; in 4 KiB pages the first touch alone costs more
// than reading the file, so on Linux a large buffer is aligned to and advised
// for huge pages (a hint: without them it is an ordinary buffer).
static float* new_values(int32_t count) {
    const size_t bytes = (count > 0 ? static_cast<size_t>(count) : 1) * 4;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t huge_page = size_t{2} << 20;
    if (bytes >= huge_page) {
        const size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
        void* p = std::aligned_alloc(huge_page, rounded);
        if (p != nullptr) {
            madvise(p, rounded, MADV_HUGEPAGE);
            return static_cast<float*>(p);
        }
    }
#endif
    return static_cast<float*>(std::calloc(bytes / 4, 4));
}

static void close_stream(std::FILE* f) {
    std::fclose(f);
}

double bnr_grid_spacing(double first, double last, int32_t npt) {
    const double divisor = static_cast<double>(wrap_add32(npt, -1));
    const double spacing = (last - first) / divisor;
    return spacing < 0 ? (first - last) / divisor : spacing;
}

// Writes the summary lines; false when a write or the close fails (a full disk
// often shows only at the close), so that no summary cut short counts as written.
static bool write_summary(const char* apodization, double first, double last, const char* header) {
    std::FILE* fp = std::fopen(summary_file_name, "w");
    if (fp == nullptr) return false;
    bool ok = std::fprintf(fp, fmt_summary_zenith, res.zenith) >= 0;
    ok = std::fprintf(fp, fmt_summary_resolution, 0.9 / AQPB.RES) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_fov, field_of_view) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_apodization, apodization) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_first, first) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_last, last) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_date_time, utc_coll_date.year, utc_coll_date.month,
                      utc_coll_date.day, utc_coll_time.hour, utc_coll_time.minute,
                      utc_coll_time.second) >= 0 &&
         ok;
    ok = std::fprintf(fp, fmt_summary_header, header) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_azimuth, res.azimuth) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_duration, INPB.DUR) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_earth_radius, res.earth_radius) >= 0 && ok;
    ok = std::ferror(fp) == 0 && ok;
    return std::fclose(fp) == 0 && ok;
}

// Results: 0 written; 1 no data block; 2 no memory; 3 the block cannot be read;
// 4 the bnr file cannot be created; 5 its header, 6 its data cannot be written
// (a failed close counts as a failed data write); 7 the summary cannot be written.
//
// A data block shorter than SPPB.NPT: a descending spectrum would need npt values
// reversed while fewer were read, and reversing only the values read would put
// them on the wrong wavenumbers, so opus_read_spectrum refuses such a block and it
// ends here as "Cannot read data" (3). An ascending block is not reordered and is
// exported as read, with every value the block holds.
int write_bnr(const char* name, int swap, char form) {
    // FTPB.APF is a 4-character code without a terminating zero.
    char apodization[5] = {};
    std::memcpy(apodization, FTPB.APF, 4);

    // 1. The header text; the heap copy is ours to free. A builder without memory
    // leaves no text to write: that is reported as the failure to allocate.
    std::unique_ptr<char, void (*)(void*)> built(
        bnr_makeheader(utc_coll_date, utc_coll_time, res.zenith, res.azimuth, INPB.DUR, AQPB.RES,
                       apodization, field_of_view),
        free_buffer);
    if (!built) {
        std::fputs(msg_export_no_memory, stderr);
        return 2;
    }
    char header[bnr_header_size];
    std::memcpy(header, built.get(), sizeof header);
    header[bnr_header_size - 1] = '\0';
    std::fprintf(stderr, fmt_export_header, header, static_cast<long>(std::strlen(header)));

    // 2. The grid from the file's first and last wavenumber and its point count.
    double first = SPPB.FXV;
    double last = SPPB.LXV;
    const int32_t npt = SPPB.NPT;
    const double spacing = bnr_grid_spacing(first, last, npt);
    std::fprintf(stderr, fmt_export_grid, first, last, npt, spacing);

    // 3 to 5. The data block.
    std::fprintf(stderr, fmt_export_reading, static_cast<unsigned>(datablocktype));
    int32_t count = 0, offset = 0;
    if (!opus_searchdir(opus, datablocktype, &count, &offset, swap)) {
        std::fprintf(stderr, msg_export_no_block, name, static_cast<unsigned>(datablocktype));
        return 1;
    }
    std::fprintf(stderr, fmt_export_found, name);

    // 6 and 7. Its values, scaled and in ascending order. A block that does not lie
    // inside the file cannot be read whole, whatever memory there is.
    if (!opus_block_fits(opus, offset, count)) {
        std::fputs(msg_export_cannot_read, stderr);
        return 3;
    }
    std::unique_ptr<float, void (*)(void*)> values(new_values(count), free_buffer);
    if (!values) {
        std::fputs(msg_export_no_memory, stderr);
        return 2;
    }
    if (opus_read_spectrum(opus, &first, &last, count, offset, npt, SPPB.CSF, values.get(), swap) !=
        0) {
        std::fputs(msg_export_cannot_read, stderr);
        return 3;
    }

    // 8 and 9. The bnr file, named after the spectrum.
    char file_name[12];
    std::snprintf(file_name, sizeof file_name, fmt_export_file_name, name);
    std::fprintf(stderr, fmt_export_opening, file_name);
    std::FILE* raw = nullptr;
    if (bnr_write_init(&raw, file_name) != 0) {
        std::fprintf(stderr, msg_export_cannot_create, file_name);
        return 4;
    }
    std::unique_ptr<std::FILE, void (*)(std::FILE*)> bnr(raw, close_stream);

    // 10. Header and values in the chosen form.
    const bool fortran = form == 'F';
    std::fputs(fortran ? line_export_fortran : line_export_c, stdout);
    const int header_rc = fortran
                              ? bnr_write_header_F(bnr.get(), header, count, first, last, spacing)
                              : bnr_write_header(bnr.get(), header, count, first, last, spacing);
    if (header_rc != 0) {
        std::fprintf(stderr, msg_export_cannot_write_header, file_name);
        return 5;
    }
    const int data_rc = fortran ? bnr_write_data_F(bnr.get(), values.get(), count)
                                : bnr_write_data(bnr.get(), values.get(), count);
    if (data_rc != 0) {
        std::fprintf(stderr, msg_export_cannot_write_data, file_name);
        return 6;
    }

    // 11. The close flushes what is still buffered: a failure there leaves the file
    // cut short, which is a failed data write, not success.
    if (bnr_write_done(bnr.release()) != 0) {
        std::fprintf(stderr, msg_export_cannot_write_data, file_name);
        return 6;
    }
    std::fprintf(stderr, fmt_export_closed, file_name);
    values.reset();

    // 12. The summary, rewritten by every export.
    if (!write_summary(apodization, first, last, header)) return 7;
    return 0;
}
