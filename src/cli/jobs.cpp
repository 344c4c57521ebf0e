// jobs.cpp: the table of jobs and the run of the files through them.
//
// For each file the run takes the file as the job's row says (opened into the
// run's file state, or loaded into it with or without the short listing), after
// the row's preparation step when it has one (-M's names the file), calls the
// job with the state, closes the reader and writes both standard streams out.
// The readers' notes stream comes from the row too: the run sets it once, in
// each file state it owns.
// The spectrum kind is the run's: the one -R or -F named, else, for the rows
// that do not choose per file, the first one a load chose.
//
// With --jobs=N (-B, -L, -C, -D, -P, -J) N threads do the files, each with a
// file state of its own. A thread's job writes into streams kept in memory that
// buffer exactly as the standard streams do (streams_buffering), so the pieces
// they hand on, in the order they come, are the writes the standard streams
// would have made; the first thread writes each file's pieces, in the order of
// the names, with the run's signals held, so the output is the one of a run at
// --jobs=1 on each stream and in one log of both, and a signal ends the run
// between two files, never inside one. While the next file in the order of the
// names is not done, the first thread does files itself. The names are read as
// the run gets to them; at most 4 × N files are under way or waiting to be
// written. Until a load has chosen the run's kind, the files go one at a time,
// as the kind of each depends on those before it.
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/formats.h"
#include "output/output.h"
#include "state/state.h"

// ---- The jobs -----------------------------------------------------------------------------

static int job_blocks(const file_state& fs, const job_call& c) {
    return opus_list_blocks(fs.opus, c.file_name, c.settings->swap);
}

static int job_params(const file_state& fs, const job_call& c) {
    return opus_list_params(fs.opus, c.file_name, c.settings->swap);
}

static int job_times(const file_state& fs, const job_call& c) {
    return showtime(fs, c.file_name, c.settings->swap);
}

// -C: the load's listing is the job.
static int job_listing(const file_state&, const job_call&) {
    return 0;
}

static int job_database(const file_state& fs, const job_call& c) {
    return showdb(fs, c.file_name);
}

static int job_bnr(const file_state& fs, const job_call& c) {
    return write_bnr(fs, fs.specblock, c.settings->swap, c.settings->mode == 'F' ? 'F' : 'C');
}

static int job_json(const file_state& fs, const job_call& c) {
    const run_settings& s = *c.settings;
    return json_line(fs, c.loaded, c.file_name, s.swap, s.stats,
                     s.check.level != check_none ? &s.check : nullptr);
}

// -M's preparation reads cutmws.inp, which names the file the run loads in
// place of the command line's name.
static int prepare_windows(job_preparation* p, const job_call&) {
    const int code = opusmws_prepare(&p->windows);
    p->file_name = p->windows.file_name;
    return code;
}

static int job_windows(const file_state& fs, const job_call& c) {
    return opusmws_cut(fs, c.loaded, &c.prepared->windows, c.settings->swap);
}

using ft = file_taking;
using kc = kind_choice;
static constexpr job_row job_rows[] = {
    // mode, taking, notes, kind, side by side, uses the site, unopened, failed
    // load to the job, preparation, job.
    // -P cannot go on without a file's line; -B and -L say so and go on.
    {'B', ft::opened, true, kc::per_file, true, false, 1, false, nullptr, job_blocks},
    {'L', ft::opened, true, kc::per_file, true, false, 1, false, nullptr, job_params},
    {'P', ft::opened, true, kc::per_file, true, false, job_stops_run, false, nullptr, job_times},
    {'C', ft::loaded_listed, true, kc::run_first, true, true, 0, false, nullptr, job_listing},
    {'D', ft::loaded_listed, true, kc::run_first, true, true, 0, false, nullptr, job_database},
    {'J', ft::loaded_quietly, false, kc::per_file_any, true, true, 0, true, nullptr, job_json},
    {'R', ft::loaded_listed, true, kc::run_first, false, true, 0, false, nullptr, job_bnr},
    {'F', ft::loaded_listed, true, kc::run_first, false, true, 0, false, nullptr, job_bnr},
    // -M's file is the one cutmws.inp names; its cut says a failed load itself.
    {'M', ft::loaded_listed, true, kc::per_file, false, true, 0, true, prepare_windows,
     job_windows},
};

const job_row* job_row_of(char mode) {
    for (const job_row& r : job_rows)
        if (r.mode == mode) return &r;
    return nullptr;
}

