// cutter.cpp: the -M job: cuts micro-windows for Linefit out of the spectrum of
// the OPUS file that "cutmws.inp" names and logs what it read and did in
// "cutmws.out". In two steps around the run's load: opusmws_prepare opens the log
// and reads cutmws.inp, which names the file the run loads; opusmws_cut cuts the
// windows from the loaded state and closes the log. The spectrum is the one the
// command line names (-RSNG2 -M), else the one the load chooses.
//
// cutmws.inp, white-space separated items; each comment runs up to and including
// the first word that begins with '$':
//   comment, OPUS file name (254), file type (only 3), comment, n (0 to 40),
//   comment, n windows "low,high", comment, prefix (79), comment, n file names;
//   each name, and the prefix followed by it, at most 39 characters.
// Every window file holds one "wavenumber,value/mean" line per grid point. The
// values come from the spectrum reader (container.cpp), which owns their order,
// scaling and point count; the block is read once, up to the last point a window
// needs, and only the points the windows hold are kept, each once.
//
// Results: 0 done, 1 no data block, 2 no memory, 3 the data block cannot be read
// (also when its first or last wavenumber or its scale factor is not finite), 4
// cutmws.inp does not read as prescribed, 12 a window gets no file (it holds no
// point of the spectrum, its mean is 0 or not finite, or its file would replace
// an input of the run; the others are cut); when the load fails, its own code.
// Output files that cannot be opened, written or closed end the run with status
// 1, and so does a file type other than 3.
//
// Each window file is written under a temporary name and takes its own only when
// it was written whole (outfile.cpp); the log is written in place and written
// out after each window, so that it shows how far a run got even when a signal
// ends it.
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "base/int_math.h"
#include "output/formats.h"
#include "output/output.h"
#include "state/state.h"

constexpr int mws_comment_room = 81;
constexpr int32_t mws_opus_type = 3;

constexpr int mws_no_memory = 2;
constexpr int mws_cannot_read = 3;
constexpr int mws_bad_input = 4;
constexpr int mws_empty_window = 12;
constexpr int mws_wrong_type = -1; // read_input only: ends the run with status 1

static void free_values(float* values) {
    std::free(values);
}

// A window as indices of grid points: as asked for, and cut to the points there are.
struct mws_cut {
    int32_t want_lo, want_hi;
    int32_t lo, hi; // lo > hi: no point
};

// The grid points the windows hold, as spans: windows that overlap or touch share
// one, so no point is held twice and never more than the block holds.
struct mws_span {
    int32_t lo, hi;
    float* values; // hi - lo + 1 values, grid point lo first
};

struct mws_held {
    mws_span span[mws_max_windows];
    int spans = 0;
    int of_window[mws_max_windows]; // the span of each window with points
    mws_held() = default;
    ~mws_held() {
        for (int i = 0; i < spans; ++i)
            std::free(span[i].values);
    }
    mws_held(const mws_held&) = delete;
    mws_held& operator=(const mws_held&) = delete;
};

// Values per piece of the block read for the windows.
constexpr int32_t mws_piece = 1 << 16;

