// container.cpp: the OPUS container: the reader every OPUS read goes through,
// the directory walk, search by type, the spectrum reader, byte reversal, and
// the -B block listing.
//
// One reading path: opus_init opens a file once into an opus_file, and every read
// of the container, the item walks, the records, the dump, the spectrum and the
// reports is read_upto_at on it: a copy out of the memory image of a small regular
// file (read whole at the open), or a pread at the offset from the descriptor of
// any other file. No read depends on a position left by another, but for the
// item readers' own `pos`.
//
// What is read of a file (32-bit signed numbers in the file's byte order):
//   offset    width  content
//   12        4      D, file offset of the directory
//   D - 4     4      count, directory entries in use, entry 0 included
//   D + 12·i  12     entry i: type code, length in 4-byte words, block offset
// Entry 0 describes the directory itself (type 13312), but for a file that has
// no entry for its directory, as a slice of an interferogram: there entry 0 is
// a block like any other. A data block is count float32 values.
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

#include "base/int_math.h"
#include "opus/formats.h"
#include "opus/opus.h"

// ---- The reader ---------------------------------------------------------------------
// Every read below is read_upto_at. A file read through its descriptor keeps the
// last page_slots pages of page_size bytes it read, the one read longest ago
// replaced, so that the directory and item reads, a few bytes at a time, cost a
// copy rather than a system call: real files over the image limit (single and
// double channel measurements of a few megabytes) hold their parameter blocks in
// two or three places. A read of a page or more, or across a page's end, goes to
// the file directly. Reads are positioned (pread), so no seek is kept between them.
static constexpr int64_t page_size = int64_t{1} << 14;
static constexpr int page_slots = 4;

struct opus_pages {
    int64_t at[page_slots];    // the file offset of the page in each slot; -1: none
    size_t bytes[page_slots];  // the bytes of it the file holds (fewer at its end)
    uint64_t used[page_slots]; // the read that last took from the slot
    uint64_t reads;
    unsigned char data[page_slots][page_size];
};

// A reader with room for an image of n bytes, or null.
static opus_file* image_new(size_t n) {
    auto* fp = static_cast<opus_file*>(std::calloc(1, sizeof(opus_file)));
    unsigned char* image = static_cast<unsigned char*>(std::malloc(n > 0 ? n : 1));
    if (fp == nullptr || image == nullptr) {
        std::free(fp);
        std::free(image);
        return nullptr;
    }
    fp->image = image;
    fp->size = static_cast<int64_t>(n);
    fp->fd = -1;
    return fp;
}

int opus_open_image(opus_file** fp, const void* bytes, size_t n) {
    *fp = image_new(n);
    if (*fp == nullptr) return 0;
    if (n > 0) std::memcpy((*fp)->image, bytes, n);
    return 1;
}

int opus_open_descriptor(opus_file** fp, int fd) {
    *fp = static_cast<opus_file*>(std::calloc(1, sizeof(opus_file)));
    auto* pages = static_cast<opus_pages*>(std::malloc(sizeof(opus_pages)));
    if (*fp == nullptr || pages == nullptr) {
        std::free(*fp);
        std::free(pages);
        *fp = nullptr;
        close(fd);
        return 0;
    }
    for (int i = 0; i < page_slots; ++i) {
        pages->at[i] = -1;
        pages->used[i] = 0;
    }
    pages->reads = 0;
    (*fp)->fd = fd;
    (*fp)->pages = pages;
    return 1;
}

void opus_close(opus_file* fp) {
    if (fp == nullptr) return;
    if (fp->fd >= 0) close(fp->fd);
    std::free(fp->image);
    std::free(fp->pages);
    std::free(fp);
}

