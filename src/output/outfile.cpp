// outfile.cpp: output files that appear whole or not at all. A file is written
// under a temporary name in the directory of its real name and renamed over that
// name only when every byte was written and the file closed; any failure, and any
// signal from outside whose default action ends a run (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF), removes
// the temporary file, so the file that was there before stays as it was and no
// file cut short ever carries the real name. Nothing is synced to disk: a power
// cut is not covered.
//
// A new file is created with O_EXCL and the mode 0666, which the umask (and a
// default ACL of the directory) reduce exactly as they reduce a file that fopen
// creates. What is at the real name decides how it is written:
//   nothing            a new file
//   a regular file     replaced, keeping its permission bits, and its owner and
//                      group where this user may set them; refused when this
//                      user may not write it. Written in place (truncated and
//                      rewritten, not all or nothing) when it has other hard
//                      links, which must see the new content, or when no new
//                      file may be made in its directory, or when the rename
//                      over it is refused (another user's file in a directory
//                      with the sticky bit, as /tmp)
//   a symbolic link    followed: what it ends at is written as above, the
//                      temporary file beside it, and the link stays
//   a directory        refused, as fopen refuses it
//   anything else      a device, a pipe or a socket: opened and written in place,
//                      since renaming over it would replace the node itself
//
// The names of the temporary files being written are kept in a table the signal
// handler reads. The table only changes with those signals blocked, so the
// handler never sees a name half written, nor one of a file not (or no longer)
// this run's.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output/formats.h"
#include "output/output.h"

// Attempts at a free temporary name before creation counts as failed.
static constexpr int outfile_attempts = 64;
// Symbolic links followed from the name before it counts as a loop, as the
// kernel's own limit.
static constexpr int outfile_max_links = 40;

// ---- Temporary files a signal removes ----------------------------------------------------
// Slots for the temporary files open at once; the export and the cutter write
// one at a time. A file beyond them is still written whole, only not removed on
// a signal.
static constexpr int outfile_slots = 4;
static char outfile_pending[outfile_slots][sizeof(out_file::temp)];
static volatile sig_atomic_t outfile_pending_used[outfile_slots];

// Every signal that can come from outside (a user, a batch system's limits, a
// profiler's timer) and whose default action ends the process. SIGXFSZ is
// ignored instead (outfile_setup_signals).
static constexpr int outfile_signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGPIPE, SIGQUIT, SIGALRM,
                                          SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};

static sigset_t outfile_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : outfile_signals)
        sigaddset(&set, sig);
    return set;
}

// The holds of the calling thread now open: one inside another costs nothing.
static thread_local int outfile_holds = 0;

outfile_signal_hold::outfile_signal_hold() {
    if (outfile_holds++ > 0) return;
    const sigset_t set = outfile_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, &old);
}

outfile_signal_hold::~outfile_signal_hold() {
    if (--outfile_holds > 0) return;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The handled signals are also held while the table and the files it names change.
using outfile_signals_blocked = outfile_signal_hold;

static void outfile_note_pending(const char* temp) {
    for (int i = 0; i < outfile_slots; ++i) {
        if (outfile_pending_used[i]) continue;
        std::memcpy(outfile_pending[i], temp, std::strlen(temp) + 1);
        outfile_pending_used[i] = 1;
        return;
    }
}

static void outfile_drop_pending(const char* temp) {
    for (int i = 0; i < outfile_slots; ++i) {
        if (outfile_pending_used[i] && std::strcmp(outfile_pending[i], temp) == 0) {
            outfile_pending_used[i] = 0;
            return;
        }
    }
}

// Removes the temporary files, then ends the run by the same signal with its
// default action, so the status is 128 + its number as for a run without the
// handler. Only async-signal-safe calls.
static void outfile_on_signal(int sig) {
    for (int i = 0; i < outfile_slots; ++i)
        if (outfile_pending_used[i]) unlink(outfile_pending[i]);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig); // not reached: the default action of these signals ends the run
}