bool job_runs_side_by_side(char mode) {
    const job_row* r = job_row_of(mode);
    return r != nullptr && r->side_by_side;
}

// ---- One file -----------------------------------------------------------------------------

namespace {
// What the run holds for all its files: its settings, the row of its mode and
// the spectrum kind the files are asked for.
struct run_of_files {
    const run_settings* settings;
    const job_row* row;
    char kind[5];
    const met_record* logger; // --met, else null
};
} // namespace

// A file state for the run's site, air and logger, and the readers' notes stream
// its row gives: the one place it is set, for every file the state takes. The
// caller has set the thread's job streams.
static void run_state_init(file_state* fs, const run_of_files& run) {
    const run_settings& s = *run.settings;
    file_state_init(
        fs, s.site,
        site_air{s.pressure_hpa, s.pressure_given, s.temperature_c, s.temperature_given});
    fs->met = run.logger;
    fs->notes = run.row->notes ? job_err() : nullptr;
}

// Takes the file of *call as the row says and runs its job on `fs`.
static job_result take_and_run(const job_row& row, const run_settings& s, file_state* fs,
                               job_call* call, char* chosen) {
    const char* const file_name = call->file_name;
    switch (row.taking) {
    case ft::opened:
        if (!file_state_open(fs, file_name, job_err())) return {row.unopened, ""};
        break;
    case ft::loaded_listed:
    case ft::loaded_quietly: {
        const char* kind = call->kind;
        const bool choose = std::strncmp(kind, "NONE", 4) == 0;
        std::FILE* listing = row.taking == ft::loaded_listed && row.notes ? job_err() : nullptr;
        call->loaded = file_state_load(fs, file_name, kind, s.swap,
                                       choose && row.kind == kc::per_file_any, listing);
        if (row.kind == kc::run_first && choose) std::memcpy(chosen, fs->specblock, 5);
        if (call->loaded != 0 && !row.failed_load_to_job) {
            std::fprintf(job_out(), fmt_initialize_error, call->loaded);
            return {call->loaded, file_state_reason(*fs)};
        }
        break;
    }
    }
    const int code = row.job(*fs, *call);
    return {code, call->loaded != 0 ? file_state_reason(*fs) : ""};
}

// Takes one file as the row says and runs its job on `fs`; the reader stays open
// for the caller to close. The kind a load chose, when the run is to keep it,
// goes into `chosen` ("NONE" otherwise).
static job_result run_one(const run_of_files& run, file_state* fs, const char* kind,
                          const char* file_name, char* chosen) {
    const job_row& row = *run.row;
    const run_settings& s = *run.settings;
    std::memcpy(chosen, "NONE", 5);
    job_preparation prepared{};
    job_call call{file_name, kind, 0, &s, &prepared};
    if (row.prepare != nullptr) {
        const int code = row.prepare(&prepared, call);
        if (code != 0) return {code, ""};
        call.file_name = prepared.file_name;
    }
    const job_result r = take_and_run(row, s, fs, &call, chosen);
    mws_setup_done(&prepared.windows);
    return r;
}

// ---- The names ----------------------------------------------------------------------------
// Those of the command line, then those of each --files-from in the order given,
// read one at a time as the run gets to them, into one buffer of the system's
// path limit, so a list of any length (or one that never ends a name) costs that
// room and no more. An empty name of a list (two separators in a row, a blank
// line) names no file and is passed over. A list is opened when the run gets to
// it: the first before any file, a later one after the files of those before.

// The longest name a list may hold: a longer one is no path the system opens.
static constexpr int list_name_max = PATH_MAX - 1;

namespace {
// Why the names ended before their end: a read or an open that failed (its
// errno), a NUL byte in a list of lines, a name too long.
enum class names_failure { none, system, nul_byte, too_long };

struct name_source {
    char** argv = nullptr;
    int next_arg = 0;
    int argc = 0;
    int first_file = 0; // the options end here: the lists are among them
    int list_at = 0;    // the argument of the list being read
    int null_separated = 0;
    std::FILE* fp = nullptr;
    const char* path = nullptr;
    int separator = '\n';
    char* name = nullptr; // list_name_max bytes and a zero
    names_failure failure = names_failure::none;
    int error = 0; // errno of a system failure
    name_source() = default;
    name_source(const name_source&) = delete;
    name_source& operator=(const name_source&) = delete;
    ~name_source() {
        std::free(name);
        if (fp != nullptr && fp != stdin) std::fclose(fp);
    }
};
} // namespace

