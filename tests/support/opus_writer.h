// opus_writer.h: builds OPUS files for tests from a description: the header, the
// directory (with any count, length or offset, absurd ones included), parameter
// blocks of items of any type, float32 data blocks and raw blocks, in either byte
// order, cut at any byte. Nothing here checks what it is asked to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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
    // No entry for the directory, as in a slice file: blocks[0] is entry 0 and
    // dir_type, dir_length are not written.
    bool no_directory_entry = false;
};

bytes build(const file& f);

// Slices of an IFS 125HR interferogram, as its slice mode writes them. A data
// slice: the data blocks 2055 and (with `slave`) 34823 of the points fxv .. lxv,
// value i at point fxv + i being `value0` + i, their data status blocks 2071 and
// 34839 (FXV, LXV, NPT, TPX, DAT, TIM) and the acquisition block 48 (AQM, NSS);
// entry 0 is the 2055 block.
struct slice_points {
    int64_t fxv = 0, lxv = 0, tpx = 0;
    int32_t nss = 2;
    std::string aqm = "SD";
    std::string dat = "22/12/2004";
    std::string tim = "12:00:00.000 (UTC+0)";
    bool slave = true;
    int64_t slave_shift = 0; // the slave's FXV and LXV this much later
    float value0 = 0.0f;
};
file data_slice(const slice_points& p);
// The parameter-only end slice: the instrument block 32 (SSM, SSP, LWN) as entry
// 0, the optic block 96 (VEL, a text in kHz) and the sample block 160.
file end_slice(const std::string& vel = "7.50", int32_t ssm = 1, int32_t ssp = 1,
               double lwn = 15798.1);
// A .info file's text: one "Key: value" line per pair.
std::string info_text(const std::vector<std::pair<std::string, std::string>>& lines);

// Writes `content` to `path`; returns false when it cannot.
bool write_file(const std::string& path, const bytes& content);

} // namespace opusw
