#include "fixtures.h"

#include <algorithm>
#include <sys/stat.h>

namespace fixture {

using namespace opusw;

std::vector<float> ramp(int n) {
    std::vector<float> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(static_cast<float>(i));
    return v;
}

static std::vector<item> spectrum_items(const measurement& m, double fxv, double lxv, int npt) {
    return {int32("DPF", 1),
            int32("NPT", npt),
            real64("FXV", fxv),
            real64("LXV", lxv),
            real64("CSF", m.csf),
            real64("MXY", 0.8125),
            real64("MNY", 0.0125),
            string("DAT", m.dat),
            string("TIM", m.tim),
            enumeration("DXU", "WN"),
            real64("SN1", 1250.5),
            real64("SN2", 0.0),
            real64("SN3", 0.0),
            real64("SN4", 0.0),
            real64("NF1", 0.0021),
            real64("NF2", 0.0034),
            end()};
}

file solar_measurement(const measurement& m) {
    file f;
    f.swapped = m.swapped;
    f.blocks.push_back(
        params(48, {enumeration("SGN", "0"), enumeration("RGN", "0"), int32("GSW", 1),
                    string("GSG", "1"), int32("NSS", 2), real64("HFW", 15798.0), real64("LFW", 0.0),
                    real64("RES", 0.02), end()}));
    f.blocks.push_back(
        params(64, {enumeration("APF", "BX"), real64("HFQ", 11000.0), real64("LFQ", 3800.0),
                    enumeration("PHZ", "ML"), real64("PHR", 1.0), enumeration("ZFF", "2"), end()}));
    f.blocks.push_back(
        params(96, {enum_char("APT", "1.0 mm"), enum_char("BMS", "CaF2"),
                    enum_char("DTC", "RT-InGaAs [Internal]"), enum_char("OPF", "Filter 3"),
                    enumeration("PGN", "3"), enum_char("SRC", "Sun"), enumeration("VEL", "10.0"),
                    enumeration("HPF", "0"), enumeration("LPF", "10"), end()}));
    f.blocks.push_back(
        params(32, {real64("HFL", 15798.0),  real64("LFL", 0.0),    int32("ASS", 0),
                    real64("DUR", 56.4),     int32("RSN", 10),      int32("PKA", 2048),
                    int32("PKL", 114256),    int32("SSP", 1),       string("INS", "IFS 125HR"),
                    real64("FOC", 418.0),    int32("ABP", 0),       real64("LWN", 15798.0),
                    enumeration("RDY", "1"), int32("SSM", 1),       int32("SGP", 0),
                    int32("SGW", 0),         int32("DFC", 1),       int32("DFR", 1),
                    real64("HFF", 11000.0),  real64("LFF", 3800.0), int32("GFW", 1),
                    int32("GBW", 0),         int32("PRA", 0),       int32("PRL", 0),
                    int32("ASG", 0),         int32("ARS", 0),       end()}));
    f.blocks.push_back(data(1031, ramp(m.npt)));
    f.blocks.push_back(params(1047, spectrum_items(m, m.fxv, m.lxv, m.npt)));
    if (m.phase) f.blocks.push_back(params(3095, spectrum_items(m, 15797.0, 0.0, 512)));
    return f;
}

block* find_block(file& f, int32_t type) {
    for (block& b : f.blocks)
        if (b.type == type) return &b;
    return nullptr;
}

void drop_block(file& f, int32_t type) {
    std::erase_if(f.blocks, [type](const block& b) { return b.type == type; });
}

void set_item(block& b, const item& it) {
    for (item& old : b.items)
        if (old.name == it.name) {
            old = it;
            return;
        }
    auto at =
        std::find_if(b.items.begin(), b.items.end(), [](const item& x) { return x.name == "END"; });
    b.items.insert(at, it);
}

void drop_item(block& b, const std::string& name) {
    std::erase_if(b.items, [&name](const item& x) { return x.name == name; });
}

bool write(const std::string& path, const file& f) {
    return write_file(path, build(f));
}

std::vector<std::string> write_files_without_directory(const std::string& dir) {
    // Bytes 12 to 15 are where a reader takes the directory offset: "ere\n" of
    // the text and "IHDR" of the picture give offsets far past their ends.
    const bytes picture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0, 0, 13,
                           'I',  'H', 'D', 'R', 0,    0,    1,    0,    0,    0, 0, 0x80,
                           8,    6,   0,   0,   0,    0x1F, 0x15, 0xC4, 0x89, 0, 0};
    const std::string text = "no spectra here\n";
    if (!write_file(dir + "/empty.0", {}) ||
        !write_file(dir + "/notes.txt", bytes(text.begin(), text.end())) ||
        !write_file(dir + "/picture.png", picture) ||
        mkdir((dir + "/a_directory").c_str(), 0755) != 0)
        return {};
    return {"empty.0", "notes.txt", "picture.png", "a_directory"};
}

} // namespace fixture