// The value of the next --files-from among the options after argument n->list_at,
// moving n->list_at to it; null when there is none.
static const char* names_next_list(name_source* n) {
    static constexpr char prefix[] = "--files-from=";
    while (++n->list_at < n->first_file)
        if (std::strncmp(n->argv[n->list_at], prefix, sizeof prefix - 1) == 0)
            return n->argv[n->list_at] + sizeof prefix - 1;
    return nullptr;
}

// Opens the list at `path` ("-": standard input): false, with n->failure set,
// when it cannot be opened.
static bool names_open(name_source* n, const char* path) {
    n->path = path;
    n->separator = n->null_separated ? '\0' : '\n';
    if (n->name == nullptr) n->name = static_cast<char*>(std::malloc(size_t{list_name_max} + 1));
    errno = 0;
    if (n->name != nullptr) n->fp = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "r");
    if (n->name != nullptr && n->fp != nullptr) return true;
    n->failure = names_failure::system;
    n->error = n->name == nullptr ? ENOMEM : errno != 0 ? errno : EIO;
    return false;
}

// Closes the list being read, but never standard input.
static void names_close(name_source* n) {
    if (n->fp != nullptr && n->fp != stdin) std::fclose(n->fp);
    n->fp = nullptr;
}

// The message of the failure that ended the names, on standard error.
static void names_say_failure(const name_source& n) {
    switch (n.failure) {
    case names_failure::none:
        break;
    case names_failure::system:
        std::fprintf(stderr, fmt_cannot_read_list, n.path, std::strerror(n.error));
        break;
    case names_failure::nul_byte:
        std::fprintf(stderr, fmt_list_nul, n.path);
        break;
    case names_failure::too_long:
        std::fprintf(stderr, fmt_list_name_too_long, n.path, list_name_max);
        break;
    }
}

// Sets up the names of the run and opens its first list. false after the message
// of a first list that cannot be opened.
static bool names_begin(name_source* n, const run_settings& s, int argc, char** argv) {
    n->argv = argv;
    n->next_arg = s.first_file;
    n->argc = argc;
    n->first_file = s.first_file;
    n->null_separated = s.null_separated;
    if (s.files_from == nullptr) return true;
    if (names_open(n, names_next_list(n))) return true;
    names_say_failure(*n);
    return false;
}

// The next name of the list being read: 1, 0 at its end, -1 on a failure.
static int names_read(name_source* n) {
    std::FILE* fp = n->fp;
    for (;;) {
        size_t length = 0;
        int c;
        errno = 0;
        while ((c = getc_unlocked(fp)) != EOF && c != n->separator) {
            if (c == '\0') {
                n->failure = names_failure::nul_byte;
                return -1;
            }
            if (length == size_t{list_name_max}) {
                n->failure = names_failure::too_long;
                return -1;
            }
            n->name[length++] = static_cast<char>(c);
        }
        n->name[length] = '\0';
        if (c == EOF && std::ferror(fp)) {
            n->failure = names_failure::system;
            n->error = errno != 0 ? errno : EIO;
            return -1;
        }
        if (length > 0) return 1;
        if (c == EOF) return 0;
    }
}

// The next name, or null at the end of the names or on a failure (n->failure
// then says which; the message is the caller's, in its turn).
static const char* names_next(name_source* n) {
    if (n->next_arg < n->argc) return n->argv[n->next_arg++];
    while (n->fp != nullptr && n->failure == names_failure::none) {
        const int got = names_read(n);
        if (got > 0) return n->name;
        if (got < 0) break;
        names_close(n);
        const char* path = names_next_list(n);
        if (path != nullptr) names_open(n, path);
    }
    return nullptr;
}

// The names after a failure are lost: the run has not done its work.
static int names_end(const name_source& n, int result) {
    if (n.failure == names_failure::none) return result;
    names_say_failure(n);
    return 2;
}

// ---- One file at a time -------------------------------------------------------------------

static int run_in_turn(run_of_files* run, file_state* fs, name_source* names, bool say_no_site) {
    int result = 0; // a failed file is not hidden by a later one that succeeds
    while (const char* name = names_next(names)) {
        if (say_no_site) std::fputs(msg_no_site, stderr);
        say_no_site = false;
        char chosen[5];
        const job_result r = run_one(*run, fs, run->kind, name, chosen);
        if (std::strncmp(chosen, "NONE", 4) != 0) std::memcpy(run->kind, chosen, 5);
        file_state_close(fs);
        streams_end_job(); // a run killed later keeps this file's lines
        if (r.code == job_stops_run) return 1;
        if (r.code != 0) result = r.code;
        // What follows could not be written either: the run ends with the message.
        if (std::ferror(stdout)) return result;
    }
    return names_end(*names, result);
}

