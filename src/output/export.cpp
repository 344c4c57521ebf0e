// export.cpp: the -R and -F job. Writes the selected spectrum of the loaded file
// state into "<name>.bnr" (stream or FORTRAN form, bnr.cpp) in ascending
// wavenumber order, then the eleven-line summary "quorix.out" of the export.
// Both files go into the current directory; the OPUS file stays open. The values
// come from the spectrum reader (opus_spectrum_begin, opus_spectrum_next), which
// owns their order, scaling and point count.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "astro/astro.h"
#include "base/int_math.h"
#include "opus/opus.h"
#include "output/formats.h"
#include "output/output.h"
#include "state/state.h"

static void free_buffer(void* p) {
    std::free(p);
}

// Values per piece of the streamed block: two buffers of 1 MiB, the piece read and
// the piece scaled and ordered, used again for every piece, whatever the block's
// size. Pieces of this size keep the reads and writes as few and as large as a
// plain copy's with 1 MiB blocks (smaller pieces cost more in the file system than
// they save in the cache).
static constexpr int32_t export_piece = 1 << 18;

bool spectrum_is_finite(double first, double last, double scale) {
    return std::isfinite(first) && std::isfinite(last) && std::isfinite(scale);
}

double bnr_grid_spacing(double first, double last, int32_t npt) {
    const double divisor = static_cast<double>(wrap_add32(npt, -1));
    const double spacing = (last - first) / divisor;
    return spacing < 0 ? (first - last) / divisor : spacing;
}

// Writes the summary lines; false when a write or the close fails (a full disk
// often shows only at the close), so that no summary cut short counts as written.
static bool write_summary(const file_state& fs, const char* apodization, double first, double last,
                          const char* header) {
    const cal_date& utc_coll_date = fs.utc_coll_date;
    const clock_time& utc_coll_time = fs.utc_coll_time;
    const sun_pos& res = fs.res;
    out_file summary;
    if (outfile_open(&summary, summary_file_name) != 0) return false;
    std::FILE* fp = summary.fp;
    bool ok = std::fprintf(fp, fmt_summary_zenith, res.zenith) >= 0;
    ok = std::fprintf(fp, fmt_summary_resolution, 0.9 / fs.AQPB.RES) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_fov, fs.field_of_view) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_apodization, apodization) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_first, first) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_last, last) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_date_time, utc_coll_date.year, utc_coll_date.month,
                      utc_coll_date.day, utc_coll_time.hour, utc_coll_time.minute,
                      utc_coll_time.second) >= 0 &&
         ok;
    ok = std::fprintf(fp, fmt_summary_header, header) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_azimuth, res.azimuth) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_duration, fs.INPB.DUR) >= 0 && ok;
    ok = std::fprintf(fp, fmt_summary_earth_radius, res.earth_radius) >= 0 && ok;
    if (!ok) {
        outfile_discard(&summary);
        return false;
    }
    return outfile_commit(&summary) == 0;
}

// Writes the values in pieces: the data record's leading marker in the FORTRAN
// form, each piece as it is read, then the closing marker. 0 written; 3 the block
// could not be read; 6 a write failed.
static int stream_values(std::FILE* fp, opus_spectrum_stream* s, bool fortran, float* raw,
                         float* out) {
    if (fortran && bnr_write_marker_F(fp, s->points) != 0) return 6;
    for (;;) {
        const int32_t n = opus_spectrum_next(s, raw, out, export_piece);
        if (n < 0) return 3;
        if (n == 0) break;
        if (bnr_write_data(fp, out, n) != 0) return 6;
    }
    if (fortran && bnr_write_marker_F(fp, s->points) != 0) return 6;
    return 0;
}

int spectrum_open(const file_state& fs, const char* name, int swap, std::FILE* log,
                  spectrum_grid* grid, opus_spectrum_stream* block) {
    const spec_params& SPPB = fs.SPPB;
    grid->first = SPPB.FXV;
    grid->last = SPPB.LXV;
    grid->npt = SPPB.NPT;
    grid->spacing = bnr_grid_spacing(grid->first, grid->last, grid->npt);
    std::fprintf(job_err(), fmt_spectrum_grid, grid->first, grid->last, grid->npt, grid->spacing);
    std::fprintf(job_err(), fmt_spectrum_reading, static_cast<unsigned>(fs.datablocktype));
    int32_t count = 0, offset = 0;
    if (!opus_searchdir(fs.opus, fs.datablocktype, &count, &offset, swap)) {
        std::fprintf(job_err(), msg_spectrum_no_block, name,
                     static_cast<unsigned>(fs.datablocktype));
        return spectrum_no_block;
    }
    std::fprintf(log, fmt_spectrum_found, name);
    if (!spectrum_is_finite(grid->first, grid->last, SPPB.CSF) ||
        opus_spectrum_begin(block, fs.opus, &grid->first, &grid->last, count, offset, grid->npt,
                            SPPB.CSF, swap) != 0) {
        std::fputs(msg_spectrum_cannot_read, job_err());
        return spectrum_cannot_read;
    }
    return 0;
}

