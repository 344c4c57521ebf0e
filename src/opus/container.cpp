// container.cpp: the OPUS container: directory walk, search by type, spectrum
// data blocks, byte reversal, and the -B block listing.
//
// What is read of a file (32-bit signed numbers in the file's byte order):
//   offset    width  content
//   12        4      D, file offset of the directory
//   D - 4     4      count, directory entries in use, entry 0 included
//   D + 12·i  12     entry i: type code, length in 4-byte words, block offset
// Entry 0 describes the directory itself. A data block is count float32 values.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "astro/astro.h"
#include "opus/formats.h"
#include "opus/opus.h"

char opus_error[opus_error_size] = "";
int dir_index = 0;

// ---- Memory images -----------------------------------------------------------------
// Files up to small_file bytes are read whole when they are opened: the jobs
// search the directory and read parameter items again and again, a few bytes at
// a time. The stream opus_init hands out for such a file reads its copy through
// the cookie functions below. It is unbuffered, so the image's position is the
// stream's position, and the readers here and the item readers (params.cpp)
// take their bytes straight from the image (opus_seek, opus_read_bytes) without
// a call into the stream. Only the image opened last is known by its stream;
// an older one still reads correctly through its stream.
static constexpr int64_t small_file = 1 << 20;

struct container_image {
    unsigned char* bytes;
    size_t size;
    int64_t pos; // may lie past the end, as a stream's may
};

static container_image* last_image = nullptr;
static std::FILE* last_image_stream = nullptr;

static container_image* container_image_of(std::FILE* fp) {
    return fp != nullptr && fp == last_image_stream ? last_image : nullptr;
}

// Copies up to n bytes from the position on and moves it past them, as fread does.
static size_t container_image_take(container_image* im, void* buffer, size_t n) {
    if (im->pos < 0 || static_cast<uint64_t>(im->pos) >= im->size) return 0;
    const size_t left = im->size - static_cast<size_t>(im->pos);
    const size_t got = n < left ? n : left;
    std::memcpy(buffer, im->bytes + im->pos, got);
    im->pos += static_cast<int64_t>(got);
    return got;
}

static ssize_t container_image_read(void* cookie, char* buffer, size_t n) {
    return static_cast<ssize_t>(
        container_image_take(static_cast<container_image*>(cookie), buffer, n));
}

static int container_image_seek(void* cookie, off64_t* offset, int whence) {
    auto* im = static_cast<container_image*>(cookie);
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = im->pos;
    else if (whence == SEEK_END)
        base = static_cast<int64_t>(im->size);
    else if (whence != SEEK_SET)
        return -1;
    if (*offset < -base || *offset > INT64_MAX - base) return -1;
    im->pos = base + *offset;
    *offset = im->pos;
    return 0;
}

static int container_image_close(void* cookie) {
    auto* im = static_cast<container_image*>(cookie);
    if (im == last_image) {
        last_image = nullptr;
        last_image_stream = nullptr;
    }
    std::free(im->bytes);
    std::free(im);
    return 0;
}