// Reads the block once from the spectrum reader, piece by piece up to the last
// point a window needs, and keeps the points of the windows: they come in any
// order and may overlap, and each is gone over twice, for its mean and for its
// lines. 0, mws_no_memory or mws_cannot_read.
static int read_windows(opus_spectrum_stream* block, int count, const mws_cut* cuts,
                        mws_held* held) {
    // The windows with points by their first point, then merged into spans.
    int order[mws_max_windows];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (cuts[i].lo > cuts[i].hi) continue;
        int k = n++;
        for (; k > 0 && cuts[order[k - 1]].lo > cuts[i].lo; --k)
            order[k] = order[k - 1];
        order[k] = i;
    }
    for (int k = 0; k < n; ++k) {
        const mws_cut& c = cuts[order[k]];
        mws_span* last = held->spans > 0 ? &held->span[held->spans - 1] : nullptr;
        if (last != nullptr && c.lo <= last->hi + 1) {
            if (c.hi > last->hi) last->hi = c.hi;
        } else {
            held->span[held->spans++] = mws_span{c.lo, c.hi, nullptr};
        }
        held->of_window[order[k]] = held->spans - 1;
    }
    for (int k = 0; k < held->spans; ++k) {
        mws_span& sp = held->span[k];
        sp.values = static_cast<float*>(
            std::malloc(sizeof(float) * (static_cast<size_t>(sp.hi - sp.lo) + 1)));
        if (sp.values == nullptr) return mws_no_memory;
    }
    if (held->spans == 0) return 0;
    const int32_t end = held->span[held->spans - 1].hi + 1; // the points needed: 0 .. end - 1
    const int32_t room = end < mws_piece ? end : mws_piece;
    std::unique_ptr<float, void (*)(float*)> raw(
        static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(room))), free_values);
    std::unique_ptr<float, void (*)(float*)> piece(
        static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(room))), free_values);
    if (!raw || !piece) return mws_no_memory;
    for (int32_t base = 0; base < end;) {
        const int32_t got = opus_spectrum_next(block, raw.get(), piece.get(),
                                               end - base < room ? end - base : room);
        if (got <= 0) return mws_cannot_read;
        for (int k = 0; k < held->spans; ++k) {
            const mws_span& sp = held->span[k];
            const int32_t from = sp.lo > base ? sp.lo : base;
            const int32_t to = sp.hi < base + got - 1 ? sp.hi : base + got - 1;
            if (from > to) continue;
            std::memcpy(sp.values + (from - sp.lo), piece.get() + (from - base),
                        sizeof(float) * static_cast<size_t>(to - from + 1));
        }
        base += got;
    }
    return 0;
}

// The values of window i (which holds points), its point lo first.
static const float* window_values(const mws_held& held, const mws_cut* cuts, int i) {
    const mws_span& sp = held.span[held.of_window[i]];
    return sp.values + (cuts[i].lo - sp.lo);
}

static void note_input(mws_inputs* in, const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return;
    in->dev[in->count] = st.st_dev;
    in->ino[in->count] = st.st_ino;
    ++in->count;
}

static bool is_input(const mws_inputs& in, const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    for (int i = 0; i < in.count; ++i)
        if (in.dev[i] == st.st_dev && in.ino[i] == st.st_ino) return true;
    return false;
}

// Whether a window from `low` to `high` holds no point of the grid: its cut
// indices hold none, or it lies wholly below the first point (first_x) or above
// the last (last_x), or its bounds are reversed. Compared as wavenumbers, since
// the indices are truncated toward 0 and would give such a window one point
// outside it.
static bool window_is_empty(const mws_cut& c, double low, double high, double first_x,
                            double last_x) {
    return c.lo > c.hi || high < first_x || low > last_x || low > high;
}

// A line in the log and on standard error about a window that gets no file.
[[gnu::format(printf, 2, 3)]] static void say_no_window(std::FILE* log, const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    std::vfprintf(log, format, args);
    std::vfprintf(job_err(), format, again);
    va_end(again);
    va_end(args);
}

// Closes an output file; false, with a message, when anything written to it was
// lost (a full disk shows only when the buffer is flushed) or the close failed.
static bool close_output(std::FILE* fp, const char* path) {
    bool ok = std::ferror(fp) == 0;
    ok = std::fclose(fp) == 0 && ok;
    if (!ok) std::fprintf(job_err(), msg_mws_cannot_write_output, path);
    return ok;
}

// Passes over a comment: words of at most 80 characters (a longer word is read as
// several) up to and including the first that begins with '$'. 1 when that word
// was found, 0 when the input ended before it.
static int skipComment(std::FILE* in) {
    char word[mws_comment_room];
    while (std::fscanf(in, scan_mws_comment_word, word) == 1)
        if (word[0] == '$') return 1;
    return 0;
}