// Results: 0 written; 1 no data block; 2 no memory; 3 the block cannot be read;
// 4 the bnr file cannot be created; 5 its header, 6 its data cannot be written
// (a failed close counts as a failed data write); 7 the summary cannot be written.
//
// The block is never held whole: it is read, scaled, put in ascending order and
// written piece by piece, so an export needs the same little memory for any
// block. Whether the block can be read is settled before the bnr file is opened
// as far as it can be: it must lie inside the file, its first and last wavenumber
// and scale factor must be finite, and a descending block needs 1 <= NPT <= its
// length, as the reversal covers NPT values (fewer values would put them on the
// wrong wavenumbers). A read that still fails on the way is "Cannot read data"
// (3), and as the bnr file is written under a temporary name, nothing of it is
// left behind.
//
// The points written are the grid's: NPT values when the block holds more (those
// beyond belong to no wavenumber of the grid), otherwise every value of the block.
// An ascending block shorter than NPT is written as it is.
int write_bnr(const file_state& fs, const char* name, int swap, char form) {
    // FTPB.APF is a 4-character code without a terminating zero.
    char apodization[5] = {};
    std::memcpy(apodization, fs.FTPB.APF, 4);

    // The header text; the heap copy is ours to free. A builder without memory
    // leaves no text to write: that is reported as the failure to allocate.
    std::unique_ptr<char, void (*)(void*)> built(
        bnr_makeheader(fs.utc_coll_date, fs.utc_coll_time, fs.res.zenith, fs.res.azimuth,
                       fs.INPB.DUR, fs.AQPB.RES, apodization, fs.field_of_view),
        free_buffer);
    if (!built) {
        std::fputs(msg_no_memory, job_err());
        return 2;
    }
    char header[bnr_header_size];
    std::memcpy(header, built.get(), sizeof header);
    header[bnr_header_size - 1] = '\0';
    std::fprintf(job_err(), fmt_export_header, header, static_cast<long>(std::strlen(header)));

    // The grid, the data block and its reading begun, then room for two
    // pieces.
    spectrum_grid grid;
    opus_spectrum_stream block{};
    const int opened = spectrum_open(fs, name, swap, job_err(), &grid, &block);
    if (opened != 0) return opened;
    const double first = grid.first, last = grid.last, spacing = grid.spacing;
    std::unique_ptr<float, void (*)(void*)> raw(
        static_cast<float*>(std::calloc(export_piece, sizeof(float))), free_buffer);
    std::unique_ptr<float, void (*)(void*)> out(
        static_cast<float*>(std::calloc(export_piece, sizeof(float))), free_buffer);
    if (!raw || !out) {
        std::fputs(msg_no_memory, job_err());
        return 2;
    }

    // The bnr file, named after the spectrum.
    char file_name[12];
    std::snprintf(file_name, sizeof file_name, fmt_export_file_name, name);
    std::fprintf(job_err(), fmt_export_opening, file_name);
    out_file bnr;
    if (bnr_write_init(&bnr, file_name) != 0) {
        std::fprintf(job_err(), msg_export_cannot_create, file_name);
        return 4;
    }

    // Header and values in the chosen form.
    const bool fortran = form == 'F';
    std::fputs(fortran ? line_export_fortran : line_export_c, job_out());
    const int header_rc =
        fortran ? bnr_write_header_F(bnr.fp, header, block.points, first, last, spacing)
                : bnr_write_header(bnr.fp, header, block.points, first, last, spacing);
    if (header_rc != 0) {
        bnr_write_abandon(&bnr);
        std::fprintf(job_err(), msg_export_cannot_write_header, file_name);
        return 5;
    }
    const int data_rc = stream_values(bnr.fp, &block, fortran, raw.get(), out.get());
    if (data_rc != 0) {
        bnr_write_abandon(&bnr);
        if (data_rc == 3)
            std::fputs(msg_spectrum_cannot_read, job_err());
        else
            std::fprintf(job_err(), msg_export_cannot_write_data, file_name);
        return data_rc;
    }

    // The close flushes what is still buffered: a failure there leaves the file
    // cut short, which is a failed data write, not success; only a whole file
    // takes the name.
    if (bnr_write_done(&bnr) != 0) {
        std::fprintf(job_err(), msg_export_cannot_write_data, file_name);
        return 6;
    }
    std::fprintf(job_err(), fmt_export_closed, file_name);
    raw.reset();
    out.reset();

    // The summary, rewritten by every export.
    if (!write_summary(fs, apodization, first, last, header)) {
        std::fprintf(job_err(), msg_export_cannot_write_summary, summary_file_name);
        return 7;
    }
    return 0;
}