// Reads the `size` bytes of the open descriptor `fd` into an image stream, or
// gives null; the descriptor stays open either way.
static std::FILE* container_image_open(int fd, size_t size) {
    auto* im = static_cast<container_image*>(std::calloc(1, sizeof(container_image)));
    if (im == nullptr) return nullptr;
    im->bytes = static_cast<unsigned char*>(std::malloc(size));
    size_t got = 0;
    while (im->bytes != nullptr && got < size) {
        const ssize_t n = read(fd, im->bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    cookie_io_functions_t io{};
    io.read = container_image_read;
    io.seek = container_image_seek;
    io.close = container_image_close;
    std::FILE* fp = got == size ? fopencookie(im, "rb", io) : nullptr;
    if (fp == nullptr) {
        std::free(im->bytes);
        std::free(im);
        return nullptr;
    }
    im->size = size;
    std::setvbuf(fp, nullptr, _IONBF, 0);
    last_image = im;
    last_image_stream = fp;
    return fp;
}

bool opus_seek(std::FILE* fp, int64_t offset) {
    if (offset < 0) return false;
    if (container_image* im = container_image_of(fp)) {
        im->pos = offset;
        return true;
    }
    return std::fseek(fp, static_cast<long>(offset), SEEK_SET) == 0;
}

bool opus_read_bytes(std::FILE* fp, void* buffer, size_t n) {
    if (container_image* im = container_image_of(fp))
        return container_image_take(im, buffer, n) == n;
    return std::fread(buffer, 1, n, fp) == n;
}

// ---- Directory reads ----------------------------------------------------------------

// Reads up to n bytes at `offset` and gives how many it read: fewer only at the
// end of the file or on a failed read. A stream on a file descriptor is read
// with pread, which costs one system call and leaves the stream's own position
// and buffer alone (every reader here positions itself before it reads); other
// streams, images and memory streams, seek and read.
static size_t read_upto_at(std::FILE* fp, int64_t offset, void* buffer, size_t n) {
    if (offset < 0) return 0;
    const int fd = fileno(fp);
    if (fd < 0) {
        if (!opus_seek(fp, offset)) return 0;
        if (container_image* im = container_image_of(fp))
            return container_image_take(im, buffer, n);
        return std::fread(buffer, 1, n, fp);
    }
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, p + done, n - done, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
        offset += got;
    }
    return done;
}

static bool read_at(std::FILE* fp, int64_t offset, void* buffer, size_t n) {
    return read_upto_at(fp, offset, buffer, n) == n;
}

static bool read_i32_at(std::FILE* fp, int64_t offset, int32_t* value) {
    return read_at(fp, offset, value, 4);
}

static void entry_from_bytes(const unsigned char* raw, dir_entry* e) {
    std::memcpy(&e->type, raw, 4);
    std::memcpy(&e->length, raw + 4, 4);
    std::memcpy(&e->offset, raw + 8, 4);
}

static bool read_entry(std::FILE* fp, dir_entry* e) {
    unsigned char raw[12];
    if (!opus_read_bytes(fp, raw, sizeof raw)) return false;
    entry_from_bytes(raw, e);
    return true;
}

static bool read_entry_at(std::FILE* fp, int64_t offset, dir_entry* e) {
    unsigned char raw[12];
    if (!read_at(fp, offset, raw, sizeof raw)) return false;
    entry_from_bytes(raw, e);
    return true;
}

// An entry as the file holds it, in the order `swap` gives.
static void entry_in_order(dir_entry* e, int swap) {
    if (!swap) return;
    swapem(&e->type, 4);
    swapem(&e->length, 4);
    swapem(&e->offset, 4);
}

static bool read_entry_in_order_at(std::FILE* fp, int64_t offset, dir_entry* e, int swap) {
    if (!read_entry_at(fp, offset, e)) return false;
    entry_in_order(e, swap);
    return true;
}

// D and count, in the order `swap` gives. The walk reads both at every step;
// files keep the count just before the directory, near the start, so one read of
// the first bytes usually gives both.
static bool read_directory_head(std::FILE* fp, int32_t* dir, int32_t* count, int swap) {
    unsigned char head[64];
    const int fd = fileno(fp);
    ssize_t got = fd >= 0 ? pread(fd, head, sizeof head, 12) : -1;
    if (got < 4) {
        if (!read_i32_at(fp, 12, dir)) return false;
        if (swap) swapem(dir, 4);
        if (!read_i32_at(fp, int64_t{*dir} - 4, count)) return false;
        if (swap) swapem(count, 4);
        return true;
    }
    std::memcpy(dir, head, 4);
    if (swap) swapem(dir, 4);
    const int64_t at = int64_t{*dir} - 4 - 12; // the count's place in head
    if (at >= 0 && at + 4 <= got) {
        std::memcpy(count, head + at, 4);
    } else if (!read_i32_at(fp, int64_t{*dir} - 4, count)) {
        return false;
    }
    if (swap) swapem(count, 4);
    return true;
}

// A small regular file becomes a memory image; any other file, or a small one
// whose image cannot be made, is read through an ordinary stream.
int opus_init(std::FILE** fp, const char* path) {
    *fp = nullptr;
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= small_file) {
        *fp = container_image_open(fd, static_cast<size_t>(st.st_size));
        if (*fp != nullptr) {
            close(fd);
            return 1;
        }
        if (lseek(fd, 0, SEEK_SET) != 0) {
            close(fd);
            return 0;
        }
    }
    *fp = fdopen(fd, "rb");
    if (*fp == nullptr) {
        const int reason = errno;
        close(fd);
        errno = reason;
        return 0;
    }
    return 1;
}