// ---- Several files at once ----------------------------------------------------------------

namespace {
// One file's bytes as its job wrote them: `bytes` in the order they reached
// the streams, cut into pieces that went to one stream each.
struct kept_piece {
    bool to_error;
    size_t length;
};

struct file_task {
    std::string name;
    char kind[5];
    bool say_no_site;
    bool done;
    job_result result;
    char chosen[5];
    std::string bytes;
    std::vector<kept_piece> pieces;
};

// The streams that stand in for a thread's standard streams.
struct kept_streams {
    file_task* task = nullptr;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;
    bool error_first = false;
    std::vector<char> out_buffer, err_buffer;
};

struct side_by_side {
    run_of_files* run;
    std::vector<file_task> tasks; // a ring of `window` tasks
    size_t window;
    std::mutex lock;
    std::condition_variable work; // a task to take, or the end
    std::condition_variable done; // a task is done
    size_t issued = 0;            // tasks handed out so far
    size_t taken = 0;             // tasks the threads have taken
    size_t awaited = SIZE_MAX;    // the task the first thread waits for, if any
    bool finished = false;        // no more tasks will come
    std::atomic<bool> cancelled{false};
    stream_buffering buffering;
};
} // namespace

static void keep_bytes(kept_streams* k, bool to_error, const char* bytes, size_t n) {
    file_task* t = k->task;
    if (t == nullptr || n == 0) return;
    if (!t->pieces.empty() && t->pieces.back().to_error == to_error)
        t->pieces.back().length += n;
    else
        t->pieces.push_back(kept_piece{to_error, n});
    t->bytes.append(bytes, n);
}

static ssize_t kept_write_err(void* cookie, const char* bytes, size_t n) {
    keep_bytes(static_cast<kept_streams*>(cookie), true, bytes, n);
    return static_cast<ssize_t>(n);
}

// As the run's standard output does when streams_setup replaced it, standard
// error is written out before each write.
static ssize_t kept_write_out(void* cookie, const char* bytes, size_t n) {
    auto* k = static_cast<kept_streams*>(cookie);
    if (k->error_first) std::fflush(k->err);
    keep_bytes(k, false, bytes, n);
    return static_cast<ssize_t>(n);
}

static bool kept_open(kept_streams* k, const stream_buffering& b) {
    cookie_io_functions_t err_io{};
    err_io.write = kept_write_err;
    cookie_io_functions_t out_io{};
    out_io.write = kept_write_out;
    k->error_first = b.error_first;
    k->err = fopencookie(k, "w", err_io);
    k->out = fopencookie(k, "w", out_io);
    if (k->err == nullptr || k->out == nullptr) return false;
    k->out_buffer.resize(b.out_size > 0 ? b.out_size : 1);
    k->err_buffer.resize(b.err_size > 0 ? b.err_size : 1);
    return std::setvbuf(k->out, k->out_buffer.data(), b.out_mode, b.out_size) == 0 &&
           std::setvbuf(k->err, b.err_mode == _IONBF ? nullptr : k->err_buffer.data(), b.err_mode,
                        b.err_size) == 0;
}

static void kept_close(kept_streams* k) {
    k->task = nullptr;
    if (k->out != nullptr) std::fclose(k->out);
    if (k->err != nullptr) std::fclose(k->err);
    k->out = k->err = nullptr;
}

// What a thread does files with: a file state and streams of its own.
namespace {
struct task_doer {
    file_state fs;
    kept_streams k;
    bool opened = false;
};
} // namespace

static void doer_begin(task_doer* d, const side_by_side& sb) {
    d->opened = kept_open(&d->k, sb.buffering);
    if (d->opened) job_streams_set(d->k.out, d->k.err);
    run_state_init(&d->fs, *sb.run);
}

static void doer_end(task_doer* d) {
    job_streams_set(nullptr, nullptr);
    kept_close(&d->k);
    file_state_done(&d->fs);
}

