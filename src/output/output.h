// output.h: the jobs that write from the run's file state, which each takes as an
// argument (state.h owns it): the -P and -D report lines, the -J JSON lines, the
// bnr spectrum files, the spectrum opener and the -R/-F export with its summary
// file, and the -M micro-window cutter. bnr files are written in the machine's
// byte order. The bnr file, the summary and the window files appear whole or not
// at all.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "astro/astro.h"
#include "state/state.h"

struct opus_file;

// ---- Report lines (report.cpp) -------------------------------------------------------
// -P: the stamps of the file the run opened into fs.opus.
int showtime(const file_state& fs, const char* file_name, int swap);
// -D: the database line of the loaded state.
int showdb(const file_state& fs, const char* file_name);

// ---- One JSON line per file: -J (json.cpp) ------------------------------------------
// The -J job on one file: its line on standard output and, when it failed, one
// line on standard error, written whole or not at all whatever signal comes. The
// run has loaded the file into fs without a listing, its kind chosen per file;
// `loaded` is the load's result. Walks the reader the load opened; `stats` adds
// the interferogram statistics (--stats). The file's result: 0, or its first
// failure (json.cpp lists them).
int json_line(const file_state& fs, int loaded, const char* file_name, int swap, int stats);
// The values of a line: `n` bytes of Latin-1 text as a JSON string, an integer,
// and the shortest text that reads back to the same double (null when not finite).
void json_text(std::FILE* out, const char* text, size_t n);
void json_int(std::FILE* out, int64_t v);
void json_real(std::FILE* out, double v);

// ---- Interferogram statistics: -J --stats (ifg_stats.cpp) ---------------------------------
// Pure functions over the points of one scan, y[0 .. n-1] as stored, and the -J
// member that gives them for every interferogram block of a file.

// The scan smoothed by 400 passes of 1/4, 1/2, 1/4 (each end the mean of its two
// outermost values): its mean, its values of smallest and of largest magnitude
// (the first of equal ones), and variation = (|largest| + 1e-5) / (|smallest| +
// 1e-6) - 1. n >= 1; any length costs time linear in n.
struct ifg_smooth_stats {
    double mean;
    double smallest;
    double largest;
    double variation;
};
void ifg_smooth_stats_of(const double* y, int32_t n, ifg_smooth_stats* st);

inline constexpr int32_t ifg_margin = 527;   // points left out at each end
inline constexpr double ifg_cutoff = 2500.0; // cm-1
// The cut-off as a fraction of the sampling: 2500 / (LWN SSM / s), s = 2 when SSM
// is 2, else SSP; NaN when LWN is not a positive number or SSM or s is below 1.
double ifg_cutoff_fraction(double lwn, int32_t ssm, int32_t ssp);

// What ifg_centre_of found: an AC scan (centre, value, mean), a DC scan (centre,
// value, dc_level, dip, fractional_variation), or why it found nothing: fewer than
// 2 ifg_margin + 1 points (or, for a DC scan, than 10 h + 1), or no cut-off
// fraction (none given, or one that leaves the kernel no half-width). What a kind
// does not give is NaN. The centre is 0-based; a value that divides by 0 (the
// dip of a DC level 0) is what the division gives: infinite, or NaN for 0 / 0.
inline constexpr int ifg_ac = 1;
inline constexpr int ifg_dc = 2;
inline constexpr int ifg_too_short = 3;
inline constexpr int ifg_no_sampling = 4;
inline constexpr int32_t ifg_kernel_room = 601; // h + 1 for the largest h, 9 / 0.015
struct ifg_centre_stats {
    int kind;
    int32_t centre;
    double value; // AC: y at the centre; DC: y - S there, before the centre is moved
    double mean;  // AC: the mean of the points inside the margins
    double dc_level;
    double dip;
    double fractional_variation;
};
// The centre, its value and the DC level of the n points at y, with the cut-off
// fraction f (ifg_cutoff_fraction; only a DC scan needs it); `smooth` has room for
// n values and receives the smoothed scan of a DC scan, blended into the fitted
// line around the centre. Returns st->kind.
int ifg_centre_of(const double* y, int32_t n, double f, double* smooth, ifg_centre_stats* st);

// The member ,"stats":[...] of a -J line: one object per interferogram block of
// `fp` (2055 with its parameters 2071, then 34823 with 34839), each with the
// block's NPT, AQM, CSF and gain (SGN, SG2) and per scan the statistics above, or
// a reason; `fp` null gives an empty list. 0, or opus_unreadable_block when a
// block cannot be read whole, its reason then in `error` (`room` bytes).
int ifg_stats_json(std::FILE* out, opus_file* fp, int swap, char* error, size_t room);

// ---- Output files written whole or not at all (outfile.cpp) ------------------------------
// Room for a name as given or as a symbolic link leads to it (PATH_MAX on Linux).
inline constexpr int out_path_room = 4096;

// A file being written under the temporary name `temp` beside `path`, the name
// it takes when whole (what a symbolic link at the name given ends at); `temp`
// is empty when the file is written in place.
struct out_file {
    std::FILE* fp;
    char path[out_path_room];
    char temp[out_path_room + 16];
};