void outfile_setup_signals() {
    // A write past the file-size limit then fails with EFBIG, as a full disk does.
    signal(SIGXFSZ, SIG_IGN);
    for (int sig : outfile_signals) {
        struct sigaction old = {};
        if (sigaction(sig, nullptr, &old) != 0) continue;
        // A signal the run was started with ignored (nohup, a background job of
        // a script) stays ignored.
        if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction action = {};
        action.sa_handler = outfile_on_signal;
        action.sa_mask = outfile_signal_set();
        sigaction(sig, &action, nullptr);
    }
}

// ---- Names ----------------------------------------------------------------------------------

// A 64-bit mix (splitmix64) of the process, the clock and the attempt: the
// suffix only has to differ from names already in the directory, which O_EXCL
// then checks.
static uint64_t outfile_mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Writes into f->temp the directory part of f->path, a dot, the file's own name,
// a dot and six letters or digits drawn from `seed`; false when it does not fit.
static bool outfile_temp_name(out_file* f, uint64_t seed) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    char suffix[7];
    for (int i = 0; i < 6; ++i) {
        suffix[i] = letters[seed % (sizeof letters - 1)];
        seed /= sizeof letters - 1;
    }
    suffix[6] = '\0';
    const char* slash = std::strrchr(f->path, '/');
    const int dir_length = slash != nullptr ? static_cast<int>(slash - f->path) + 1 : 0;
    const char* base = f->path + dir_length;
    const int n =
        std::snprintf(f->temp, sizeof f->temp, fmt_outfile_temp, dir_length, f->path, base, suffix);
    return n > 0 && n < static_cast<int>(sizeof f->temp);
}

// Follows the symbolic links from `path` to the name they end at, written into
// f->path. true with *st its lstat (st_mode 0 when nothing is there); false with
// errno set for a loop, a name too long or a name that cannot be looked up.
static bool outfile_follow(out_file* f, const char* path, struct stat* st) {
    const size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof f->path) {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    std::memcpy(f->path, path, length + 1);
    for (int links = 0;; ++links) {
        if (lstat(f->path, st) != 0) {
            if (errno != ENOENT) return false;
            st->st_mode = 0;
            return true;
        }
        if (!S_ISLNK(st->st_mode)) return true;
        if (links == outfile_max_links) {
            errno = ELOOP;
            return false;
        }
        char target[sizeof f->path];
        const ssize_t n = readlink(f->path, target, sizeof target);
        if (n < 0) return false;
        if (n == 0 || n >= static_cast<ssize_t>(sizeof target)) {
            errno = n == 0 ? ENOENT : ENAMETOOLONG;
            return false;
        }
        target[n] = '\0';
        // A relative target is read from the directory of the link.
        const char* slash = std::strrchr(f->path, '/');
        const size_t dir_length =
            target[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - f->path) + 1;
        if (dir_length + static_cast<size_t>(n) >= sizeof f->path) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(f->path + dir_length, target, static_cast<size_t>(n) + 1);
    }
}

// ---- Opening ----------------------------------------------------------------------------------