// Takes the next task handed out (the caller holds the lock and has seen one),
// does it without the lock and marks it done.
static void take_and_do(side_by_side* sb, task_doer* d, std::unique_lock<std::mutex>* guard) {
    const size_t number = sb->taken++;
    file_task& t = sb->tasks[number % sb->window];
    guard->unlock();
    if (!sb->cancelled.load() && d->opened) {
        d->k.task = &t;
        if (t.say_no_site) std::fputs(msg_no_site, d->k.err);
        t.result = run_one(*sb->run, &d->fs, t.kind, t.name.c_str(), t.chosen);
        file_state_close(&d->fs);
        std::fflush(d->k.err);
        std::fflush(d->k.out);
        d->k.task = nullptr;
    } else if (!d->opened) {
        t.result = job_result{job_stops_run, ""};
    }
    guard->lock();
    t.done = true;
    if (number == sb->awaited) sb->done.notify_one();
}

// One thread: takes the tasks in the order they were handed out and does each.
static void* side_by_side_thread(void* arg) {
    // The thread was started with the run's signals blocked; so they stay.
    const outfile_signal_hold hold;
    auto* sb = static_cast<side_by_side*>(arg);
    task_doer d;
    doer_begin(&d, *sb);
    std::unique_lock<std::mutex> guard(sb->lock);
    for (;;) {
        sb->work.wait(guard, [&] { return sb->finished || sb->taken < sb->issued; });
        if (sb->taken >= sb->issued) break;
        take_and_do(sb, &d, &guard);
    }
    guard.unlock();
    doer_end(&d);
    return nullptr;
}

// Writes one file's pieces to the standard streams, each out at once, so they
// reach their descriptors in the order the job wrote them. The caller holds the
// run's signals.
static void write_task(const file_task& t) {
    size_t at = 0;
    for (const kept_piece& p : t.pieces) {
        std::FILE* to = p.to_error ? stderr : stdout;
        std::fwrite(t.bytes.data() + at, 1, p.length, to);
        std::fflush(to);
        at += p.length;
    }
}

// Whether a file wrote to standard output alone (or nothing), and its job did
// not stop the run: then its bytes may go out in one write with the next file's,
// since nothing can come between them and, were the write to fail, no later file
// would show anything before the run ends on it.
static bool only_output(const file_task& t) {
    if (t.result.code == job_stops_run) return false;
    for (const kept_piece& p : t.pieces)
        if (p.to_error) return false;
    return true;
}

// Writes the bytes gathered so far, then file `t`.
static void write_gathered(std::string* gather, const file_task& t) {
    if (!gather->empty()) {
        gather->append(t.bytes);
        std::fwrite(gather->data(), 1, gather->size(), stdout);
        std::fflush(stdout);
        gather->clear();
        return;
    }
    write_task(t);
}

// Files under way or waiting to be written, per thread.
static constexpr size_t tasks_per_thread = 4;

// The cores this process may run on.
static int core_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

