// params.cpp: parameter items and parameter lists.
//
// A parameter block is a run of items from the block's file offset on:
//   offset in item  width         content
//   0               4             name, ASCII, zero-padded (three letters and a zero)
//   4               2             type, signed 16-bit, in the file's byte order
//   6               2             length, signed 16-bit: 16-bit words of the value
//   8               2 × length    value: INT32 (4 bytes), REAL64 (8 bytes), or text
// Every item takes 8 + 2 × length bytes of the block, whatever its reader took:
// the next header is read from there, so a number whose length is not its width
// (an INT32 of 4 words) or a value of an unknown type never puts the walk out of
// step. A number is read from the start of its value. A negative length would
// move the walk back over what it has read: such an item's value is unreadable.
// The swap flag reverses type, length and numeric values, never names or texts.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/int_math.h"
#include "opus/formats.h"
#include "opus/opus.h"

// The 8 header bytes are read in one go: a header cut short by the end of the
// file fails the same way whichever of its fields is missing.
int read_next_item(opus_file* fp, char* name, int32_t* type, int32_t* length, int swap) {
    unsigned char raw[8];
    if (!opus_read_bytes(fp, raw, sizeof raw)) return 0;
    int16_t t, l;
    std::memcpy(&t, raw + 4, 2);
    std::memcpy(&l, raw + 6, 2);
    if (swap) {
        swapem(&t, 2);
        swapem(&l, 2);
    }
    // The name as a text: ended at its first zero, else after its 4 characters.
    std::memset(name, 0, 5);
    for (int i = 0; i < 4 && raw[i] != '\0'; ++i)
        name[i] = static_cast<char>(raw[i]);
    *type = t;
    *length = l;
    return 1;
}

int read_first_item(opus_file* fp, int32_t offset, char* name, int32_t* type, int32_t* length,
                    int swap) {
    if (!opus_seek(fp, offset)) return 0;
    return read_next_item(fp, name, type, length, swap);
}

int read_string(opus_file* fp, int32_t n, char* buffer) {
    if (n < 0) return 0;
    return opus_read_bytes(fp, buffer, static_cast<size_t>(n));
}

// The value is stored only when all its bytes were read, so a failed read leaves
// the caller's value as it was.
int read_int32(opus_file* fp, int32_t* value, int swap) {
    int32_t v;
    if (!opus_read_bytes(fp, &v, 4)) return 0;
    if (swap) swapem(&v, 4);
    *value = v;
    return 1;
}

int read_real64(opus_file* fp, double* value, int swap) {
    double v;
    if (!opus_read_bytes(fp, &v, 8)) return 0;
    if (swap) swapem(&v, 8);
    *value = v;
    return 1;
}

// The text buffer holds 2 × length bytes and one zero behind them, so a value that
// fills its bytes without a zero (4-character ENUM texts in exactly 2 words are
// common) still reads as a terminated text. A 16-bit length asks for at most 65535
// bytes; a negative length gets a single zero byte and its value counts as
// unreadable.
char* param_text_new(int32_t length) {
    const size_t size = length > 0 ? 2 * static_cast<size_t>(length) + 1 : 1;
    return static_cast<char*>(std::calloc(size, 1));
}

// A value cut short by the end of the file is blanked to an empty text, so no
// half-read text is ever handed on.
int param_text_read(opus_file* fp, int32_t length, char* text) {
    if (length < 0) return 0;
    if (!read_string(fp, wrap_mul32(2, length), text)) {
        std::memset(text, 0, 2 * static_cast<size_t>(length) + 1);
        return 0;
    }
    return 1;
}

// The four bytes of a name buffer, terminator included, against those of "END".
bool param_is_end(const char* name) {
    return std::memcmp(name, "END", 4) == 0;
}

// A value that runs past the end of its block would be read from the bytes of
// whatever follows it, a wrong value that looks right; such an item is taken as
// one whose value cannot be read. Only types 0 to 4 carry a value: an item of
// any other type (END's 11822, unknown and negative types) reads nothing, so it
// fits wherever it lies, even in the last few bytes of its block.
bool param_value_fits(const char* name, int32_t type, int32_t length, int32_t remaining) {
    if (param_is_end(name)) return true;
    int64_t bytes = 0;
    if (type == item_int32)
        bytes = 4;
    else if (type == item_real64)
        bytes = 8;
    else if (type == item_string || type == item_enum || type == item_enum_char)
        bytes = 2 * int64_t{length};
    else
        return true;
    return bytes <= int64_t{remaining} - 8;
}

void param_block_done(param_item** list) {
    param_item* p = *list;
    while (p != nullptr) {
        param_item* next = p->next;
        std::free(p->text); // null for every type without a text
        std::free(p);
        p = next;
    }
    *list = nullptr;
}

// ---- The item walk ------------------------------------------------------------------
// The walk ends: every item moves the position on by at least 8 bytes (a
// negative length fails the walk), so the block's length or the end of the file
// stops it. A value that runs past the block's directory length is not read
// (param_value_fits).

