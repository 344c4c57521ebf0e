// opus_writer.h: builds OPUS files for tests from a description: the header, the
// directory (with any count, length or offset, absurd ones included), parameter
// blocks of items of any type, float32 data blocks and raw blocks, in either byte
// order, cut at any byte. Nothing here checks what it is asked to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace opusw {

using bytes = std::vector<uint8_t>;

// One parameter item. Numeric values are converted to the file's byte order when
// the file is built; names and texts never are.
struct item {
    std::string name;      // up to 4 bytes are written, zero-padded
    int32_t type = 0;      // written as a 16-bit value
    int32_t length = -1;   // 16-bit words; -1 derives it from the value
    bytes value;           // the value bytes in little-endian order
    int numeric_width = 0; // 4 or 8: the value is a number to byte-order; 0: text/raw
};

item int32(const std::string& name, int32_t v);
item real64(const std::string& name, double v);
// Texts are zero-padded to `words` 16-bit words (-1: the text, a zero, rounded up
// to whole words). A text longer than the room is written cut, without a zero.
item string(const std::string& name, const std::string& text, int words = -1);
item enumeration(const std::string& name, const std::string& text, int words = -1);
item enum_char(const std::string& name, const std::string& text, int words = -1);
item end();
// Any type and length with the given value bytes (written as they are).
item raw(const std::string& name, int32_t type, int32_t length, const bytes& value = {});

enum class content { params, floats, raw };

struct block {
    int32_t type = 0;
    content kind = content::params;
    std::vector<item> items;
    std::vector<float> floats;
    bytes raw;
    std::optional<int32_t> length_words; // directory length; default from the content
    std::optional<int32_t> offset;       // directory offset; default where it is written
    size_t padding = 0;                  // zero bytes written after the content
};

block params(int32_t type, std::vector<item> items);
block data(int32_t type, std::vector<float> values);
block raw_block(int32_t type, bytes content);

struct file {
    bool swapped = false;              // big-endian: the other order than this machine's
    std::vector<block> blocks;         // directory entries 1, 2, ...
    int32_t dir_type = 13312;          // type of entry 0
    std::optional<int32_t> count;      // entries in use; default blocks + 1
    std::optional<int32_t> dir_offset; // D stored at byte 12; default 24
    std::optional<int32_t> dir_length; // length of entry 0 in words
    int32_t max_entries = 0;           // directory room; 0: blocks + 1
    std::optional<size_t> truncate;    // keep only this many bytes
};

bytes build(const file& f);

// Writes `content` to `path`; returns false when it cannot.
bool write_file(const std::string& path, const bytes& content);

} // namespace opusw