// Reads the `size` bytes of `fd` from its start; false when they are not all there.
static bool read_whole(int fd, unsigned char* bytes, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

#ifdef QUORIX_FUZZ_BUILD
opus_open_fn opus_open_hook = nullptr;
#endif

// Reads `fd`, which cannot be sought, to its end into a new reader *fp, the
// buffer doubled as it fills (linear in the bytes read); closes fd. 1, or 0 with
// errno: the read's own reason, ENOMEM, or EFBIG past opus_stream_limit bytes.
static int read_stream(opus_file** fp, int fd) {
    size_t room = size_t{1} << 16, got = 0;
    auto* bytes = static_cast<unsigned char*>(std::malloc(room));
    int reason = bytes == nullptr ? ENOMEM : 0;
    while (reason == 0) {
        if (got == room) {
            const size_t more = room * 2 > static_cast<size_t>(opus_stream_limit) + 1
                                    ? static_cast<size_t>(opus_stream_limit) + 1
                                    : room * 2;
            if (more == room) {
                reason = EFBIG;
                break;
            }
            auto* grown = static_cast<unsigned char*>(std::realloc(bytes, more));
            if (grown == nullptr) {
                reason = ENOMEM;
                break;
            }
            bytes = grown;
            room = more;
        }
        const ssize_t n = read(fd, bytes + got, room - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) reason = errno;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (reason == 0) {
        *fp = static_cast<opus_file*>(std::calloc(1, sizeof(opus_file)));
        if (*fp == nullptr) reason = ENOMEM;
    }
    if (reason != 0) {
        std::free(bytes);
        errno = reason;
        return 0;
    }
    (*fp)->image = bytes;
    (*fp)->size = static_cast<int64_t>(got);
    (*fp)->fd = -1;
    return 1;
}

// A small regular file becomes an image, and so does an input that cannot be
// sought (a pread there fails); any other file, or a small one whose image
// cannot be made, is read through its descriptor.
int opus_init(opus_file** fp, const char* path) {
    *fp = nullptr;
#ifdef QUORIX_FUZZ_BUILD
    if (opus_open_hook != nullptr) {
        const int opened = opus_open_hook(fp, path);
        if (opened >= 0) return opened;
    }
#endif
    // "-" is standard input, as for every Unix tool; the reader closes its own copy.
    const int fd = std::strcmp(path, "-") == 0 ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                                               : open(path, O_RDONLY);
    if (fd < 0) return 0;
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    if (known && !S_ISREG(st.st_mode) && lseek(fd, 0, SEEK_CUR) < 0 && errno == ESPIPE)
        return read_stream(fp, fd);
    if (known && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= opus_image_limit) {
        *fp = image_new(static_cast<size_t>(st.st_size));
        if (*fp != nullptr && read_whole(fd, (*fp)->image, static_cast<size_t>(st.st_size))) {
            close(fd);
            return 1;
        }
        opus_close(*fp);
        *fp = nullptr;
    }
    const int kept = opus_open_descriptor(fp, fd);
    if (!kept) errno = ENOMEM;
    return kept;
}

static size_t pread_upto(int fd, int64_t offset, void* buffer, size_t n) {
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

// The slot that holds the page at `start`, read into the oldest slot if none does.
static int page_slot(opus_file* fp, int64_t start) {
    opus_pages* pg = fp->pages;
    int slot = 0;
    for (int i = 0; i < page_slots; ++i) {
        if (pg->at[i] == start) {
            slot = i;
            break;
        }
        if (pg->used[i] < pg->used[slot]) slot = i;
    }
    if (pg->at[slot] != start) {
        pg->bytes[slot] = pread_upto(fp->fd, start, pg->data[slot], page_size);
        pg->at[slot] = start;
    }
    pg->used[slot] = ++pg->reads;
    return slot;
}

// Up to n bytes at `offset`; fewer only at the end of the file or on a failed read.
static size_t read_upto_at(opus_file* fp, int64_t offset, void* buffer, size_t n) {
    if (offset < 0) return 0;
    const unsigned char* from = fp->image;
    int64_t have = fp->size;
    int64_t start = 0;
    if (from == nullptr) {
        start = offset - offset % page_size;
        if (n >= page_size || offset + static_cast<int64_t>(n) > start + page_size)
            return pread_upto(fp->fd, offset, buffer, n);
        const int slot = page_slot(fp, start);
        from = fp->pages->data[slot];
        have = static_cast<int64_t>(fp->pages->bytes[slot]);
    }
    const int64_t at = offset - start;
    if (at >= have) return 0;
    const size_t got = std::min(n, static_cast<size_t>(have - at));
    std::memcpy(buffer, from + at, got);
    return got;
}

bool opus_read_at(opus_file* fp, int64_t offset, void* buffer, size_t n) {
    return read_upto_at(fp, offset, buffer, n) == n;
}

bool opus_seek(opus_file* fp, int64_t offset) {
    if (offset < 0) return false;
    fp->pos = offset;
    return true;
}

bool opus_read_bytes(opus_file* fp, void* buffer, size_t n) {
    const size_t got = read_upto_at(fp, fp->pos, buffer, n);
    fp->pos += static_cast<int64_t>(got);
    return got == n;
}

int64_t opus_file_size(opus_file* fp) {
    if (fp->image != nullptr) return fp->size;
    return lseek(fp->fd, 0, SEEK_END);
}

// ---- Directory reads ----------------------------------------------------------------

static bool read_i32_at(opus_file* fp, int64_t offset, int32_t* value, int swap) {
    if (!opus_read_at(fp, offset, value, 4)) return false;
    if (swap) swapem(value, 4);
    return true;
}

// An entry in the order `swap` gives.
static bool read_entry_at(opus_file* fp, int64_t offset, dir_entry* e, int swap) {
    unsigned char raw[12];
    if (!opus_read_at(fp, offset, raw, sizeof raw)) return false;
    std::memcpy(&e->type, raw, 4);
    std::memcpy(&e->length, raw + 4, 4);
    std::memcpy(&e->offset, raw + 8, 4);
    if (swap) {
        swapem(&e->type, 4);
        swapem(&e->length, 4);
        swapem(&e->offset, 4);
    }
    return true;
}

// D and count, in the order `swap` gives.
static bool read_directory_head(opus_file* fp, int32_t* dir, int32_t* count, int swap) {
    return read_i32_at(fp, 12, dir, swap) && read_i32_at(fp, int64_t{*dir} - 4, count, swap);
}

static void hand_out(const dir_entry& e, int32_t* type, int32_t* length, int32_t* offset) {
    *type = e.type;
    *length = e.length;
    *offset = e.offset;
}

int get_dirblk(opus_file* fp, int32_t* type, int32_t* length, int32_t* offset, int swap) {
    int32_t dir;
    dir_entry e;
    if (!read_i32_at(fp, 12, &dir, swap) || !read_entry_at(fp, dir, &e, swap)) return 0;
    hand_out(e, type, length, offset);
    return 1;
}

int get_dircount(opus_file* fp, int32_t* count, int swap) {
    int32_t dir;
    return read_directory_head(fp, &dir, count, swap) ? 1 : 0;
}

int opus_dir_begin(opus_dir_walk* w, opus_file* fp, int swap) {
    w->fp = fp;
    w->swap = swap;
    w->entries = 1;
    return read_directory_head(fp, &w->dir, &w->count, swap) ? 1 : 0;
}

// Entry k lies at D + 12·k. Reading entries 1 .. k in turn succeeds exactly when
// entry 1 starts inside the file and entry k can be read whole, so only entry k is
// read: the walk costs one entry per step.
int opus_dir_next(opus_dir_walk* w, dir_entry* e) {
    if (w->entries > 1 && w->entries >= int64_t{w->count}) return 0;
    if (int64_t{w->dir} + 12 < 0 ||
        !read_entry_at(w->fp, int64_t{w->dir} + 12 * w->entries, e, w->swap))
        return 0;
    ++w->entries;
    return 1;
}

bool opus_dir_cut_short(const opus_dir_walk& w) {
    return w.entries < int64_t{w.count};
}

// Entry 0 when it is no directory entry, then entries 1 to count - 1. The length
// and offset of entries that do not match are read in the order `swap` gives as
// well, and never handed out.
int opus_searchdir(opus_file* fp, int32_t type, int32_t* length, int32_t* offset, int swap) {
    opus_dir_walk w;
    if (!opus_dir_begin(&w, fp, swap)) return 0;
    dir_entry e;
    if (read_entry_at(fp, w.dir, &e, swap) && (e.type & block_type_mask) != opus_directory_type &&
        (e.type & block_type_mask) == type) {
        *length = e.length;
        *offset = e.offset;
        return 1;
    }
    while (w.entries < int64_t{w.count} && opus_dir_next(&w, &e)) {
        if ((e.type & block_type_mask) == type) {
            *length = e.length;
            *offset = e.offset;
            return 1;
        }
    }
    return 0;
}

// ---- The spectrum reader --------------------------------------------------------------

// A value times the scale factor, formed in double and rounded back to single
// precision.
static inline float scale_value(float v, double scale) {
    return static_cast<float>(static_cast<double>(v) * scale);
}

// A reversal needs 1 <= npt <= count. When the point count disagrees with the block
// that way, reversing part of it would put the values on the wrong wavenumbers, so
// such a block is refused like one that cannot be read rather than written out
// wrong. An ascending block is never reordered.
int opus_spectrum_begin(opus_spectrum_stream* s, opus_file* fp, double* first, double* last,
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
        if (fp->notes != nullptr) std::fputs(msg_reversing, fp->notes);
        std::swap(*first, *last);
    }
    return 0;
}

// Ascending, the values come in file order. Descending, the last of the points
// comes first: each piece is the run just below what was handed out, read in
// file order and turned round in the pass that scales it.
int32_t opus_spectrum_next(opus_spectrum_stream* s, float* raw, float* out, int32_t room) {
    const int32_t left = s->points - s->done;
    if (left <= 0 || room < 1) return 0;
    const int32_t n = left < room ? left : room;
    const int32_t start = s->reverse ? left - n : s->done;
    if (!opus_read_at(s->fp, s->offset + 4 * int64_t{start}, raw, 4 * static_cast<size_t>(n)))
        return -1;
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

int opus_read_spectrum(opus_file* fp, double* first, double* last, int32_t count, int32_t offset,
                       int32_t npt, double scale, float* values, int swap) {
    opus_spectrum_stream s{};
    if (opus_spectrum_begin(&s, fp, first, last, count, offset, npt, scale, swap) != 0) return 1;
    float raw[1024];
    for (int32_t got = 0, n = 0; got < s.points; got += n) {
        n = opus_spectrum_next(&s, raw, values + got, 1024);
        if (n <= 0) return 1;
    }
    return 0;
}

bool opus_block_fits(opus_file* fp, int32_t offset, int32_t count) {
    if (offset < 0 || count < 0) return false;
    const int64_t size = opus_file_size(fp);
    return size >= 0 && int64_t{offset} + 4 * int64_t{count} <= size;
}

void swapem(void* value, int n) {
    auto* p = static_cast<unsigned char*>(value);
    for (int i = 0; i < n / 2; ++i)
        std::swap(p[i], p[n - 1 - i]);
}

// The second line is the one perror writes, on the stream given.
int opus_open_listing(opus_file** fp, const char* path, std::FILE* listing) {
    if (opus_init(fp, path)) return 1;
    const int reason = errno; // the message before it must not change it
    if (listing != nullptr) {
        std::fprintf(listing, msg_cannot_open, path);
        std::fprintf(listing, fmt_fopen_call, msg_fopen_call, std::strerror(reason));
    }
    errno = reason;
    return 0;
}

void opus_say_cut_short(const char* path, int64_t entries, int32_t count) {
    std::fprintf(job_err(), msg_dir_cut_short, path, static_cast<int>(entries), count);
}

bool opus_entry_past_end(int64_t size, int32_t offset, int32_t length) {
    return size >= 0 && int64_t{offset} + 4 * int64_t{length} > size;
}

void opus_say_past_end(const char* path, int64_t number, int32_t type, int32_t offset,
                       int32_t length, int64_t size) {
    std::fprintf(job_err(), fmt_past_end_line, static_cast<int>(number), type, path,
                 static_cast<long long>(offset), static_cast<long long>(4 * int64_t{length}),
                 static_cast<long long>(size));
}

// Entry 0, then the directory walk.
int64_t opus_check_extents(opus_file* fp, const char* path, int swap) {
    const int64_t size = opus_file_size(fp);
    dir_entry e;
    if (size < 0 || !get_dirblk(fp, &e.type, &e.length, &e.offset, swap)) return 0;
    opus_dir_walk walk;
    const bool walks = opus_dir_begin(&walk, fp, swap) != 0;
    int64_t number = 1, past = 0;
    bool more = true;
    while (more) {
        if (opus_entry_past_end(size, e.offset, e.length)) {
            opus_say_past_end(path, number, e.type, e.offset, e.length, size);
            ++past;
        }
        more = walks && opus_dir_next(&walk, &e) != 0;
        ++number;
    }
    return past;
}

void opus_say_other_order(opus_file* fp, const char* path, int swap, std::FILE* out) {
    if (out == nullptr) return;
    const int other = swap ? 0 : 1;
    uint32_t magic;
    int32_t type, length, offset, count;
    if (!opus_read_at(fp, 0, &magic, 4)) return;
    if (other) swapem(&magic, 4);
    if (magic != opus_magic || !get_dirblk(fp, &type, &length, &offset, other) ||
        !get_dircount(fp, &count, other))
        return;
    // With -s the other order is the machine's own: the option is what is wrong.
    std::fprintf(out, swap ? msg_machine_byte_order : msg_other_byte_order, path);
}

int opus_list_no_directory(opus_file* fp, const char* path, int swap) {
    std::fprintf(job_err(), msg_no_dir_block_in, path);
    opus_say_other_order(fp, path, swap, job_err());
    return opus_no_directory;
}

int opus_list_blocks(opus_file* fp, const char* path, int swap) {
    int32_t type, length, offset;
    int is_data;
    opus_dir_walk walk;
    if (!get_dirblk(fp, &type, &length, &offset, swap) || !opus_dir_begin(&walk, fp, swap))
        return opus_list_no_directory(fp, path, swap);
    const int32_t zero = 0;
    if (std::fwrite(&zero, 4, 1, job_out()) != 1) {
        std::fputs(msg_blocks_no_result_word, job_err());
        return job_stops_run;
    }
    std::fprintf(job_err(), fmt_blocks_title, path);
    std::fprintf(job_err(), fmt_dir_block_line, 1, type, static_cast<unsigned>(type),
                 wrap_mul32(4, length));
    block_info(type, &is_data);
    dir_entry e;
    for (int number = 2; opus_dir_next(&walk, &e); number = wrap_add32(number, 1)) {
        std::fprintf(job_err(), fmt_block_line, number, e.type, static_cast<unsigned>(e.type),
                     wrap_mul32(4, e.length));
        block_info(e.type, &is_data);
    }
    std::fputs(line_end_of_listing, job_out());
    const int result = opus_check_extents(fp, path, swap) > 0 ? opus_unreadable_block : 0;
    if (!opus_dir_cut_short(walk)) return result;
    opus_say_cut_short(path, walk.entries, walk.count);
    return opus_no_directory;
}

int opus_list_path(const char* path, int swap, opus_listing_fn list) {
    opus_file* raw = nullptr;
    if (!opus_open_listing(&raw, path, job_err())) return 1;
    std::unique_ptr<opus_file, void (*)(opus_file*)> fp(raw, opus_close);
    fp->notes = job_err();
    return list(fp.get(), path, swap);
}

int opus_listBlocks(const char* path, int swap) {
    return opus_list_path(path, swap, opus_list_blocks);
}