static int run_side_by_side(run_of_files* run, name_source* names, bool say_no_site,
                            size_t threads) {
    side_by_side sb;
    sb.run = run;
    sb.window = tasks_per_thread * static_cast<size_t>(threads);
    sb.tasks.resize(sb.window);
    sb.buffering = streams_buffering();
    std::vector<pthread_t> ids;
    {
        // The threads never take the run's signals: the first thread does, and
        // holds them while it writes. It is one of the N, as it does files too.
        const outfile_signal_hold hold;
        for (size_t i = 1; i < threads; ++i) {
            pthread_t id;
            if (pthread_create(&id, nullptr, side_by_side_thread, &sb) != 0) break;
            ids.push_back(id);
        }
    }
    int result = 0;
    bool stopped = false, more = !ids.empty();
    std::string gather; // the bytes of files written together
    task_doer own;      // this thread's, when it does files itself
    bool own_begun = false;
    size_t written = 0, ready = 0; // ready: the slots filled, counted in sb.issued or not
    std::unique_lock<std::mutex> guard(sb.lock, std::defer_lock);
    for (;;) {
        // Hands out names while there is room and the kind of the next file is
        // known. Only this thread changes `issued` and `written`, and a slot past
        // `issued` is its alone: no other thread takes it before `issued` counts
        // it, a few at a time.
        while (more && ready - written < sb.window &&
               (run->row->kind != kc::run_first || std::strncmp(run->kind, "NONE", 4) != 0 ||
                ready == written)) {
            const char* name = names_next(names);
            if (name == nullptr) {
                more = false;
                break;
            }
            file_task& t = sb.tasks[ready % sb.window];
            t.name.assign(name);
            std::memcpy(t.kind, run->kind, 5);
            t.say_no_site = say_no_site;
            say_no_site = false;
            t.done = false;
            t.result = job_result{0, ""};
            std::memcpy(t.chosen, "NONE", 5);
            t.bytes.clear();
            t.pieces.clear();
            ++ready;
            if (ready - written <= threads || ready % threads == 0) {
                const std::lock_guard<std::mutex> publish(sb.lock);
                sb.issued = ready;
                sb.work.notify_all();
            }
        }
        guard.lock();
        if (ready != sb.issued) {
            sb.issued = ready;
            sb.work.notify_all();
        }
        if (written == sb.issued) break;
        // Rather than wait for the next file in the order of the names, this
        // thread does files itself while any are left to take.
        while (!sb.tasks[written % sb.window].done && sb.taken < sb.issued) {
            if (!own_begun) doer_begin(&own, sb);
            own_begun = true;
            take_and_do(&sb, &own, &guard);
        }
        sb.awaited = written;
        sb.done.wait(guard, [&] { return sb.tasks[written % sb.window].done; });
        sb.awaited = SIZE_MAX;
        // The files done from there on, in the order of the names, under one hold.
        size_t done_to = written;
        while (done_to < sb.issued && sb.tasks[done_to % sb.window].done)
            ++done_to;
        guard.unlock();
        {
            const outfile_signal_hold hold;
            for (; written < done_to && !stopped; ++written) {
                const file_task& t = sb.tasks[written % sb.window];
                if (only_output(t) && written + 1 < done_to &&
                    only_output(sb.tasks[(written + 1) % sb.window]))
                    gather.append(t.bytes); // written with the next, as one write
                else
                    write_gathered(&gather, t);
                if (std::strncmp(t.chosen, "NONE", 4) != 0 &&
                    std::strncmp(run->kind, "NONE", 4) == 0)
                    std::memcpy(run->kind, t.chosen, 5);
                const int code = t.result.code;
                if (code == job_stops_run) {
                    result = 1;
                    stopped = true;
                } else if (code != 0) {
                    result = code;
                }
                // What follows could not be written either: the run ends with the message.
                if (std::ferror(stdout)) stopped = true;
            }
        }
        if (stopped) break;
    }
    if (!guard.owns_lock()) guard.lock();
    sb.cancelled.store(true);
    sb.finished = true;
    sb.work.notify_all();
    guard.unlock();
    for (pthread_t id : ids)
        pthread_join(id, nullptr);
    if (own_begun) doer_end(&own);
    if (ids.empty()) return -1;
    return stopped ? result : names_end(*names, result);
}

// ---- The run ------------------------------------------------------------------------------

int run_files(const run_settings& s, bool named, int argc, char** argv, const met_record* logger) {
    run_of_files run{&s, job_row_of(s.mode), "NONE", logger};
    if (run.row == nullptr) return 0;
    std::memcpy(run.kind, s.spec_name, 5);
    name_source names;
    if (!names_begin(&names, s, argc, argv)) return 2;
    // Said once, before the first file, for the jobs that compute the sun.
    const bool say_no_site = run.row->uses_site && !named && !s.position_given;
    const int threads = s.jobs == 0 ? core_count() : s.jobs;
    if (threads > 1) {
        const int result =
            run_side_by_side(&run, &names, say_no_site, static_cast<size_t>(threads));
        if (result >= 0) return result;
        // No thread could be started: the files go one at a time.
    }
    // The file state lives for the run, each file's reader closed after its job.
    file_state fs;
    run_state_init(&fs, run);
    const int result = run_in_turn(&run, &fs, &names, say_no_site);
    file_state_done(&fs);
    return result;
}

// ---- A day of slices ----------------------------------------------------------------------

int run_slices(const run_settings& s, bool named, int argc, char** argv, const met_record* logger) {
    name_source names;
    if (!names_begin(&names, s, argc, argv)) return 2;
    // A set's slices are judged together: every name is taken before the first line.
    std::vector<std::unique_ptr<char, void (*)(void*)>> kept;
    std::vector<const char*> list;
    while (const char* name = names_next(&names)) {
        kept.emplace_back(strdup(name), std::free);
        if (kept.back() == nullptr) {
            std::fputs(msg_slices_no_memory, stderr);
            return 2;
        }
        list.push_back(kept.back().get());
    }
    const slice_settings settings{
        s.swap,
        s.stats,
        s.site,
        named || s.position_given != 0,
        site_air{s.pressure_hpa, s.pressure_given, s.temperature_c, s.temperature_given},
        logger,
        job_err()}; // the slices' readers say their notes, unlike those of plain -J
    const int result = slices_json(list.data(), list.size(), settings);
    streams_end_job();
    return names_end(names, result);
}
