// cli.h: the command line: the run's settings, option reading, the table of
// jobs and the run of the files through it (one at a time, or several at once
// with --jobs), the standard streams, and the table of observing sites. The
// option reader makes the run's site; the run hands it with the air to each file
// state it owns (one, or one per thread). To add a job: a mode letter in the
// option reader, a function of job_row's form in jobs.cpp and its row in the
// table there; the jobs themselves live in opus/ and output/. Only main ends the
// process.
#pragma once

#include <cstdint>
#include <cstdio>

#include "output/output.h"
#include "state/met.h"
#include "state/state.h"

// ---- Sites (sites.cpp) -----------------------------------------------------------
// Row `number` (0 to 8) of the site table; other numbers print a message and give zero.
site_info setsite(int number);
// The table row named by the whole of `code`, or `current`.
site_info setmysite(const char* code, site_info current);
// The row number (1 to 8) of the site the whole of `code` names (in upper or in
// lower case), or 0 when it names none.
int site_number(const char* code);
// Whether a code of the user's table stands for `code`: the same text, or both
// spellings of one built-in code (a row KPK holds for -Skpk).
bool site_codes_match(const char* row_code, const char* code);
// Altitudes a site may have, metres: the shore of the Dead Sea to far above any
// station.
inline constexpr double site_alt_min = -1000.0;
inline constexpr double site_alt_max = 100000.0;
// The user's site table at `path` (--sites): one site a line, "CODE LAT LON ALT",
// the code 1 to 8 letters or digits, latitude north and longitude east in
// degrees, altitude in metres; blank lines and lines beginning with '#' skipped.
// Every line is read and checked; the first line whose code stands for `code`
// (site_codes_match, when `code` is not null) gives *found, its longitude turned to west, and *matched = 1. 0 when the
// table reads, else 2 after its message on standard error.
int read_site_table(const char* path, const char* code, site_info* found, int* matched);

// ---- Options and run (options.cpp) -----------------------------------------------------
struct run_settings {
    char mode; // B C D F J L M P R, or 0
    int swap;
    char spec_name[5];        // "NONE" unless -R/-F named one
    char site_code[4];        // "UKN" unless -S named one: its first three characters
    const char* site_text;    // the whole code -S gave, or null: the one compared
    int position_given;       // 1 when -w, -n or -e was read
    int32_t utc_seconds;      // -u, its hours in seconds
    int utc_given;            // 1 when the command line has -u
    int32_t time_offset;      // -t, seconds
    int first_file;           // index in argv of the first file name; argc when none
    site_info site;           // the run's site: row 0 and -w/-n/-e, then settle_site's
    char bad_letter;          // the first unknown letter or option whose value is bad, or 0
    const char* bad_value;    // that option's value: the rest of its argument
    const char* bad_argument; // the whole argument of an unknown letter, else null
    // The first long option refused, when it came before any refused letter: its
    // name as written (up to '='), and whether the name is unknown or its value bad.
    const char* bad_long;   // null when no long option was refused
    size_t bad_long_length; // the name's length
    int bad_long_unknown;   // 1: no such option; 0: its value is bad; 2: no '=' before it
    const char* bad_long_value;
    // Two mode letters that name different jobs (-J -RIFGM, -C -D), when they
    // came before any other refusal; 0 else.
    char job_first;
    char job_second;
    int kind_given; // --kind named the spectrum
    // Long options, --name=VALUE.
    double pressure_hpa; // --pressure: the air pressure at the site, hPa
    int pressure_given;
    double temperature_c; // --temperature: the air temperature at the site, degrees C
    int temperature_given;
    const char* sites_file; // --sites=FILE, else null
    const char* files_from; // the first --files-from=FILE ("-" standard input), else null
    int null_separated;     // --null: names in the list end with NUL bytes
    int stats;              // --stats
    int slices;             // --slices: the names are slices of a day (-J)
    check_settings check;   // --check and its thresholds
    // The first of --min-points, --dc-min, --dc-var, --limits and --expect-dc
    // given, which need --check; null when none was.
    const char* check_threshold;
    // --met and its settings; the first --met-* setting given, for its refusal
    // without --met.
    met_options met;
    const char* met_setting;
    int answered; // 1 once -h, -? or -V has answered: the run ends with 0
    int jobs;     // --jobs: files done at once, 0 one per core; 1 by default
};