// The reason of a failure into *why, when the caller asked for one.
[[gnu::format(printf, 2, 3)]] static void fail_with(opus_failure* why, const char* format, ...) {
    if (why == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(why->reason, sizeof why->reason, format, args);
    va_end(args);
}

void param_walk_begin(param_walk* w, opus_file* fp, int32_t type, int32_t length_bytes,
                      int32_t offset, int swap, opus_failure* why) {
    w->why = why;
    w->fp = fp;
    w->block = type;
    w->offset = offset;
    w->remaining = length_bytes;
    w->at = offset;
    w->swap = swap;
    w->ended = false;
}

// The name of an item as a text (5 bytes).
static void item_name(const param_item* item, char* name) {
    std::memcpy(name, item->name, 4);
    name[4] = '\0';
}

int param_walk_header(param_walk* w, param_item* item) {
    if (w->ended || w->remaining <= 0) return 0;
    char name[5];
    int32_t type, length;
    const int ok = opus_seek(w->fp, w->at) && read_next_item(w->fp, name, &type, &length, w->swap);
    if (!ok) {
        fail_with(w->why, err_read_item, static_cast<unsigned>(w->block));
        return -1;
    }
    std::memset(item, 0, sizeof *item);
    std::memcpy(item->name, name, 4);
    item->type = type;
    item->length = length;
    return 1;
}

int param_walk_value(param_walk* w, param_item* item) {
    if (!param_value_fits(item->name, item->type, item->length, w->remaining)) return 0;
    switch (item->type) {
    case item_int32:
        return item->length >= 0 && read_int32(w->fp, &item->int_value, w->swap);
    case item_real64:
        return item->length >= 0 && read_real64(w->fp, &item->real_value, w->swap);
    case item_string:
    case item_enum_char:
    case item_enum:
        item->text = param_text_new(item->length);
        if (item->text == nullptr) {
            fail_with(w->why, "%s", item->type == item_enum ? err_alloc_enum : err_alloc_string);
            return -1;
        }
        return param_text_read(w->fp, item->length, item->text);
    case item_end:
        return 1;
    default:
        if (w->fp->notes != nullptr) {
            std::fprintf(w->fp->notes, fmt_unexpected_type, item->type);
            std::fprintf(w->fp->notes, fmt_unexpected_where, static_cast<unsigned>(w->block),
                         w->remaining);
        }
        return item->length >= 0 ? 1 : 0;
    }
}

int param_walk_step(param_walk* w, const param_item* item, int value_ok) {
    const bool is_end = param_is_end(item->name);
    if (value_ok == 0 && !is_end) {
        char name[5];
        item_name(item, name);
        fail_with(w->why, err_read_value, name);
        return 0;
    }
    w->ended = is_end;
    w->remaining = wrap_add32(w->remaining, -(2 * item->length + 8));
    w->at += 8 + 2 * int64_t{item->length};
    return 1;
}

// Releases an item the walk could not complete; the list never holds it.
static int fail_item(param_item* item) {
    std::free(item->text);
    std::free(item);
    return 0;
}

int param_block_read(param_item** list, opus_file* fp, int32_t type, int32_t length_bytes,
                     int32_t offset, int swap, opus_failure* why) {
    *list = nullptr;
    param_walk w;
    param_walk_begin(&w, fp, type, length_bytes, offset, swap, why);
    param_item* tail = nullptr;
    for (;;) {
        param_item header;
        const int got = param_walk_header(&w, &header);
        if (got <= 0) return got == 0 ? 1 : 0;
        auto* item = static_cast<param_item*>(std::calloc(1, sizeof(param_item)));
        if (item == nullptr) {
            fail_with(why, err_alloc_block, static_cast<unsigned>(type));
            return 0;
        }
        *item = header;
        const int value_ok = param_walk_value(&w, item);
        if (value_ok < 0) return fail_item(item);
        // ENUM_CHAR items are kept as texts.
        if (item->type == item_enum_char) item->type = item_string;
        if (!param_walk_step(&w, item, value_ok)) return fail_item(item);
        if (tail == nullptr)
            *list = item;
        else
            tail->next = item;
        tail = item;
    }
}

// A failed read releases its partial list; the caller never sees it.
int param_block_init(param_item** list, opus_file* fp, int32_t type, int swap, opus_failure* why) {
    *list = nullptr;
    int32_t length, offset;
    if (!opus_searchdir(fp, type, &length, &offset, swap)) {
        fail_with(why, err_no_blocktype, static_cast<unsigned>(type));
        return 0;
    }
    if (param_block_read(list, fp, type, wrap_mul32(length, 4), offset, swap, why)) return 1;
    param_block_done(list);
    return 0;
}

// Item names hold at most 4 characters, so a longer wanted name matches nothing;
// otherwise as many characters are compared as the wanted name has.
int param_block_find(const param_item* list, const char* name, param_item* item) {
    const size_t n = std::strlen(name);
    if (n > 4) return 0;
    for (const param_item* p = list; p != nullptr; p = p->next) {
        size_t same = 0;
        while (same < n && p->name[same] == name[same])
            ++same;
        if (same == n) {
            *item = *p;
            return 1;
        }
    }
    return 0;
}

// Copies at most `room` characters of `text` (zeros behind a shorter one), keeps
// `keep` of them, and turns every blank among the `room` positions into '0'.
static void take_stamp(char* out, const char* text, size_t room, size_t keep) {
    std::strncpy(out, text != nullptr ? text : "", room);
    out[keep] = '\0';
    for (size_t i = 0; i < room; ++i)
        if (out[i] == ' ') out[i] = '0';
}

int timestamp(const param_item* list, char* date, char* time, opus_failure* why) {
    param_item item;
    if (!param_block_find(list, "DAT", &item)) {
        fail_with(why, "%s", err_no_dat);
        return 0;
    }
    if (item.type != item_string) {
        fail_with(why, "%s", err_dat_type);
        return 0;
    }
    take_stamp(date, item.text, 11, 10);
    if (!param_block_find(list, "TIM", &item)) {
        fail_with(why, "%s", err_no_tim);
        return 0;
    }
    if (item.type != item_string) {
        fail_with(why, "%s", err_tim_type);
        return 0;
    }
    take_stamp(time, item.text, 9, 8);
    return 1;
}
