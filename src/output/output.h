// output.h: the jobs that write from the run's file state, which each takes as an
// argument (state.h owns it): the -P and -D report lines, the -J JSON lines, the
// bnr spectrum files, the spectrum opener and the -R/-F export with its summary
// file, the -M micro-window cutter (a preparation that reads cutmws.inp, which
// names the file the run loads, and the cut from the loaded state), and -J --slices, which reads a day of slice
// files itself rather than a file state. bnr files are written in the machine's
// byte order. The bnr file, the summary and the window files appear whole or not
// at all.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/types.h>

#include "astro/astro.h"
#include "state/met.h"
#include "state/state.h"

struct opus_file;
struct check_settings;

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
// `check`, when not null, adds the member of check_json (--check).
int json_line(const file_state& fs, int loaded, const char* file_name, int swap, int stats,
              const check_settings* check = nullptr);
// The values of a line: `n` bytes of Latin-1 text as a JSON string, an integer,
// and the shortest text that reads back to the same double (null when not finite).
void json_text(std::FILE* out, const char* text, size_t n);
// A file name, or a text that holds one: as it is when it is valid UTF-8, else
// each byte as Latin-1.
void json_name(std::FILE* out, const char* text);
void json_int(std::FILE* out, int64_t v);
void json_real(std::FILE* out, double v);
// The member ,"scan":{...} of a line: `start`, the middle `dur` / 2 later when
// has_dur, and the sun then (at the start without a middle) from `site`, with
// `air`'s pressure and temperature where given, else the standard atmosphere;
// with a `logger` (--met, else null) its values at that instant win, and the
// member "met" follows.
void json_scan_member(std::FILE* out, const utc_instant& start, bool has_dur, double dur,
                      const site_info& site, const site_air& air, const met_record* logger);

// ---- The logger's weather in -J: --met (met_json.cpp) ----------------------------------------
// The value of each quantity of `record` at instant `at`, into values[met_quantity_count].
void met_values_at(const met_record& record, const utc_instant& at, met_value* values);
// The member ,"air_from":{...} of "scan": where its pressure and temperature came
// from (the logger, --pressure/--temperature, or the standard atmosphere).
void met_json_air_from(std::FILE* out, const site_air& air, const met_value* values);
// The member ,"met":{...} of a line: the instant and each quantity's value with
// the samples it came from, or null and the reason.
void met_json(std::FILE* out, const met_record& record, const utc_instant& at,
              const met_value* values);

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
// 2 ifg_margin + 1 points (or, for a DC scan, than 10 h + 1), no cut-off
// fraction (LWN, SSM or s missing or not positive), or a sampling so coarse that
// the cut-off leaves the kernel no half-width (LWN × SSM / s, all positive,
// below about 139 cm-1). What a kind
// does not give is NaN. The centre is 0-based; a value that divides by 0 (the
// dip of a DC level 0) is what the division gives: infinite, or NaN for 0 / 0.
inline constexpr int ifg_ac = 1;
inline constexpr int ifg_dc = 2;
inline constexpr int ifg_too_short = 3;
inline constexpr int ifg_no_sampling = 4;
inline constexpr int ifg_coarse_sampling = 5;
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

// The statistics of one scan as the member writes them: {"smoothed":{...},
// "centre":{...}} of the n values at y, or {"reason":...}; f as for
// ifg_centre_of, `smooth` room for n values.
void ifg_scan_json(std::FILE* out, const double* y, int32_t n, double f, double* smooth);
// What one scan of an interferogram block gave, for a reader of the values
// besides the member (--check): its block (2055 or 34823), its number in the
// block (0-based), its n values as stored at y (valid during the call only),
// whether all are finite, and, when they are, the two sets of statistics.
struct ifg_scan_values {
    int32_t block;
    int32_t scan;
    const double* y;
    int32_t n;
    bool finite;
    ifg_smooth_stats smoothed;
    ifg_centre_stats centre;
};
struct ifg_scan_sink {
    void (*take)(void* context, const ifg_scan_values& v);
    void* context;
};

