// state.h: the file state of one OPUS file as one record (file_state), its
// loader, the table of spectrum kinds and the scans of the date, time and aperture
// texts, and the exit status of a run (end_run). The run owns a file_state (one
// per thread when it does several files at once) and hands it to each job; the
// loader fills it and writes its listing to the stream it is given, or to none.
// The state owns its OPUS reader, which file_state_open opens (its notes to the
// stream the run set in the state) and file_state_close alone closes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "astro/astro.h"
#include "opus/opus.h"

// An observing site: position and the two clock shifts of the run.
struct site_info {
    double lat;          // north latitude, degrees
    double lon;          // west longitude, degrees, positive to the west
    double alt;          // metres
    int32_t utc_seconds; // -u: its hours × 3600, rounded to the nearest second
    int32_t time_offset; // seconds
    int utc_given;       // 1 when -u was given: it wins over the zone in TIM
};

// The air at the site, for the refraction of -J's sun: --pressure and
// --temperature when given, else the standard atmosphere at the site's altitude.
struct site_air {
    double pressure_hpa;
    int pressure_given;
    double temperature_c;
    int temperature_given;
};

struct met_record; // met.h

inline constexpr int tim_zone_room = 16;
// Room for a failure's reason in the state; a longer one goes on the heap.
inline constexpr int state_reason_room = 512;

// The picture of one file that the jobs -C, -D, -P, -R, -F, -M and -J work from.
// It lives for the whole run (for each thread of a run of several files at once):
// each load overwrites what it loads.
struct file_state {
    opus_file* opus;   // the file's reader: opened by the loader, closed by file_state_close
    char specblock[5]; // the spectrum the load chose, "NONE" at the start of each load
    int32_t datablocktype;
    int32_t paramblocktype;
    float aperture;       // mm, -1 at the start of each load
    double field_of_view; // mrad, -1 at the start of each load
    bool fov_known;       // APT gave an aperture and FOC is not 0
    aq_params AQPB;
    ft_params FTPB;
    optic_params OPPB;
    instr_params INPB;
    spec_params SPPB;
    spec_params IFPB;
    spec_params PHPB;
    cal_date collection_date;
    clock_time collection_time;
    cal_date utc_coll_date;
    clock_time utc_coll_time;
    sun_pos res;
    site_info site; // the run's site and air, handed over once the options are read
    site_air air;
    // The readers' notes stream of every file the state takes (file_state_open):
    // set by the run from its table of jobs; null (the start) for none.
    std::FILE* notes;
    // The logger's record of --met, handed over with them; null without --met.
    const met_record* met;
    // The seconds that took the corrected time to UTC: -u when given, else minus
    // the zone that TIM's note states (0 without one).
    int32_t utc_offset_s;
    // The fraction of a second after the seconds of that TIM (0 to 1; 0 without one).
    double tim_fraction;
    // That zone as the note writes it inside its brackets ("GMT-4"), when a zone
    // other than 0 was applied; empty otherwise.
    char tim_zone[tim_zone_room];
    // The reason of the last failed load, as the listing gives it, without a line
    // end: reason_room, or the heap (reason_heap, the state's) for a long one.
    char reason_room[state_reason_room];
    char* reason_heap;
};

struct spectrum_kind {
    char name[5];
    int32_t data_block;
    int32_t param_block;
};
inline constexpr int spectrum_kind_count = 7;
extern const spectrum_kind spectrum_kinds[spectrum_kind_count];

// Writes "%s\n\t%s\n\tIn %s\n" to `out` (standard error in report).
void report(const char* message, const char* detail, const char* place);
void report_to(std::FILE* out, const char* message, const char* detail, const char* place);

// The aperture in millimetres from the leading number of an OPPB.APT text, into
// *aperture; a text without a leading number leaves it as it was and gives false.
bool scan_aperture(const char* apt, float* aperture);
// The field of view in milliradians of an aperture at a focal length (both mm);
// 0 when the focal length is 0.
double field_of_view_of(float aperture, double focal_length);

// The date of a DAT text: day/month/year, one or two digits for the day and the
// month, four for the year, naming a real day of the Gregorian calendar; trailing
// blanks aside, nothing else. 1 and *date set, or 0.
int read_stamp_date(const char* dat, cal_date* date);
// The time of a TIM text: hours:minutes:seconds, one or two digits each, 0-23 and
// 0-59; a fraction of a second ('.' or ','), blanks and a zone note may follow,
// and blanks after it. The seconds are taken whole. A note "(GMT±h)",
// "(UTC ± hh:mm)", "(GMT+5.5)" and the like gives its zone in seconds east of UTC
// in *zone_s and its text inside the brackets in `zone` (tim_zone_room bytes);
// without one, 0 and "". 1 and all set, or 0 for any other text after the time.
int read_stamp_time(const char* tim, clock_time* time, int32_t* zone_s, char* zone);
// The fraction of a second that follows the seconds of a TIM text, after "." or
// ",", from its first nine digits; 0 when there is none.
double read_stamp_fraction(const char* tim);

// ---- The file state and its loader (initialize.cpp) ------------------------------

// A state at its starting values for a run at `site` with `air`, no file loaded.
void file_state_init(file_state* fs, const site_info& site, const site_air& air);
// Opens `file_name` into fs->opus as opus_open_listing does (saying a failure on
// `listing`, none when null), its readers' notes going to fs->notes. 1, or 0
// with errno saying why. Every file the state takes is opened here.
int file_state_open(file_state* fs, const char* file_name, std::FILE* listing);
// Closes the state's reader, if open; the one place it is closed.
void file_state_close(file_state* fs);
// Releases what the state holds (the reader, a long reason).
void file_state_done(file_state* fs);

// Loads `file_name` into *fs, writing the short listing to `listing`, or nowhere
// when it is null; the readers' notes go to fs->notes. 0: loaded. Otherwise a
// failure code (1 cannot open; 3, 4, 5, 6 block 48, 64, 96, 32 unreadable; 8 none
// of SNGC, EMIS, TRAN (nor interferograms); 9 the named kind unreadable; 10 no
// such kind; 11 no date and time), whose reason file_state_reason gives. Either
// way fs->opus stays open when the file could be opened, for the job;
// file_state_close closes it. The kind
// is the one spec_name names; when it holds "NONE" the load chooses one, and
// with `any_kind` that choice falls back, after transmittance, to the
// interferogram and then the second channel's interferogram (the -J choice).
// The kind used is in fs->specblock ("NONE" when none was found).
int file_state_load(file_state* fs, const char* file_name, const char* spec_name, int swap,
                    bool any_kind, std::FILE* listing);
// The loader with the job's standard error as its listing and no interferogram
// fallback, as the run loads for -C, -D, -R, -F and -M.
int initialize(file_state* fs, const char* file_name, const char* spec_name, int swap);
// The reason of the last failed load, in the words the listing gives it.
const char* file_state_reason(const file_state& fs);

// The status the process ends with after a run that gave `status`: 1 instead,
// after saying so on standard error, when standard output could not be written,
// so a lost listing never looks like success. main returns it.
int end_run(int status);