// Reads the options into *settings, starting settings->site from row 0 and
// writing -w/-n/-e into it as it goes (settle_site completes it), and notes the
// first unknown letter, unknown long option or option whose value is no number or
// out of range. Prints the usage text (-h, -?, --help) or the version (-V,
// --version), sets settings->answered and stops reading when it reads one. "--"
// ends the options; "-" alone is a file name (standard input).
void read_options(int argc, char** argv, run_settings* settings);
// The usage text, with the defaults of the settings read so far (their site).
void print_usage(std::FILE* stream, const run_settings& settings);
// The site of the run, whole, into settings->site once the options are read: the
// user's table (--sites) first, then the built-in one, each on the whole code;
// then -u and -t. *named tells whether a table named it.
// 0, or 2 after the message of a code no table holds or a table that cannot be read.
int settle_site(run_settings* settings, bool* named);
// The whole of `text` as a finite decimal number: an optional sign, digits with
// an optional point and exponent, nothing else (no blanks, "inf" or "nan");
// *ok tells whether it was one and lies in lo..hi.
double whole_number(const char* text, double lo, double hi, bool* ok);
// The whole run: options, site, every file; returns the exit status, which is 2
// for a refused command line.
int quorix_run(int argc, char** argv);

// ---- The table of jobs and the run of the files (jobs.cpp) ------------------------------
// One row per mode: a preparation step, when the job has one (-M reads
// cutmws.inp, which names the file); how the run takes the file before the job
// (opened, loaded without a listing, loaded with its listing on standard
// error); where the readers' notes go; how the spectrum kind is chosen;
// whether the job computes the sun at the site; who says a failed load; and the
// job's function. A job is added as one row and one function (two with a
// preparation).
enum class file_taking { opened, loaded_quietly, loaded_listed };
// When no kind was named: the first kind a load chooses holds for the rest of the
// run; each file chooses among the spectra; or among the spectra and then the
// interferograms (-J).
enum class kind_choice { run_first, per_file, per_file_any };

// What a row's preparation step leaves for the run and the job: the name of the
// file the run takes in place of the command line's, and the job's own record.
struct job_preparation {
    const char* file_name;
    mws_setup windows; // -M's
};

// What a job gets besides the file state. `file_name` is the file the run took;
// `kind` the spectrum the load was asked for ("NONE": it chose one); `loaded`
// the load's result (0 loaded); `prepared` what the preparation step left.
struct job_call {
    const char* file_name;
    const char* kind;
    int loaded;
    const run_settings* settings;
    job_preparation* prepared;
};

// The result of one file: its code (the exit status when it is the last that
// failed; job_stops_run stops the run) and its reason in the listing's words,
// when the run loaded the file and the load failed ("" otherwise).
struct job_result {
    int code;
    const char* reason;
};

struct job_row {
    char mode;
    file_taking taking;
    bool notes; // the readers' notes and the load's listing on standard error
    kind_choice kind;
    bool side_by_side; // --jobs may do several files of this mode at once
    // The job computes the sun at the site: a run with no site given says so
    // once, before the first file (msg_no_site).
    bool uses_site;
    int unopened; // an opened row's result for a file that cannot be opened
    // A failed load goes to the job, which says it; else the run says it on
    // standard output (" Initialize error rc = N") and the job is not called.
    bool failed_load_to_job;
    // Before the file is taken: 0 to go on, else the file's result.
    int (*prepare)(job_preparation* prepared, const job_call& call);
    int (*job)(const file_state& fs, const job_call& call);
};

// The row of `mode`, or null.
const job_row* job_row_of(char mode);
// Whether --jobs other than 1 is taken with `mode`.
bool job_runs_side_by_side(char mode);
// The files of the run, the command line's and then those of --files-from, each
// through its job, one at a time or (--jobs) several at once with their outputs
// written in the order of the names. `named`: a site table named the site. The
// run's status: the last failed file's code, 1 when a job stopped the run or
// standard output failed, 2 for a list that cannot be read.
int run_files(const run_settings& settings, bool named, int argc, char** argv,
              const met_record* logger);
// -J --slices: every name (the command line's, then the lists') taken at once,
// since a set's slices are judged together, through slices_json. Its status, or 2
// for a list that cannot be read (after the lines of the names read before).
int run_slices(const run_settings& settings, bool named, int argc, char** argv,
               const met_record* logger);

// ---- Standard streams (streams.cpp) ------------------------------------------------
// Opens each closed descriptor among 0, 1 and 2 on /dev/null (read-only for 0
// and 1, write-only for 2); then, when standard error is no terminal, buffers it
// and has standard output flush it before each of its writes. main calls it
// before anything else.
void streams_setup();
// Writes out standard error, then standard output: the end of every file's job.
void streams_end_job();
// How streams_setup left the standard streams buffered: whether standard output
// writes out standard error before each of its writes, and the setvbuf mode and
// size of each. Streams that stand in for them (a file's output kept in memory)
// take the same, so their bytes fall in the same order.
struct stream_buffering {
    bool error_first;
    int out_mode;
    size_t out_size;
    int err_mode;
    size_t err_size;
};
stream_buffering streams_buffering();
