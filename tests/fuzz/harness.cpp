#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#ifdef QUORIX_FUZZ_BUILD
#include <sys/mman.h>
#endif

#include "opus/opus.h"
#include "output/output.h"
#include "state/state.h"

namespace fuzz {

// Plain arrays and descriptors, no objects with destructors: the exit handler
// that removes the directory must find them intact whatever order the static
// destructors run in.
static char harness_dir[4096];
static int harness_dir_fd = -1;
static int harness_home_fd = -1;

static void harness_remove_dir() {
    std::error_code ec;
    std::filesystem::remove_all(harness_dir, ec);
}

static void harness_make_dir() {
    const char* base = std::getenv("TMPDIR");
    const int n = std::snprintf(harness_dir, sizeof harness_dir, "%s/quorix-fuzz-XXXXXX",
                                base != nullptr && *base != '\0' ? base : "/tmp");
    if (n < 0 || static_cast<size_t>(n) >= sizeof harness_dir) std::abort();
    harness_home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (harness_home_fd < 0 || mkdtemp(harness_dir) == nullptr) std::abort();
    harness_dir_fd = open(harness_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (harness_dir_fd < 0 || std::atexit(harness_remove_dir) != 0) std::abort();
}

static std::string harness_large_name;
static int harness_large_fd = -1;

// The OPUS file of the input being run, as put_opus_file or put_large_file made
// it: its name (empty: none) and, for a small one, its bytes.
static std::string harness_opus_name;
static const uint8_t* harness_opus_data = nullptr;
static size_t harness_opus_size = 0;
static bool harness_opus_large = false;

#ifdef QUORIX_FUZZ_BUILD
// opus_init of the input's name: the image of its bytes, or a reader of the
// large file through a copy of its descriptor; any other name is opened as always.
static int harness_open(opus_file** fp, const char* path) {
    if (harness_opus_name.empty() || harness_opus_name != path) return -1;
    if (harness_opus_large) {
        const int fd = fcntl(harness_large_fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return 0;
        if (opus_open_descriptor(fp, fd)) return 1;
    } else if (opus_open_image(fp, harness_opus_data, harness_opus_size)) {
        return 1;
    }
    errno = ENOMEM;
    return 0;
}
#endif

static ssize_t harness_drop(void*, const char*, size_t n) {
    return static_cast<ssize_t>(n);
}

static bool harness_is_null_device(int fd) {
    struct stat st, null_st;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && stat("/dev/null", &null_st) == 0 &&
           st.st_rdev == null_st.st_rdev;
}

// A standard stream whose descriptor is the null device (libFuzzer's
// -close_fd_mask) becomes a stream that drops its bytes without a system call:
// the jobs format every line as before, and nothing of it was read either way.
// Standard error so loses its one write per line.
static void harness_quiet_streams() {
    cookie_io_functions_t io{};
    io.write = harness_drop;
    if (harness_is_null_device(STDOUT_FILENO))
        if (std::FILE* s = fopencookie(nullptr, "w", io)) stdout = s;
    if (harness_is_null_device(STDERR_FILENO))
        if (std::FILE* s = fopencookie(nullptr, "w", io)) stderr = s;
}

// Made once, with the scratch directory: the fuzz build's input comes from
// memory and its output files go to a sink (opus_open_hook, outfile_to_sink).
static void harness_setup() {
    harness_make_dir();
    harness_quiet_streams();
#ifdef QUORIX_FUZZ_BUILD
    opus_open_hook = harness_open;
    outfile_to_sink = true;
#endif
}

// Removes everything the input left in the scratch directory but the large
// file, which put_large_file keeps in step with each input.
static void harness_empty_dir() {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(harness_dir, ec), end; !ec && it != end;
         it.increment(ec))
        if (harness_large_name.empty() || it->path().filename() != harness_large_name)
            std::filesystem::remove_all(it->path(), ec);
}

int cut_windows(int swap) {
    mws_setup setup{};
    int rc = opusmws_prepare(&setup);
    if (rc == 0)
        rc =
            opusmws_cut(*state(), initialize(state(), setup.file_name, "NONE", swap), &setup, swap);
    mws_setup_done(&setup);
    return rc;
}

file_state* state() {
    static file_state fs;
    static bool started = false;
    if (!started) {
        file_state_init(&fs, site_info{}, site_air{});
        fs.notes = stderr; // as the run's rows that say them
        started = true;
    }
    return &fs;
}

void in_scratch(const std::function<void()>& job) {
    if (harness_dir_fd < 0) harness_setup();
    if (fchdir(harness_dir_fd) != 0) std::abort();
    job();
    file_state_close(state());
    harness_opus_name.clear();
    if (fchdir(harness_home_fd) != 0) std::abort();
    harness_empty_dir();
}

bool put_file(const std::string& name, const uint8_t* data, size_t size) {
    std::FILE* fp = std::fopen(name.c_str(), "wb");
    if (!fp) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, fp) == size;
    return std::fclose(fp) == 0 && ok;
}

bool put_opus_file(const std::string& name, const uint8_t* data, size_t size) {
    harness_opus_name = name;
    harness_opus_data = data;
    harness_opus_size = size;
    harness_opus_large = false;
#ifdef QUORIX_FUZZ_BUILD
    return true;
#else
    return put_file(name, data, size);
#endif
}

static bool harness_write_at(int fd, const uint8_t* data, size_t size, int64_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

// The large file stays open and in place from one input to the next; only what
// the last input changed is written again.
static size_t harness_large_head = 0; // bytes of the last input at offset 0

// The gap below large_copy_at: "ENDE" again and again. An item header read from
// it, at any alignment and in either byte order, has an unknown type and a
// length of 17 477 words or more, which the parameter walks count off the block
// while they step on by the 8 header bytes alone: a block running into the gap
// ends after one item per 35 KB of its length. A zero byte in the filler would
// give some alignment a short length ("END\0" read swapped at an odd offset
// counts 146 bytes per item, and zeros count 8), and the walk would list the
// same item over and over for the whole block: tens of milliseconds an input. A
// directory entry read from the gap points past the end of the file.
static const std::vector<uint8_t>& harness_gap() {
    static const std::vector<uint8_t> gap = [] {
        std::vector<uint8_t> g(static_cast<size_t>(large_copy_at));
        for (size_t i = 0; i < g.size(); ++i)
            g[i] = static_cast<uint8_t>("ENDE"[i % 4]);
        return g;
    }();
    return gap;
}

bool put_large_file(const std::string& name, const uint8_t* data, size_t size) {
    const std::vector<uint8_t>& gap = harness_gap();
    if (size > gap.size()) return false;
    if (harness_large_fd < 0 || name != harness_large_name) {
        if (harness_large_fd >= 0) close(harness_large_fd);
        harness_large_name = name;
#ifdef QUORIX_FUZZ_BUILD
        harness_large_fd = memfd_create(name.c_str(), MFD_CLOEXEC);
#else
        harness_large_fd = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
#endif
        if (harness_large_fd < 0 ||
            !harness_write_at(harness_large_fd, gap.data(), gap.size(), 0)) {
            harness_large_name.clear();
            return false;
        }
        harness_large_head = 0;
    }
    const int fd = harness_large_fd;
    const bool ok = harness_write_at(fd, data, size, 0) &&
                    (harness_large_head <= size ||
                     harness_write_at(fd, gap.data() + size, harness_large_head - size,
                                      static_cast<int64_t>(size))) &&
                    ftruncate(fd, static_cast<off_t>(large_copy_at)) == 0 &&
                    harness_write_at(fd, data, size, large_copy_at) &&
                    (size > 0 || ftruncate(fd, static_cast<off_t>(large_copy_at + 1)) == 0);
    harness_large_head = size;
    if (ok) {
        harness_opus_name = name;
        harness_opus_large = true;
    } else {
        // Start from a fresh file next time rather than from one half written.
        close(fd);
        harness_large_fd = -1;
        harness_large_name.clear();
    }
    return ok;
}

static bool harness_read_i32(int fd, int64_t offset, bool swapped, int64_t* value) {
    uint8_t b[4];
    if (offset < 0 || pread(fd, b, 4, static_cast<off_t>(offset)) != 4) return false;
    if (swapped) {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
    int32_t v;
    std::memcpy(&v, b, 4);
    *value = v;
    return true;
}

bool large_directory_fits(int32_t max_entries) {
    if (harness_large_fd < 0) return false;
    struct stat st;
    if (fstat(harness_large_fd, &st) != 0) return false;
    for (bool swapped : {false, true}) {
        int64_t dir, count;
        if (!harness_read_i32(harness_large_fd, 12, swapped, &dir) ||
            !harness_read_i32(harness_large_fd, dir - 4, swapped, &count))
            continue; // no walk, no search
        if (count > max_entries) return false;
        // The listings show entry 0, the directory's own, and entry 1 whatever
        // the count says.
        for (int64_t i = 0; i < std::max<int64_t>(count, 2); ++i) {
            int64_t length;
            if (!harness_read_i32(harness_large_fd, dir + 12 * i + 4, swapped, &length)) break;
            // The jobs take the length in bytes as the 32-bit product of the words
            // and 4, which a negative count of words can make near 2^31.
            const auto bytes = static_cast<int32_t>(static_cast<uint32_t>(length) * 4u);
            if (bytes > st.st_size) return false;
        }
    }
    return true;
}

} // namespace fuzz