// The member ,"stats":[...] of a -J line: one object per interferogram block of
// `fp` (2055 with its parameters 2071, then 34823 with 34839), each with the
// block's NPT, AQM, CSF and gain (SGN, SG2) and per scan the statistics above, or
// a reason; `fp` null gives an empty list. 0, or opus_unreadable_block when a
// block cannot be read whole, its reason then in `error` (`room` bytes). Each
// scan whose values were read is also handed to `sink` (when not null), as
// soon as it is worked out, so the values are computed once for both.
int ifg_stats_json(std::FILE* out, opus_file* fp, int swap, char* error, size_t room,
                   const ifg_scan_sink* sink = nullptr);

// ---- Can a chain take this file? -J --check (check.cpp) ----------------------------------
// The member ,"check":{...} of a -J line: the problems of the file's structure,
// from its directory and parameter blocks, and of each interferogram scan's
// values, each with a code, the block and scan it concerns and a text; the
// thresholds it was judged by; which scans are usable, and whether the file is.
// It never changes the line's result.
inline constexpr int check_none = 0;
inline constexpr int check_structure = 1; // --check=structure: no data block is read
inline constexpr int check_all = 2;       // --check: the structure and every scan's values
struct check_settings {
    int level;          // check_none, check_structure or check_all
    int32_t min_points; // --min-points: the fewest points a scan may have
    double dc_min;      // --dc-min: the least |smoothed mean| of a scan
    double dc_var;      // --dc-var: the largest smoothed variation of a scan
    int limits_given;   // --limits=MIN,MAX: every value of a scan within them
    double limit_min, limit_max;
    int expect_dc; // --expect-dc: an AC scan is a problem
};
// The margins ifg_centre_of leaves out and one point between them; the values the
// COCCON chain's preprocessor rejects a scan by.
inline constexpr check_settings check_defaults{
    check_none, 2 * ifg_margin + 1, 0.05, 0.10, 0, 0.0, 0.0, 0};

// What the scans of one file gave, gathered through the sink of check_sink while
// ifg_stats_json computes them (with --stats), or by check_read_values (without).
inline constexpr int check_scan_room = 4; // two blocks of at most two scans
struct check_scan {
    int32_t block, scan, n;
    bool finite;
    double mean, variation; // the smoothed statistics
    double lowest, highest; // the scan's smallest and largest value
    int centre_kind;        // ifg_centre_of's result
};
struct check_scans {
    int count;
    bool want_range; // lowest and highest are wanted (--limits); else NaN
    check_scan scan[check_scan_room];
};
// A sink that gathers into *cs (which starts with count 0) what `s` judges by.
ifg_scan_sink check_sink(check_scans* cs, const check_settings& s);
// The scans' values of `fp` into *cs, as --stats computes them, writing nothing.
void check_read_values(opus_file* fp, int swap, const check_settings& s, check_scans* cs);
// The member, for the file `fp` (null when it did not open) whose load into `fs`
// gave `loaded`; `cs` holds the scans' values when s.level is check_all.
// Reads only the directory and parameter blocks; leaves opus_error as it was.
void check_json(std::FILE* out, opus_file* fp, const file_state& fs, int loaded, int swap,
                const check_settings& s, const check_scans* cs);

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
inline constexpr int mws_max_windows = 40;
inline constexpr int mws_name_room = 40;   // a file name, later its whole path
inline constexpr int mws_prefix_room = 80; // the prefix, and the buffer it is joined in

// What cutmws.inp prescribes.
struct mws_job {
    int32_t type;
    int32_t count;
    double low[mws_max_windows];
    double high[mws_max_windows];
    char prefix[mws_prefix_room];
    char path[mws_max_windows][mws_name_room]; // the name, then prefix and name
};

