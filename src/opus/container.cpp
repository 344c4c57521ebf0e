// container.cpp: the OPUS container: directory walk, search by type, spectrum
// data blocks, byte reversal, and the -B block listing.
//
// What is read of a file (32-bit signed numbers in the file's byte order):
//   offset    width  content
//   12        4      D, file offset of the directory
//   D - 4     4      count, directory entries in use, entry 0 included
//   D + 12·i  12     entry i: type code, length in 4-byte words, block offset
// Entry 0 describes the directory itself. A data block is count float32 values.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "astro/astro.h"
#include "opus/formats.h"
#include "opus/opus.h"

char opus_error[opus_error_size] = "";
int dir_index = 0;

static bool seek_to(std::FILE* fp, int64_t offset) {
    return offset >= 0 && std::fseek(fp, static_cast<long>(offset), SEEK_SET) == 0;
}

// Reads n bytes at `offset`. A stream on a file descriptor is read with pread,
// which costs one system call and leaves the stream's own position and buffer
// alone (every reader here positions itself before it reads); other streams, such
// as memory streams, seek and read.
static bool read_at(std::FILE* fp, int64_t offset, void* buffer, size_t n) {
    if (offset < 0) return false;
    const int fd = fileno(fp);
    if (fd < 0) return seek_to(fp, offset) && std::fread(buffer, 1, n, fp) == n;
    auto* p = static_cast<char*>(buffer);
    while (n > 0) {
        const ssize_t got = pread(fd, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        offset += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

static bool read_i32_at(std::FILE* fp, int64_t offset, int32_t* value) {
    return read_at(fp, offset, value, 4);
}

static bool read_entry(std::FILE* fp, dir_entry* e) {
    return std::fread(&e->type, 4, 1, fp) == 1 && std::fread(&e->length, 4, 1, fp) == 1 &&
           std::fread(&e->offset, 4, 1, fp) == 1;
}

static bool read_entry_at(std::FILE* fp, int64_t offset, dir_entry* e) {
    unsigned char raw[12];
    if (!read_at(fp, offset, raw, sizeof raw)) return false;
    std::memcpy(&e->type, raw, 4);
    std::memcpy(&e->length, raw + 4, 4);
    std::memcpy(&e->offset, raw + 8, 4);
    return true;
}

// D and count, in the machine's order. The walk reads both at every step; files
// keep the count just before the directory, near the start, so one read of the
// first bytes usually gives both.
static bool read_directory_head(std::FILE* fp, int32_t* dir, int32_t* count) {
    unsigned char head[64];
    const int fd = fileno(fp);
    ssize_t got = fd >= 0 ? pread(fd, head, sizeof head, 12) : -1;
    if (got < 4) return read_i32_at(fp, 12, dir) && read_i32_at(fp, int64_t{*dir} - 4, count);
    std::memcpy(dir, head, 4);
    const int64_t at = int64_t{*dir} - 4 - 12; // the count's place in head
    if (at >= 0 && at + 4 <= got) {
        std::memcpy(count, head + at, 4);
        return true;
    }
    return read_i32_at(fp, int64_t{*dir} - 4, count);
}

// Files up to this size are read whole into a memory stream when they are
// opened: the jobs search the directory and seek to parameter blocks again and
// again, and on a memory stream a seek costs no system call.
static constexpr long small_file = 1L << 20;

// The open file `fp` as a memory stream of its `size` bytes, or null (then `fp`
// is used as it is). The memory belongs to the stream and goes with its close.
static std::FILE* read_into_memory(std::FILE* fp, long size) {
    // One byte more than the file: the C library may put a terminating zero
    // behind what was written, and it must not land on the file's last byte.
    std::FILE* mem = fmemopen(nullptr, static_cast<size_t>(size) + 1, "w+b");
    if (mem == nullptr) return nullptr;
    char buffer[16384];
    long left = size;
    while (left > 0) {
        const size_t want =
            left < static_cast<long>(sizeof buffer) ? static_cast<size_t>(left) : sizeof buffer;
        if (std::fread(buffer, 1, want, fp) != want || std::fwrite(buffer, 1, want, mem) != want)
            break;
        left -= static_cast<long>(want);
    }
    if (left != 0 || std::fflush(mem) != 0 || std::fseek(mem, 0, SEEK_SET) != 0) {
        std::fclose(mem);
        return nullptr;
    }
    return mem;
}

int opus_init(std::FILE** fp, const char* path) {
    *fp = std::fopen(path, "rb");
    if (*fp == nullptr) return 0;
    struct stat st;
    if (fstat(fileno(*fp), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        st.st_size <= small_file) {
        std::FILE* mem = read_into_memory(*fp, static_cast<long>(st.st_size));
        if (mem != nullptr) {
            std::fclose(*fp);
            *fp = mem;
        } else {
            std::rewind(*fp);
        }
    }
    return 1;
}

int get_dirblk(std::FILE* fp, int32_t* type, int32_t* length, int32_t* offset) {
    int32_t dir;
    dir_entry e;
    if (!read_i32_at(fp, 12, &dir) || !read_entry_at(fp, dir, &e)) return 0;
    *type = e.type;
    *length = e.length;
    *offset = e.offset;
    return 1;
}

int get_firstblk(std::FILE* fp, int32_t* type, int32_t* length, int32_t* offset, int32_t* count) {
    int32_t dir, n;
    dir_entry e;
    if (!read_directory_head(fp, &dir, &n) || !read_entry_at(fp, int64_t{dir} + 12, &e)) return 0;
    *count = n;
    *type = e.type;
    *length = e.length;
    *offset = e.offset;
    dir_index = 0;
    return 1;
}

// Returns entry dir_index + 2. Reading entries 1 .. k in turn succeeds exactly when
// entry 1 starts inside the file and entry k can be read whole, so only entry k is
// read: the walk costs one entry per step instead of re-reading the directory.
int get_nextblk(std::FILE* fp, int32_t* type, int32_t* length, int32_t* offset) {
    int32_t dir, n;
    if (!read_directory_head(fp, &dir, &n)) return 0;
    if (dir_index < 0 || int64_t{dir_index} >= int64_t{n} - 2) return 0;
    const int64_t first = int64_t{dir} + 12;
    dir_entry e;
    if (first < 0 || !read_entry_at(fp, first + 12 * (int64_t{dir_index} + 1), &e)) return 0;
    *type = e.type;
    *length = e.length;
    *offset = e.offset;
    ++dir_index;
    return 1;
}

int opus_searchdir(std::FILE* fp, int32_t type, int32_t* length, int32_t* offset, int swap) {
    int32_t dir, n;
    if (!read_i32_at(fp, 12, &dir)) return 0;
    if (swap) swapem(&dir, 4);
    if (!read_i32_at(fp, int64_t{dir} - 4, &n)) return 0;
    if (swap) swapem(&n, 4);
    if (n < 2 || !seek_to(fp, int64_t{dir} + 12)) return 0;
    for (int32_t i = 1; i < n; ++i) {
        dir_entry e;
        if (!read_entry(fp, &e)) return 0;
        if (swap) swapem(&e.type, 4);
        if ((e.type & block_type_mask) == type) {
            if (swap) {
                swapem(&e.length, 4);
                swapem(&e.offset, 4);
            }
            *length = e.length;
            *offset = e.offset;
            return 1;
        }
    }
    return 0;
}

// A value times the scale factor, formed in double and rounded back to single
// precision.
static inline float scale_value(float v, double scale) {
    return static_cast<float>(static_cast<double>(v) * scale);
}

// A reversal needs 1 <= npt <= count. When the point count disagrees with the block
// that way, reversing part of it would put the values on the wrong wavenumbers, so
// such a block is refused like one that cannot be read (result 1) rather than
// written out wrong. An ascending block is never reordered and npt is not used.
int opus_read_spectrum(std::FILE* fp, double* first, double* last, int32_t count, int32_t offset,
                       int32_t npt, double scale, float* values, int swap) {
    if (count < 0 || !seek_to(fp, offset)) return 1;
    if (std::fread(values, 4, static_cast<size_t>(count), fp) != static_cast<size_t>(count))
        return 1;
    const bool reverse = *first > *last;
    if (reverse && (npt < 1 || npt > count)) return 1;
    if (swap)
        for (int32_t i = 0; i < count; ++i)
            swapem(&values[i], 4);
    // Scaling and reversal in one pass over the values: a block can be tens of
    // megabytes, and each pass over it costs about as much as reading it.
    int32_t scaled = 0;
    if (reverse) {
        std::fputs(msg_reversing, stderr);
        int32_t i = 0, j = npt - 1;
        for (; i < j; ++i, --j) {
            const float low = scale_value(values[i], scale);
            values[i] = scale_value(values[j], scale);
            values[j] = low;
        }
        if (i == j) values[i] = scale_value(values[i], scale);
        scaled = npt;
        std::swap(*first, *last);
    }
    for (int32_t i = scaled; i < count; ++i)
        values[i] = scale_value(values[i], scale);
    return 0;
}

int opus_spectrum_begin(opus_spectrum_stream* s, std::FILE* fp, double* first, double* last,
                        int32_t count, int32_t offset, int32_t npt, double scale, int swap) {
    if (!opus_block_fits(fp, offset, count)) return 1;
    const bool reverse = *first > *last;
    if (reverse && (npt < 1 || npt > count)) return 1;
    s->fp = fp;
    s->offset = offset;
    s->points = npt >= 1 && npt < count ? npt : count;
    s->done = 0;
    s->scale = scale;
    s->swap = swap;
    s->reverse = reverse;
    if (reverse) {
        std::fputs(msg_reversing, stderr);
        std::swap(*first, *last);
    }
    return 0;
}

// Ascending, the values come in file order. Descending, the last of the points
// comes first: each piece is the run just below what was handed out, read in
// file order and turned round.
int32_t opus_spectrum_next(opus_spectrum_stream* s, float* raw, float* out, int32_t room) {
    const int32_t left = s->points - s->done;
    if (left <= 0 || room < 1) return 0;
    const int32_t n = left < room ? left : room;
    const int32_t start = s->reverse ? left - n : s->done;
    if (!read_at(s->fp, s->offset + 4 * int64_t{start}, raw, 4 * static_cast<size_t>(n))) return -1;
    if (s->swap)
        for (int32_t i = 0; i < n; ++i)
            swapem(&raw[i], 4);
    const double scale = s->scale;
    if (s->reverse)
        for (int32_t i = 0; i < n; ++i)
            out[i] = scale_value(raw[n - 1 - i], scale);
    else
        for (int32_t i = 0; i < n; ++i)
            out[i] = scale_value(raw[i], scale);
    s->done += n;
    return n;
}

bool opus_block_fits(std::FILE* fp, int32_t offset, int32_t count) {
    if (offset < 0 || count < 0 || std::fseek(fp, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(fp);
    return size >= 0 && int64_t{offset} + 4 * int64_t{count} <= int64_t{size};
}

void swapem(void* value, int n) {
    auto* p = static_cast<unsigned char*>(value);
    for (int i = 0; i < n / 2; ++i)
        std::swap(p[i], p[n - 1 - i]);
}

static void close_stream(std::FILE* f) {
    std::fclose(f);
}

int opus_open_listing(std::FILE** fp, const char* path) {
    if (opus_init(fp, path)) return 1;
    const int reason = errno; // the message before it must not change it
    std::fprintf(stderr, msg_cannot_open, path);
    errno = reason;
    std::perror(msg_fopen_call);
    return 0;
}

int opus_listBlocks(const char* path) {
    std::FILE* raw = nullptr;
    if (!opus_open_listing(&raw, path)) return 1;
    std::unique_ptr<std::FILE, void (*)(std::FILE*)> fp(raw, close_stream);
    int32_t type, length, offset, count;
    int is_data;
    if (!get_dirblk(fp.get(), &type, &length, &offset)) {
        std::snprintf(opus_error, sizeof opus_error, "%s", msg_no_dir_block);
        std::fprintf(stderr, msg_no_dir_block_in, path);
        return opus_no_directory;
    }
    const int32_t zero = 0;
    if (std::fwrite(&zero, 4, 1, stdout) != 1) {
        std::fputs(msg_blocks_no_result_word, stderr);
        std::exit(1);
    }
    std::fprintf(stderr, fmt_blocks_title, path);
    std::fprintf(stderr, fmt_dir_block_line, 1, type, static_cast<unsigned>(type),
                 wrap_mul32(4, length));
    block_info(type, &is_data);
    if (!get_firstblk(fp.get(), &type, &length, &offset, &count)) {
        std::snprintf(opus_error, sizeof opus_error, "%s", msg_no_first_block);
        return 0;
    }
    int number = 2;
    do {
        std::fprintf(stderr, fmt_block_line, number, type, static_cast<unsigned>(type),
                     wrap_mul32(4, length));
        block_info(type, &is_data);
        number = wrap_add32(number, 1);
    } while (get_nextblk(fp.get(), &type, &length, &offset));
    std::fputs(line_end_of_listing, stdout);
    return 0;
}