// What "%d" reads: white space, an optional sign, digits up to the first other
// character, which stays in the stream. A number that does not fit 32 bits is
// refused rather than stored: a scan into an int would make it undefined.
static bool read_int(std::FILE* in, int32_t* value) {
    int c = std::getc(in);
    while (c != EOF && std::isspace(c))
        c = std::getc(in);
    const bool negative = c == '-';
    if (c == '-' || c == '+') c = std::getc(in);
    if (c == EOF || !std::isdigit(c)) {
        if (c != EOF) std::ungetc(c, in);
        return false;
    }
    int64_t v = 0;
    bool too_big = false;
    for (; c != EOF && std::isdigit(c); c = std::getc(in)) {
        v = v * 10 + (c - '0');
        if (v > int64_t{INT32_MAX} + 1) {
            too_big = true;
            v = int64_t{INT32_MAX} + 1;
        }
    }
    if (c != EOF) std::ungetc(c, in);
    if (negative) v = -v;
    if (too_big || v > INT32_MAX || v < INT32_MIN) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// After a word read with a width: true when the word ended there, false when it
// went on (it was longer than the room given).
static bool word_ended(std::FILE* in) {
    const int c = std::getc(in);
    return c == EOF || std::isspace(c);
}

static int input_ends(const char* what) {
    std::fprintf(job_err(), msg_mws_input_ends, what, mws_input_name);
    return mws_bad_input;
}

static int input_too_long(const char* what, int room) {
    std::fprintf(job_err(), msg_mws_input_too_long, what, mws_input_name, room);
    return mws_bad_input;
}

static bool skip_comment_before(std::FILE* in, const char* what) {
    if (skipComment(in)) return true;
    std::fprintf(job_err(), msg_mws_input_comment, what, mws_input_name);
    return false;
}

// Reads cutmws.inp into *job and the OPUS file name into file_name (room for
// file_name_size bytes), logging as it goes. Nothing is used that was not read:
// an input that ends early, an item that does not read as its kind, and any text
// or count that exceeds its room are refused (mws_bad_input) before any window
// file is written, since a cut name or path would write a file the input never
// named. mws_wrong_type for a file type other than 3.
static int read_input(std::FILE* in, std::FILE* log, char* file_name, mws_job* job) {
    if (!skip_comment_before(in, item_mws_file_name)) return mws_bad_input;
    if (std::fscanf(in, scan_mws_file_name, file_name) != 1) return input_ends(item_mws_file_name);
    if (!word_ended(in)) return input_too_long(item_mws_file_name, file_name_size - 1);
    if (!read_int(in, &job->type)) return input_ends(item_mws_type);
    std::fprintf(log, fmt_mws_file_and_type, file_name, job->type);
    if (job->type != mws_opus_type) {
        std::fputs(line_mws_only_opus, log);
        std::fputs(line_mws_only_opus, job_err());
        return mws_wrong_type;
    }

    std::fputs(line_mws_opening, log);
    if (!skip_comment_before(in, item_mws_count)) return mws_bad_input;
    if (!read_int(in, &job->count)) return input_ends(item_mws_count);
    std::fprintf(log, fmt_mws_count, job->count);
    if (job->count < 0 || job->count > mws_max_windows) {
        std::fprintf(job_err(), msg_mws_input_count, item_mws_count, mws_input_name, job->count,
                     mws_max_windows);
        return mws_bad_input;
    }
    if (!skip_comment_before(in, item_mws_windows)) return mws_bad_input;
    for (int i = 0; i < job->count; ++i) {
        if (std::fscanf(in, scan_mws_window, &job->low[i], &job->high[i]) != 2)
            return input_ends(item_mws_windows);
        std::fprintf(log, fmt_mws_window, job->low[i], job->high[i]);
    }
    std::fputs(line_mws_end_windows, log);

    if (!skip_comment_before(in, item_mws_prefix)) return mws_bad_input;
    if (std::fscanf(in, scan_mws_prefix, job->prefix) != 1) return input_ends(item_mws_prefix);
    if (!word_ended(in)) return input_too_long(item_mws_prefix, mws_prefix_room - 1);
    std::fprintf(log, fmt_mws_text, job->prefix);
    if (!skip_comment_before(in, item_mws_names)) return mws_bad_input;
    for (int i = 0; i < job->count; ++i) {
        if (std::fscanf(in, scan_mws_name, job->path[i]) != 1) return input_ends(item_mws_names);
        if (!word_ended(in)) return input_too_long(item_mws_names, mws_name_room - 1);
        std::fprintf(log, fmt_mws_text, job->path[i]);
    }

    // Each path must fit where its name was: 39 characters.
    for (int i = 0; i < job->count; ++i) {
        char joined[mws_prefix_room];
        const int n = std::snprintf(joined, sizeof joined, fmt_mws_join, job->prefix, job->path[i]);
        if (n < 0 || n > mws_name_room - 1) {
            std::fprintf(job_err(), msg_mws_path_too_long, job->prefix, job->path[i], i,
                         mws_name_room - 1);
            return mws_bad_input;
        }
        std::memcpy(job->path[i], joined, static_cast<size_t>(n) + 1);
    }
    std::fputs(line_mws_end_names, log);
    for (int i = 0; i < job->count; ++i)
        std::fprintf(log, fmt_mws_text, job->path[i]);
    std::fputs(line_mws_end_paths, log);
    return 0;
}

// Everything of the preparation after the log was opened; the log stays open
// for the caller.
static int read_setup(mws_setup* setup) {
    std::FILE* in = std::fopen(mws_input_name, "r");
    note_input(&setup->inputs, mws_input_name);
    note_input(&setup->inputs, mws_log_name);
    if (!in) {
        std::fprintf(job_out(), msg_mws_cannot_open_input, mws_input_name);
        return job_stops_run;
    }
    const int input = read_input(in, setup->log, setup->file_name, &setup->job);
    std::fclose(in);
    if (input == mws_wrong_type) return job_stops_run;
    if (input != 0) return input;
    std::fflush(setup->log); // what was read shows, whatever follows
    return 0;
}

// Everything of the cut; the log stays open for the caller.
static int cut_windows(const file_state& fs, int loaded, mws_setup* setup, int swap) {
    if (loaded != 0) {
        std::fprintf(job_err(), fmt_mws_initialize_error, loaded);
        return loaded;
    }
    std::FILE* log = setup->log;
    const mws_job& job = setup->job;
    mws_inputs& inputs = setup->inputs;
    note_input(&inputs, setup->file_name);

    spectrum_grid grid;
    opus_spectrum_stream block{};
    const int opened = spectrum_open(fs, fs.specblock, swap, log, &grid, &block);
    if (opened != 0) return opened;
    const double first = grid.first, last = grid.last, spacing = grid.spacing;
    const int32_t npt = grid.npt;

    // The grid points with values: 0 .. top, those the spectrum reader hands out
    // (none, top -1, when NPT is not positive: such a grid has no wavenumbers). A
    // window reaching beyond them is cut to them, and the log says so ahead of its
    // index line, which shows the indices used. One that holds no point then (it
    // lies wholly outside, or its high bound lies below its low bound) gets no
    // file: an empty window file would read as a window cut. It is named on
    // standard error and in the log with the wavenumbers of the points there are,
    // and the result says so.
    const int32_t top = npt < 1 ? -1 : block.points - 1;
    const double top_x = top < 0 ? last : first + top * spacing;
    mws_cut cuts[mws_max_windows];
    for (int i = 0; i < job.count; ++i) {
        mws_cut& c = cuts[i];
        c.want_lo = trunc_to_int32((job.low[i] - first) / spacing);
        c.want_hi = trunc_to_int32((job.high[i] - first) / spacing);
        c.lo = c.want_lo < 0 ? 0 : c.want_lo;
        c.hi = c.want_hi > top ? top : c.want_hi;
    }
    mws_held held;
    const int read_rc = read_windows(&block, job.count, cuts, &held);
    if (read_rc != 0) {
        std::fputs(read_rc == mws_no_memory ? msg_no_memory : msg_spectrum_cannot_read, job_err());
        return read_rc;
    }

    // A window without points, one whose values cannot be divided by their mean
    // (0, or a value that is not finite) and one whose file would replace the
    // measurement or the run's own input or log get no file: the log and
    // standard error say why, and the result is 12. The log is written out after
    // each window, so a signal that ends the run leaves it naming every window
    // cut before.
    int result = 0;
    for (int i = 0; i < job.count; ++i) {
        const int32_t want_lo = cuts[i].want_lo, want_hi = cuts[i].want_hi;
        const int32_t lo = cuts[i].lo, hi = cuts[i].hi;
        const int number = i + 1;
        if (window_is_empty(cuts[i], job.low[i], job.high[i], first, top_x)) {
            say_no_window(log, msg_mws_empty_window, number, job.low[i], job.high[i], first, top_x);
            result = mws_empty_window;
            std::fflush(log);
            continue;
        }
        if (lo != want_lo || hi != want_hi)
            std::fprintf(log, fmt_mws_cut_note, i, want_lo, want_hi, lo, hi);
        std::fprintf(log, fmt_mws_indices, i, lo, hi, first + lo * spacing, first + hi * spacing);

        const float* v = window_values(held, cuts, i); // v[j - lo]: grid point j
        double sum = 0.0;
        for (int32_t j = lo; j <= hi; ++j)
            sum += v[j - lo];
        const double mean = sum / static_cast<double>(int64_t{hi} - lo + 1);
        if (mean == 0.0 || !std::isfinite(mean)) {
            say_no_window(log, msg_mws_bad_mean, number, job.low[i], job.high[i], mean);
            result = mws_empty_window;
            std::fflush(log);
            continue;
        }
        if (is_input(inputs, job.path[i])) {
            say_no_window(log, msg_mws_replaces_input, number, job.path[i]);
            result = mws_empty_window;
            std::fflush(log);
            continue;
        }

        // A file that cannot be made or written ends the run; the log says so
        // after the window's index line, so it names as cut only the windows
        // whose files were written.
        out_file window;
        if (outfile_open(&window, job.path[i]) != 0) {
            std::fprintf(job_err(), msg_mws_cannot_open_output, job.path[i]);
            std::fprintf(log, fmt_mws_not_written, number, job.path[i]);
            return job_stops_run;
        }
        for (int32_t j = lo; j <= hi; ++j)
            std::fprintf(window.fp, fmt_mws_point, first + j * spacing, v[j - lo] / mean);
        if (outfile_commit(&window) != 0) {
            std::fprintf(job_err(), msg_mws_cannot_write_output, job.path[i]);
            std::fprintf(log, fmt_mws_not_written, number, job.path[i]);
            return job_stops_run;
        }
        std::fflush(log);
    }

    std::fprintf(log, fmt_mws_resolution, fs.AQPB.RES);
    std::fprintf(log, fmt_mws_fov, fs.field_of_view);
    std::fprintf(log, fmt_mws_low, first);
    std::fprintf(log, fmt_mws_high, last);
    return result;
}

// The log is closed at the end of every file's job, so each file argument leaves
// a whole log and no stream behind; a log that cannot be written ends the run
// with 1.
static int close_log(mws_setup* setup, int result) {
    std::FILE* log = setup->log;
    setup->log = nullptr;
    if (!close_output(log, mws_log_name)) return job_stops_run;
    return result;
}

int opusmws_prepare(mws_setup* setup) {
    setup->log = std::fopen(mws_log_name, "w");
    if (!setup->log) {
        std::fprintf(job_out(), msg_mws_cannot_open_output, mws_log_name);
        return job_stops_run;
    }
    const int read = read_setup(setup);
    return read == 0 ? 0 : close_log(setup, read);
}

int opusmws_cut(const file_state& fs, int loaded, mws_setup* setup, int swap) {
    if (setup->log == nullptr) return job_stops_run;
    return close_log(setup, cut_windows(fs, loaded, setup, swap));
}

void mws_setup_done(mws_setup* setup) {
    if (setup->log != nullptr) std::fclose(setup->log);
    setup->log = nullptr;
}
