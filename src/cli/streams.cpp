// streams.cpp: the standard streams as the run finds them and as it uses them.
//
// A descriptor among 0, 1 and 2 that was left closed is opened on /dev/null
// before anything else is opened; otherwise the first file the run opens (a bnr
// file, quorix.out) would take its number and receive the lines meant for the
// stream. Standard input and output are opened read-only, so a closed standard
// output still cannot be written (writes fail with EBADF as on the closed
// descriptor) and the run still ends with status 1. Standard error is opened
// for writing: a caller who closed it chose to have none, and its lines are
// dropped without changing the status.
//
// Standard error is unbuffered by default, which costs one write for every line
// of the short listing. When it is no terminal it gets a full buffer, and
// standard output is replaced by a stream that flushes standard error before
// each write to descriptor 1. Standard error's bytes then always reach their
// descriptor before any standard-output byte written after them, and never
// ahead of one written before them, so every redirection, one file for both
// streams included, gets the bytes in the order an unbuffered standard error
// gives. The new standard output buffers as the C library's own would
// (line-buffered on a terminal, else a block of the descriptor's st_blksize, at
// most BUFSIZ), so its writes fall where they did. Both streams are also written
// out at the end of every file's job (and standard error after the line that
// names a file it loads), so a run killed mid-way loses at most the lines of
// the file it was at; writing standard error out early never changes the order
// of the bytes, only when they arrive. std::exit flushes both.
//
// A simpler design, the C library's own standard output and a flush of each
// stream at every job boundary, would let a job whose standard output outgrows
// its buffer (-B of a large directory) write that buffer ahead of standard-error
// lines printed before it, which one log of both streams would show.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/cli.h"

static char streams_error_buffer[BUFSIZ];
static char streams_output_buffer[BUFSIZ];
// Set once by streams_setup, before any thread but the first runs.
static stream_buffering streams_kept{false, _IOFBF, BUFSIZ, _IONBF, 0};

static void streams_fill_closed() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is fd itself, since 0 .. fd-1 are open by now.
        const int got = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (got >= 0 && got != fd) close(got);
    }
}

// The write function of the replaced standard output. A short count tells the
// C library that the write failed, which marks the stream's error.
static ssize_t streams_write_output(void*, const char* bytes, size_t n) {
    std::fflush(stderr);
    size_t done = 0;
    while (done < n) {
        const ssize_t wrote = write(STDOUT_FILENO, bytes + done, n - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    return static_cast<ssize_t>(done);
}

void streams_setup() {
    streams_fill_closed();
    // Standard output buffers as the C library's own does: a line at a time on
    // a terminal, else a block of the descriptor's st_blksize, at most BUFSIZ.
    int mode = _IOFBF;
    size_t size = BUFSIZ;
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0) {
        if (S_ISCHR(st.st_mode) && isatty(STDOUT_FILENO)) mode = _IOLBF;
        if (st.st_blksize > 0 && st.st_blksize < BUFSIZ) size = static_cast<size_t>(st.st_blksize);
    }
    streams_kept = stream_buffering{false, mode, size, _IONBF, 0};
    if (isatty(STDERR_FILENO)) return;
    cookie_io_functions_t io{};
    io.write = streams_write_output;
    std::FILE* output = fopencookie(nullptr, "w", io);
    if (output == nullptr) return;
    if (std::setvbuf(output, streams_output_buffer, mode, size) != 0 ||
        std::setvbuf(stderr, streams_error_buffer, _IOFBF, sizeof streams_error_buffer) != 0) {
        std::fclose(output);
        return;
    }
    stdout = output;
    streams_kept = stream_buffering{true, mode, size, _IOFBF, sizeof streams_error_buffer};
}

stream_buffering streams_buffering() {
    return streams_kept;
}

void streams_end_job() {
    std::fflush(stderr);
    std::fflush(stdout);
}