// Creates a new temporary file beside f->path with `mode` and notes it for the
// signal handler; its descriptor, or -1 with errno set.
static int outfile_create_temp(out_file* f, mode_t mode) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t state =
        outfile_mix((static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                    (static_cast<uint64_t>(now.tv_sec) << 20));
    const outfile_signals_blocked blocked;
    for (int attempt = 0; attempt < outfile_attempts; ++attempt) {
        state = outfile_mix(state);
        if (!outfile_temp_name(f, state)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd = open(f->temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) outfile_note_pending(f->temp);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the new file the owner and group of the file it replaces where this user
// may, then its permission bits; set-user-ID and set-group-ID only when both
// owner and group are kept.
static void outfile_keep_owner_and_mode(int fd, const struct stat* old) {
    struct stat now = {};
    bool kept = fstat(fd, &now) == 0 && now.st_uid == old->st_uid && now.st_gid == old->st_gid;
    if (!kept) kept = fchown(fd, old->st_uid, old->st_gid) == 0;
    if (!kept && fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0) {
        // The group of this user stays; the bits below still apply.
    }
    const mode_t bits = old->st_mode & (kept ? 07777 : 0777);
    if (fchmod(fd, bits) != 0) {
        // The file stays 0600, more private than the one it replaces.
    }
}

// Opens f->path itself for writing (truncated); no temporary file.
static int outfile_open_in_place(out_file* f) {
    f->temp[0] = '\0';
    f->fp = std::fopen(f->path, "wb");
    return f->fp != nullptr ? 0 : 1;
}

// Removes the temporary file and its note.
static void outfile_remove_temp(out_file* f) {
    const outfile_signals_blocked blocked;
    unlink(f->temp);
    outfile_drop_pending(f->temp);
    f->temp[0] = '\0';
}

#ifdef QUORIX_FUZZ_BUILD
bool outfile_to_sink = false;

static ssize_t outfile_sink_write(void*, const char*, size_t n) {
    return static_cast<ssize_t>(n);
}

// Once the name is looked up, the bytes go to a stream that takes them all and
// keeps none: no file is made, renamed or removed.
static int outfile_open_sink(out_file* f, const struct stat* st) {
    if (S_ISDIR(st->st_mode)) {
        errno = EISDIR;
        return 1;
    }
    cookie_io_functions_t io{};
    io.write = outfile_sink_write;
    f->fp = fopencookie(nullptr, "wb", io);
    return f->fp != nullptr ? 0 : 1;
}
#endif

int outfile_open(out_file* f, const char* path) {
    f->fp = nullptr;
    f->temp[0] = '\0';
    struct stat st = {};
    if (!outfile_follow(f, path, &st)) return 1;
#ifdef QUORIX_FUZZ_BUILD
    if (outfile_to_sink) return outfile_open_sink(f, &st);
#endif
    const bool exists = st.st_mode != 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return 1;
        }
        if (!S_ISREG(st.st_mode)) return outfile_open_in_place(f);
        // A file this user may not write is not replaced behind its back.
        if (faccessat(AT_FDCWD, f->path, W_OK, AT_EACCESS) != 0) return 1;
        if (st.st_nlink > 1) return outfile_open_in_place(f);
    }

    // A file that replaces another starts private and takes the old bits once its
    // owner is settled, so no one else may open it in between.
    const int fd = outfile_create_temp(f, exists ? 0600 : 0666);
    if (fd < 0) {
        const int reason = errno;
        f->temp[0] = '\0';
        if (exists && (reason == EACCES || reason == EPERM)) return outfile_open_in_place(f);
        errno = reason;
        return 1;
    }
    if (exists) outfile_keep_owner_and_mode(fd, &st);
    f->fp = fdopen(fd, "wb");
    if (f->fp == nullptr) {
        const int reason = errno;
        close(fd);
        outfile_remove_temp(f);
        errno = reason;
        return 1;
    }
    return 0;
}

// Copies the whole temporary file into the file at f->path, opened as it is
// (truncated, never created: the file is there, and in a sticky directory an
// open that may create is refused for another user's file); true when every byte
// was written and the file closed.
static bool outfile_copy_in_place(const out_file* f) {
    const int from = open(f->temp, O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    const int to = open(f->path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    bool ok = to >= 0;
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    close(from);
    if (to >= 0 && close(to) != 0) ok = false;
    return ok;
}

int outfile_commit(out_file* f) {
    if (f->fp == nullptr) return EOF;
    const bool had_error = std::ferror(f->fp) != 0;
    const bool closed = std::fclose(f->fp) == 0;
    f->fp = nullptr;
    if (f->temp[0] == '\0') return closed && !had_error ? 0 : EOF;
    bool written = closed && !had_error;
    bool renamed = false;
    int reason = 0;
    {
        const outfile_signals_blocked blocked;
        renamed = written && std::rename(f->temp, f->path) == 0;
        reason = errno;
    }
    // A rename the directory refuses though the file may be written (the sticky
    // bit: another user's file) leaves the file to be written in place, as in a
    // directory where no new file may be made. The temporary file stays noted
    // for the signals until it is gone.
    if (written && !renamed && (reason == EPERM || reason == EACCES))
        written = outfile_copy_in_place(f);
    else
        written = renamed;
    {
        const outfile_signals_blocked blocked;
        if (!renamed) unlink(f->temp);
        outfile_drop_pending(f->temp);
    }
    f->temp[0] = '\0';
    return written ? 0 : EOF;
}

void outfile_discard(out_file* f) {
    if (f->fp != nullptr) std::fclose(f->fp);
    f->fp = nullptr;
    if (f->temp[0] != '\0') outfile_remove_temp(f);
}