// The files a window file must not replace: the OPUS file cut, cutmws.inp and
// cutmws.out, as device and inode, so that another name or a link to one of
// them is caught too. An input that cannot be looked up is left out.
struct mws_inputs {
    dev_t dev[3];
    ino_t ino[3];
    int count = 0;
};

// What the preparation of -M leaves for the cut: the log cutmws.out, open (null
// once closed), what cutmws.inp prescribes and the OPUS file it names, which the
// caller loads (the run, as -M's row says). Start it zeroed ({}).
struct mws_setup {
    std::FILE* log;
    char file_name[file_name_size];
    mws_job job;
    mws_inputs inputs;
};
// The preparation: opens the log and reads cutmws.inp into *setup, logging as it
// goes. 0 with the log open for opusmws_cut; else the job's result, the log closed.
int opusmws_prepare(mws_setup* setup);
// The cut from the state loaded from setup->file_name; `loaded` is the load's
// result (not 0: the cut says it and gives it). Closes the log.
int opusmws_cut(const file_state& fs, int loaded, mws_setup* setup, int swap);
// Closes the log if it is still open (a job that never came to its cut).
void mws_setup_done(mws_setup* setup);

// ---- A day of slices: -J --slices (slices.cpp, slice_info.cpp) ------------------------------
// An IFS 125HR in slice mode writes each interferogram as numbered OPUS files
// (YYMMDD.N/scan/b<number>.0), a parameter-only end slice after each set, and one
// b<first>.<k>.info per scan. slices_json takes the names as slices and writes one
// line per scan (and per run of slices that makes no whole scan); slices.cpp says
// what a line holds.

// The station's record of one scan, from a .info file of "Key: value" lines.
// `numbers` and `texts` follow slice_info_numbers and slice_info_texts.
inline constexpr int slice_info_number_count = 10;
inline constexpr int slice_info_text_count = 2;
inline constexpr int slice_info_text_room = 64;
inline constexpr int slice_info_note_room = 8; // notes kept; later ones are counted
extern const char* const slice_info_numbers[slice_info_number_count];
extern const char* const slice_info_texts[slice_info_text_count];
struct slice_info {
    bool found; // the file could be opened
    double numbers[slice_info_number_count];
    bool has_number[slice_info_number_count];
    char texts[slice_info_text_count][slice_info_text_room];
    bool has_text[slice_info_text_count];
    int64_t note_lines[slice_info_note_room]; // the lines left out, numbered from 1
    int note_kinds[slice_info_note_room];     // slice_info_too_long, ...
    int64_t notes;                            // lines left out in all
};
inline constexpr int slice_info_too_long = 1;  // longer than slice_info_line_room
inline constexpr int slice_info_no_colon = 2;  // no "Key:" before a value
inline constexpr int slice_info_bad_value = 3; // a key of ours whose value does not read
inline constexpr size_t slice_info_line_room = 4096;
// Reads the .info at `path` into *info; a file that cannot be opened gives
// info->found false. Costs one pass over the file, whatever its lines.
void slice_info_read(const char* path, slice_info* info);
// Index of `key` in slice_info_numbers, or -1.
int slice_info_number_index(const char* key);

// What slices_json takes from the command line.
struct slice_settings {
    int swap;
    int stats;                // --stats: the statistics of each channel's joined scan
    site_info site;           // the run's site, settled
    bool site_given;          // a site option (-S, --sites, -n/-w/-e) gave it; else the .info's
    site_air air;             // --pressure, --temperature
    const met_record* logger; // --met, else null
    std::FILE* notes;         // the readers' notes stream of every slice, null for none
};
// The -J --slices job over the `count` names at `names` (owned by the caller).
// Writes its lines on standard output and one line per failed line on standard
// error. 0, or 3 when any slice belongs to no whole scan.
int slices_json(const char* const* names, size_t count, const slice_settings& settings);
