// dump.cpp: the -L job: every block of the directory with its header, and the
// items of every parameter block one line each.
//
// Standard output carries the frame a reading program relies on:
//   4 zero bytes (the good result word), one section per block, "&&&&\n".
// A block section: 57 '=', "Block Type = ...", the description lines, length,
// pointer, 57 '-', then (parameter blocks only) "     NAME(KIND): value" lines.
// Items are walked by the walk param_block_init takes (params.cpp), each one
// read, printed and released before the next; a block whose walk fails keeps the
// lines printed so far, and the reason follows it on standard error as one line.
// Which blocks hold items is told by blocktypes.cpp (block_holds_items).
#include <cstdlib>
#include <cstring>

#include "base/int_math.h"
#include "opus/formats.h"
#include "opus/opus.h"

// Prints the value of one item whose name is already on the line, as the walk
// read it: numbers that could not be read are shown as 0 and texts as empty, so
// a line never shows bytes from outside the item's own value. An item of another
// type prints nothing on standard output: the name stays on an unfinished line
// (the walk wrote its notes).
static void dump_value(const param_item* item) {
    const char* text = item->text != nullptr ? item->text : "";
    switch (item->type) {
    case item_int32:
        std::fprintf(job_out(), fmt_item_int32, item->int_value);
        break;
    case item_real64:
        std::fprintf(job_out(), fmt_item_real64, item->real_value);
        break;
    case item_string:
        std::fprintf(job_out(), fmt_item_string, text);
        break;
    case item_enum:
        std::fprintf(job_out(), fmt_item_enum, text);
        break;
    case item_enum_char:
        std::fprintf(job_out(), fmt_item_enum_char, text);
        break;
    case item_end:
        std::fputs(line_item_end, job_out());
        break;
    default:
        break;
    }
}

int param_block_dump(opus_file* fp, int32_t type, int32_t length_bytes, int32_t offset, int swap,
                     opus_failure* why) {
    const auto block = static_cast<unsigned>(type);
    std::fputs(line_equals, job_out());
    std::fprintf(job_out(), fmt_block_type, block, type);
    int is_data = 0;
    block_info(type, &is_data);
    std::fprintf(job_out(), fmt_block_length, length_bytes / 4);
    std::fprintf(job_out(), fmt_block_pointer, static_cast<unsigned>(offset));
    std::fputs(line_hyphens, job_out());
    if (!block_holds_items(type, is_data)) return 1;

    // Each item is read, printed and released before the next.
    param_walk w;
    param_walk_begin(&w, fp, type, length_bytes, offset, swap, why);
    for (;;) {
        param_item item;
        const int got = param_walk_header(&w, &item);
        if (got <= 0) return got == 0 ? 1 : 0;
        char name[5];
        std::memcpy(name, item.name, 4);
        name[4] = '\0';
        std::fprintf(job_out(), fmt_item_name, name);
        const int value_ok = param_walk_value(&w, &item);
        if (value_ok >= 0) dump_value(&item);
        std::free(item.text);
        if (value_ok < 0 || !param_walk_step(&w, &item, value_ok)) return 0;
    }
}

// Dumps one block; when its walk stopped on a failure, says why on standard
// error as one line, after the block's own lines, and gives 0.
static int dump_block(opus_file* fp, int32_t type, int32_t length, int32_t offset, int swap) {
    opus_failure why{};
    if (param_block_dump(fp, type, wrap_mul32(length, 4), offset, swap, &why)) return 1;
    const size_t n = strnlen(why.reason, sizeof why.reason);
    const bool has_line_end = n > 0 && why.reason[n - 1] == '\n';
    std::fprintf(job_err(), has_line_end ? fmt_error_as_is : fmt_error_line, why.reason);
    return 0;
}

int opus_list_params(opus_file* fp, const char* path, int swap) {
    int32_t type, length, offset;
    opus_dir_walk walk;
    if (!get_dirblk(fp, &type, &length, &offset, swap) || !opus_dir_begin(&walk, fp, swap))
        return opus_list_no_directory(fp, path, swap);
    const int32_t zero = 0;
    if (std::fwrite(&zero, 4, 1, job_out()) != 1) {
        std::fputs(msg_params_no_result_word, job_err());
        return job_stops_run;
    }
    // A block whose items cannot all be read keeps the lines printed so far; the
    // listing goes on, and the file's result says that something was left out.
    int result = dump_block(fp, type, length, offset, swap) ? 0 : opus_unreadable_block;
    dir_entry e;
    if (opus_dir_next(&walk, &e)) {
        std::fprintf(job_err(), fmt_number_of_blocks, walk.count);
        do {
            if (!dump_block(fp, e.type, e.length, e.offset, swap)) result = opus_unreadable_block;
        } while (opus_dir_next(&walk, &e));
    }
    std::fputs(line_end_of_listing, job_out());
    if (opus_check_extents(fp, path, swap) > 0) result = opus_unreadable_block;
    // A directory the file ends inside is the graver fault: its result wins.
    if (!opus_dir_cut_short(walk)) return result;
    opus_say_cut_short(path, walk.entries, walk.count);
    return opus_no_directory;
}

int opus_listParams(const char* path, int swap) {
    return opus_list_path(path, swap, opus_list_params);
}
