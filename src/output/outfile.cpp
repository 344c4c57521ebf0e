// outfile.cpp: output files that appear whole or not at all. A file is written
// under a temporary name in the directory of its real name and renamed over that
// name only when every byte was written and the file closed; any failure removes
// the temporary file, so the file that was there before stays as it was and no
// file cut short ever carries the real name.
//
// The temporary file is created with O_EXCL and the mode 0666, which the umask
// (and a default ACL of the directory) reduce exactly as they reduce a file that
// fopen creates. What is at the real name decides how it is written:
//   nothing            a new file
//   a regular file     replaced; refused when this user may not write it
//   a symbolic link    replaced, the link itself and not what it points to
//   a directory        refused, as fopen refuses it
//   anything else      a device, a pipe or a socket: opened and written in place,
//                      since renaming over it would replace the node itself
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output/formats.h"
#include "output/output.h"

// Attempts at a free temporary name before creation counts as failed.
static constexpr int outfile_attempts = 64;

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

// Creates a new temporary file beside f->path; its descriptor, or -1 with errno set.
static int outfile_create_temp(out_file* f) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t state =
        outfile_mix((static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                    (static_cast<uint64_t>(now.tv_sec) << 20));
    for (int attempt = 0; attempt < outfile_attempts; ++attempt) {
        state = outfile_mix(state);
        if (!outfile_temp_name(f, state)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd = open(f->temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int outfile_open(out_file* f, const char* path) {
    f->fp = nullptr;
    f->temp[0] = '\0';
    const size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof f->path) {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return 1;
    }
    std::memcpy(f->path, path, length + 1);

    struct stat st;
    if (lstat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return 1;
        }
        // A file this user may not write is not replaced behind its back.
        if (S_ISREG(st.st_mode) && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return 1;
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            f->fp = std::fopen(path, "wb");
            return f->fp != nullptr ? 0 : 1;
        }
    } else if (errno != ENOENT) {
        return 1;
    }

    const int fd = outfile_create_temp(f);
    if (fd < 0) {
        f->temp[0] = '\0';
        return 1;
    }
    f->fp = fdopen(fd, "wb");
    if (f->fp == nullptr) {
        const int reason = errno;
        close(fd);
        unlink(f->temp);
        f->temp[0] = '\0';
        errno = reason;
        return 1;
    }
    return 0;
}

int outfile_commit(out_file* f) {
    if (f->fp == nullptr) return EOF;
    const bool had_error = std::ferror(f->fp) != 0;
    const bool closed = std::fclose(f->fp) == 0;
    f->fp = nullptr;
    if (f->temp[0] == '\0') return closed && !had_error ? 0 : EOF;
    const bool done = closed && !had_error && std::rename(f->temp, f->path) == 0;
    if (!done) unlink(f->temp);
    f->temp[0] = '\0';
    return done ? 0 : EOF;
}

void outfile_discard(out_file* f) {
    if (f->fp != nullptr) std::fclose(f->fp);
    f->fp = nullptr;
    if (f->temp[0] != '\0') unlink(f->temp);
    f->temp[0] = '\0';
}
