// opus_writer.cpp: the layout written:
//   0   4  magic 0xFEFE0A0A        12  4  D, directory offset
//   4   8  version 920622.0        16  4  room, directory entries
//                                  20  4  count, entries in use (D - 4 when D is 24)
//   D      room × 12-byte entries {type, length in words, offset}
//   then every block, each padded to whole 4-byte words.
#include "opus_writer.h"

#include <cstdio>
#include <cstring>

namespace opusw {
namespace {

void put_le(bytes& out, uint64_t v, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Appends a number of `width` bytes in the file's order.
void put(bytes& out, uint64_t v, int width, bool swapped) {
    if (!swapped) {
        put_le(out, v, width);
        return;
    }
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void set_i32(bytes& out, size_t at, int32_t v, bool swapped) {
    bytes tmp;
    put(tmp, static_cast<uint32_t>(v), 4, swapped);
    if (at + 4 > out.size()) out.resize(at + 4, 0);
    std::memcpy(out.data() + at, tmp.data(), 4);
}

item text_item(const std::string& name, int32_t type, const std::string& text, int words) {
    item it;
    it.name = name;
    it.type = type;
    size_t room = words >= 0 ? 2 * static_cast<size_t>(words) : (text.size() + 2) / 2 * 2;
    it.value.assign(room, 0);
    std::memcpy(it.value.data(), text.data(), std::min(room, text.size()));
    it.length = static_cast<int32_t>(room / 2);
    return it;
}

bytes item_bytes(const item& it, bool swapped) {
    bytes out;
    char name[4] = {0, 0, 0, 0};
    std::memcpy(name, it.name.data(), std::min<size_t>(4, it.name.size()));
    out.insert(out.end(), name, name + 4);
    int32_t length = it.length >= 0 ? it.length : static_cast<int32_t>(it.value.size() / 2);
    put(out, static_cast<uint16_t>(it.type), 2, swapped);
    put(out, static_cast<uint16_t>(length), 2, swapped);
    if (it.numeric_width > 0) {
        uint64_t v = 0;
        for (int i = 0; i < it.numeric_width; ++i)
            v |= static_cast<uint64_t>(it.value[i]) << (8 * i);
        put(out, v, it.numeric_width, swapped);
    } else {
        out.insert(out.end(), it.value.begin(), it.value.end());
    }
    return out;
}

bytes block_bytes(const block& b, bool swapped) {
    bytes out;
    switch (b.kind) {
    case content::params:
        for (const item& it : b.items) {
            bytes one = item_bytes(it, swapped);
            out.insert(out.end(), one.begin(), one.end());
        }
        break;
    case content::floats:
        for (float f : b.floats) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            put(out, u, 4, swapped);
        }
        break;
    case content::raw:
        out = b.raw;
        break;
    }
    out.insert(out.end(), b.padding, 0);
    while (out.size() % 4 != 0)
        out.push_back(0);
    return out;
}

} // namespace

item int32(const std::string& name, int32_t v) {
    item it{name, 0, 2, {}, 4};
    put_le(it.value, static_cast<uint32_t>(v), 4);
    return it;
}

item real64(const std::string& name, double v) {
    item it{name, 1, 4, {}, 8};
    uint64_t u;
    std::memcpy(&u, &v, 8);
    put_le(it.value, u, 8);
    return it;
}

item string(const std::string& name, const std::string& text, int words) {
    return text_item(name, 2, text, words);
}
item enumeration(const std::string& name, const std::string& text, int words) {
    return text_item(name, 3, text, words);
}
item enum_char(const std::string& name, const std::string& text, int words) {
    return text_item(name, 4, text, words);
}
item end() {
    return item{"END", 0, 0, {}, 0};
}
item raw(const std::string& name, int32_t type, int32_t length, const bytes& value) {
    return item{name, type, length, value, 0};
}

block params(int32_t type, std::vector<item> items) {
    block b;
    b.type = type;
    b.kind = content::params;
    b.items = std::move(items);
    return b;
}

block data(int32_t type, std::vector<float> values) {
    block b;
    b.type = type;
    b.kind = content::floats;
    b.floats = std::move(values);
    return b;
}

block raw_block(int32_t type, bytes content_bytes) {
    block b;
    b.type = type;
    b.kind = content::raw;
    b.raw = std::move(content_bytes);
    return b;
}

bytes build(const file& f) {
    const bool sw = f.swapped;
    // Entry k describes block k - first_block; without a directory entry, block k.
    const size_t first_block = f.no_directory_entry ? 0 : 1;
    const int32_t room =
        f.max_entries > 0 ? f.max_entries : static_cast<int32_t>(f.blocks.size() + first_block);
    const int32_t dir_at = 24;
    bytes out;
    put(out, 0xFEFE0A0Au, 4, sw);
    double version = 920622.0;
    uint64_t vbits;
    std::memcpy(&vbits, &version, 8);
    put(out, vbits, 8, sw);
    put(out, static_cast<uint32_t>(f.dir_offset.value_or(dir_at)), 4, sw);
    put(out, static_cast<uint32_t>(room), 4, sw);
    put(out,
        static_cast<uint32_t>(
            f.count.value_or(static_cast<int32_t>(f.blocks.size() + first_block))),
        4, sw);

    // Directory room, then the blocks after it.
    size_t pos = dir_at + 12 * static_cast<size_t>(room);
    out.resize(pos, 0);
    if (!f.no_directory_entry) {
        set_i32(out, dir_at, f.dir_type, sw);
        set_i32(out, dir_at + 4, f.dir_length.value_or(room * 3), sw);
        set_i32(out, dir_at + 8, dir_at, sw);
    }
    for (size_t i = 0; i < f.blocks.size(); ++i) {
        const block& b = f.blocks[i];
        bytes content_bytes = block_bytes(b, sw);
        size_t at = out.size();
        out.insert(out.end(), content_bytes.begin(), content_bytes.end());
        if (i + first_block < static_cast<size_t>(room)) {
            size_t entry = dir_at + 12 * (i + first_block);
            set_i32(out, entry, b.type, sw);
            set_i32(out, entry + 4,
                    b.length_words.value_or(static_cast<int32_t>(content_bytes.size() / 4)), sw);
            set_i32(out, entry + 8, b.offset.value_or(static_cast<int32_t>(at)), sw);
        }
    }
    if (f.truncate && *f.truncate < out.size()) out.resize(*f.truncate);
    return out;
}

file data_slice(const slice_points& p) {
    file f;
    f.no_directory_entry = true;
    const int64_t n = p.lxv - p.fxv + 1;
    std::vector<float> values(static_cast<size_t>(n > 0 ? n : 0));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = p.value0 + static_cast<float>(i);
    auto status = [&](int32_t type, int64_t shift) {
        return params(type, {int32("DPF", 1), int32("NPT", static_cast<int32_t>(n)),
                             int32("TPX", static_cast<int32_t>(p.tpx)),
                             real64("FXV", static_cast<double>(p.fxv + shift)),
                             real64("LXV", static_cast<double>(p.lxv + shift)), real64("CSF", 1.0),
                             string("DAT", p.dat), string("TIM", p.tim), end()});
    };
    f.blocks.push_back(data(2055, values));
    if (p.slave) f.blocks.push_back(data(34823, values));
    f.blocks.push_back(status(2071, 0));
    if (p.slave) f.blocks.push_back(status(34839, p.slave_shift));
    f.blocks.push_back(params(48, {enumeration("AQM", p.aqm), int32("NSS", p.nss), end()}));
    return f;
}

file end_slice(const std::string& vel, int32_t ssm, int32_t ssp, double lwn) {
    file f;
    f.no_directory_entry = true;
    f.blocks.push_back(
        params(32, {int32("SSM", ssm), int32("SSP", ssp), real64("LWN", lwn), end()}));
    f.blocks.push_back(params(96, {string("VEL", vel), end()}));
    f.blocks.push_back(params(160, {string("SFM", "Solar"), end()}));
    return f;
}

std::string info_text(const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string text;
    for (const auto& [key, value] : lines)
        text += key + ": " + value + "\n";
    return text;
}

bool write_file(const std::string& path, const bytes& content_bytes) {
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    // An empty vector may hold no buffer at all, and fwrite takes none.
    bool ok = content_bytes.empty() || std::fwrite(content_bytes.data(), 1, content_bytes.size(),
                                                   fp) == content_bytes.size();
    return std::fclose(fp) == 0 && ok;
}

} // namespace opusw