// Ignores SIGXFSZ, so that a write past the file-size limit fails as on a full
// disk; and on SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1,
// SIGUSR2, SIGXCPU, SIGVTALRM and SIGPROF, unless the run began with the signal
// ignored, removes the temporary files being written and ends the run by that
// signal with its default action. main calls it once, before any file is written.
void outfile_setup_signals();
// Holds those signals for the calling thread while it lives, so that one that
// comes meanwhile ends the run after the output being written, never inside it.
// A hold inside another of the same thread changes nothing.
struct outfile_signal_hold {
    sigset_t old;
    outfile_signal_hold();
    ~outfile_signal_hold();
    outfile_signal_hold(const outfile_signal_hold&) = delete;
    outfile_signal_hold& operator=(const outfile_signal_hold&) = delete;
};
// Opens `path` for binary writing: a new temporary file in the directory of the
// file the name stands for (a symbolic link followed), with the permissions fopen
// would give a new file or those of the file it replaces. Written in place
// instead: a device or pipe, a file with other hard links, an existing file in a
// directory where no new file may be made. 0 with f->fp open; 1 (errno says why)
// when it cannot be created, when `path` is a directory, or when it is a file
// this user may not write. Every open is ended by outfile_commit or
// outfile_discard.
int outfile_open(out_file* f, const char* path);
#ifdef QUORIX_FUZZ_BUILD
// The fuzz build's seam: while true, outfile_open looks the name up as always
// (a directory is refused) and then writes to a stream that keeps nothing, so
// that a fuzz input costs no file made, renamed or removed, and a name taken from
// the input writes nowhere. The fuzz harness sets it; the tool never does.
extern bool outfile_to_sink;
#endif
// Closes the stream and, when every write and the close succeeded, renames the
// file over its path: 0. A rename refused with EPERM or EACCES (a sticky
// directory, another user's file) copies the file into the one at the path
// instead, as written in place. Otherwise EOF, the temporary file removed and
// the file at the path as it was (a file written in place holds what was written).
int outfile_commit(out_file* f);
// Closes the stream and removes the temporary file; the file at the path stays as
// it was.
void outfile_discard(out_file* f);

// ---- bnr files (bnr.cpp) -----------------------------------------------------------------
inline constexpr int bnr_header_size = 80;

// A bnr file appears whole or not at all: bnr_write_init opens it as outfile_open
// does, the writers write to f->fp, and bnr_write_done (0, or EOF when anything
// was lost) or bnr_write_abandon ends it.
int bnr_write_init(out_file* f, const char* path);
// Header texts in an 80-byte zeroed heap buffer the caller frees with std::free;
// null when no memory could be had.
char* bnr_makeheader(cal_date date, clock_time time, double zenith, double azimuth, double duration,
                     double resolution, const char* apodization, double field_of_view);
char* bnr_makeheader_ac(cal_date date, clock_time time, double t, double n, double k, double zenith,
                        double azimuth, int f, const char* p);
int bnr_write_header(std::FILE* fp, const char* header, int32_t count, double first, double last,
                     double spacing);
int bnr_write_data(std::FILE* fp, const float* values, int32_t count);
int bnr_write_header_F(std::FILE* fp, const char* header, int32_t count, double first, double last,
                       double spacing);
int bnr_write_data_F(std::FILE* fp, const float* values, int32_t count);
// The marker that encloses the FORTRAN values record of `count` values: 4·count
// as an int32. bnr_write_data_F is this marker, the values and the marker again.
int bnr_write_marker_F(std::FILE* fp, int32_t count);
int bnr_write_done(out_file* f);
void bnr_write_abandon(out_file* f);
// Readers of the FORTRAN form; `header` has room for 81 bytes and always ends with
// a zero. 0 for a whole record with matching markers, 1 when the file ends early
// or a marker differs from its record's length (what was not read is 0).
int bnr_read_header_F(std::FILE* fp, char* header, double* first, double* last, double* spacing,
                      int32_t* count, int swap);
int bnr_read_data_F(std::FILE* fp, int32_t count, float* values, int swap);

// ---- Export (export.cpp) -----------------------------------------------------------------
// Whether a spectrum's first and last wavenumber and its scale factor are finite:
// a grid from non-finite ends, or values scaled by a non-finite factor, mean
// nothing, so the export and the cutter refuse such a spectrum as unreadable.
bool spectrum_is_finite(double first, double last, double scale);
// The positive distance of the grid points from the first and last wavenumber
// and the number of points: (last - first) / (npt - 1), the divisor formed in 32
// bits and taken as a double; inf or NaN for a single point, as the division gives.
double bnr_grid_spacing(double first, double last, int32_t npt);
// The grid of the loaded spectrum: its first and last wavenumber (in ascending
// order once the reading has begun), points and spacing.
struct spectrum_grid {
    double first, last, spacing;
    int32_t npt;
};
inline constexpr int spectrum_no_block = 1;
inline constexpr int spectrum_cannot_read = 3;
// The spectrum opener of the export and the cutter: prints the grid and the data
// block it reads on standard error, finds the block of fs.datablocktype (its found
// line on `log`) and begins its reading into *block. 0, spectrum_no_block or
// spectrum_cannot_read, each with its line.
int spectrum_open(const file_state& fs, const char* name, int swap, std::FILE* log,
                  spectrum_grid* grid, opus_spectrum_stream* block);
// The -R/-F export of the loaded state; form 'F': FORTRAN records; anything else:
// stream form.
int write_bnr(const file_state& fs, const char* name, int swap, char form);

// ---- Micro-window cutter (cutter.cpp) -----------------------------------------------------
inline constexpr int file_name_size = 255;
// `file_name` has room for file_name_size bytes; it receives the OPUS file name
// that cutmws.inp names. `spec_name` (4 characters and a zero) is the spectrum to
// cut, or "NONE" to let initialize choose it afresh for this run. Loads the file
// into *fs (the run closes its reader).
int opusmws(file_state* fs, char* file_name, const char* spec_name, int swap);