int get_dirblk(std::FILE* fp, int32_t* type, int32_t* length, int32_t* offset, int swap) {
    int32_t dir;
    dir_entry e;
    if (!read_i32_at(fp, 12, &dir)) return 0;
    if (swap) swapem(&dir, 4);
    if (!read_entry_in_order_at(fp, dir, &e, swap)) return 0;
    *type = e.type;
    *length = e.length;
    *offset = e.offset;
    return 1;
}

int get_dircount(std::FILE* fp, int32_t* count, int swap) {
    int32_t dir;
    return read_directory_head(fp, &dir, count, swap) ? 1 : 0;
}

int get_firstblk(std::FILE* fp, int32_t* type, int32_t* length, int32_t* offset, int32_t* count,
                 int swap) {
    int32_t dir, n;
    dir_entry e;
    if (!read_directory_head(fp, &dir, &n, swap) ||
        !read_entry_in_order_at(fp, int64_t{dir} + 12, &e, swap))
        return 0;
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
int get_nextblk(std::FILE* fp, int32_t* type, int32_t* length, int32_t* offset, int swap) {
    int32_t dir, n;
    if (!read_directory_head(fp, &dir, &n, swap)) return 0;
    if (dir_index < 0 || int64_t{dir_index} >= int64_t{n} - 2) return 0;
    const int64_t first = int64_t{dir} + 12;
    dir_entry e;
    if (first < 0 || !read_entry_in_order_at(fp, first + 12 * (int64_t{dir_index} + 1), &e, swap))
        return 0;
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
    if (n < 2 || !opus_seek(fp, int64_t{dir} + 12)) return 0;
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
    if (count < 0 || !opus_seek(fp, offset) ||
        !opus_read_bytes(fp, values, 4 * static_cast<size_t>(count)))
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

// block_info's description lines of one type code, as it prints them. A large
// directory repeats a few codes many times, and printing their lines again for
// every entry costs a third of the listing, so the listing keeps the bytes of
// the codes it meets and writes them out again for a repeated code. Nothing else
// is printed between an entry's description lines, so standard output gets the
// same bytes in the same order either way.
static constexpr int list_description_bits = 7;
static constexpr int list_description_slots = 1 << list_description_bits;
static constexpr long list_description_room = 512; // six lines of the longest texts fit

struct list_description {
    bool filled;
    int32_t type;
    size_t size;
    char bytes[list_description_room];
};

// Prints the description of `type` into d->bytes through a memory stream;
// false when it does not fit (d stays empty).
static bool list_description_take(int32_t type, list_description* d) {
    d->filled = false;
    std::FILE* mem = fmemopen(d->bytes, sizeof d->bytes, "w");
    if (mem == nullptr) return false;
    int is_data;
    block_info_to(mem, type, &is_data);
    const bool flushed = std::fflush(mem) == 0;
    const long size = std::ftell(mem);
    std::fclose(mem);
    if (!flushed || size < 0 || size >= list_description_room - 1) return false;
    d->filled = true;
    d->type = type;
    d->size = static_cast<size_t>(size);
    return true;
}

// The kept description of `type`, found by linear probing from a hashed slot; a
// code met first takes the empty slot the probe ends at. Once every slot is
// taken, codes not kept are printed by block_info each time.
static const list_description* list_description_find(int32_t type) {
    static list_description known[list_description_slots];
    // Codes differ mostly in their upper bits (the low four are often zero), so
    // the first slot comes from the top bits of a multiplicative hash.
    uint32_t slot = (static_cast<uint32_t>(type) * 2654435769u) >> (32 - list_description_bits);
    for (int probes = 0; probes < list_description_slots; ++probes) {
        list_description& d = known[slot];
        if (d.filled && d.type == type) return &d;
        if (!d.filled) return list_description_take(type, &d) ? &d : nullptr;
        slot = (slot + 1) % list_description_slots;
    }
    return nullptr;
}

static void list_description_print(int32_t type) {
    if (const list_description* d = list_description_find(type)) {
        std::fwrite(d->bytes, 1, d->size, stdout);
        return;
    }
    int is_data;
    block_info(type, &is_data);
}

// One entry of the -B listing: its line on standard error, its description on
// standard output.
static void list_block_line(int number, int32_t type, int32_t length) {
    std::fprintf(stderr, fmt_block_line, number, type, static_cast<unsigned>(type),
                 wrap_mul32(4, length));
    list_description_print(type);
}

// Lists the entries get_nextblk would give after get_firstblk, read in batches
// instead of one positioned read of the head and one of the entry per step: D and
// count once, then up to list_batch entries per read. The walk ends where
// get_nextblk's would: after entry count - 1, or at the first entry that cannot be
// read whole; dir_index is left as those calls leave it. Gives the number of
// entries read by then, entries 0 and 1 counted.
static constexpr int64_t list_batch = 4096;

static int64_t list_entries_after_first(std::FILE* fp, int swap) {
    int32_t dir, count;
    if (!read_directory_head(fp, &dir, &count, swap)) return 2;
    static unsigned char batch[list_batch * 12];
    int number = 3;
    int64_t next = 2; // the entry to list next
    while (next < int64_t{count}) {
        const int64_t want = std::min(list_batch, int64_t{count} - next);
        const size_t got =
            read_upto_at(fp, int64_t{dir} + 12 * next, batch, 12 * static_cast<size_t>(want));
        const int64_t whole = static_cast<int64_t>(got / 12);
        for (int64_t i = 0; i < whole; ++i) {
            dir_entry e;
            entry_from_bytes(batch + 12 * i, &e);
            entry_in_order(&e, swap);
            list_block_line(number, e.type, e.length);
            number = wrap_add32(number, 1);
        }
        next += whole;
        dir_index = static_cast<int>(next - 2);
        if (whole < want) break;
    }
    return next;
}

void opus_say_cut_short(const char* path, int64_t entries, int32_t count) {
    std::fprintf(stderr, msg_dir_cut_short, path, static_cast<int>(entries), count);
}

void opus_say_other_order(std::FILE* fp, const char* path, int swap) {
    const int other = swap ? 0 : 1;
    uint32_t magic;
    int32_t type, length, offset, count;
    if (!read_at(fp, 0, &magic, 4)) return;
    if (other) swapem(&magic, 4);
    if (magic != opus_magic || !get_dirblk(fp, &type, &length, &offset, other) ||
        !get_dircount(fp, &count, other))
        return;
    std::fprintf(stderr, msg_other_byte_order, path);
}

int opus_list_no_directory(std::FILE* fp, const char* path, int swap) {
    std::snprintf(opus_error, sizeof opus_error, "%s", msg_no_dir_block);
    std::fprintf(stderr, msg_no_dir_block_in, path);
    opus_say_other_order(fp, path, swap);
    return opus_no_directory;
}

int opus_listBlocks(const char* path, int swap) {
    std::FILE* raw = nullptr;
    if (!opus_open_listing(&raw, path)) return 1;
    std::unique_ptr<std::FILE, void (*)(std::FILE*)> fp(raw, close_stream);
    int32_t type, length, offset, count;
    int is_data;
    if (!get_dirblk(fp.get(), &type, &length, &offset, swap) ||
        !get_dircount(fp.get(), &count, swap))
        return opus_list_no_directory(fp.get(), path, swap);
    const int32_t zero = 0;
    if (std::fwrite(&zero, 4, 1, stdout) != 1) {
        std::fputs(msg_blocks_no_result_word, stderr);
        std::exit(1);
    }
    std::fprintf(stderr, fmt_blocks_title, path);
    std::fprintf(stderr, fmt_dir_block_line, 1, type, static_cast<unsigned>(type),
                 wrap_mul32(4, length));
    block_info(type, &is_data);
    // Entries read, entry 0 counted; fewer than the count when the file ends
    // inside the directory.
    int64_t entries = 1;
    if (get_firstblk(fp.get(), &type, &length, &offset, &count, swap)) {
        list_block_line(2, type, length);
        entries = list_entries_after_first(fp.get(), swap);
    } else {
        std::snprintf(opus_error, sizeof opus_error, "%s", msg_no_first_block);
    }
    std::fputs(line_end_of_listing, stdout);
    if (entries >= int64_t{count}) return 0;
    opus_say_cut_short(path, entries, count);
    return opus_no_directory;
}
