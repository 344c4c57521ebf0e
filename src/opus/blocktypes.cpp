// blocktypes.cpp: decoding of OPUS block type codes. A code is six bit fields:
//   bits   mask       field
//   0-1    0x3        complex part
//   2-3    0xC        channel
//   4-9    0x3F0      parameter group
//   10-16  0x1FC00    data kind
//   17-18  0x60000    derivative
//   19-21  0x380000   extended kind
// Bits 22 to 31 carry flags and are not looked at. Besides the descriptions,
// whether a block holds a parameter list (block_holds_items) is told here.
#include "opus/formats.h"
#include "opus/opus.h"

namespace {

// What a field value sets the data flag to: left alone, 0 or 1.
enum flag_effect { keep, to_param, to_data };

struct described {
    const char* text;
    flag_effect flag;
};

struct field {
    uint32_t mask;
    int shift;
    const described* values; // indexed by value; null text: no description
    int value_count;
};

constexpr described complex_part[] = {
    {nullptr, keep},
    {"Real part of Complex data", keep},
    {"Imaginary part of complex data", keep},
    {"Amplitude data", keep},
};

constexpr described channel[] = {
    {nullptr, keep},
    {"Sample data", to_data},
    {"Reference data", to_data},
    {"Ratioed data", to_data},
};

constexpr described parameter_group[] = {
    {nullptr, keep},
    {"Data status parameters", to_param},
    {"Instrument status parameters", keep},
    {"Acquisition parameters", keep},
    {"FT-parameters", keep},
    {"Plot and display parameters", keep},
    {"Optic parameters", keep},
    {"GC-parameters", keep},
    {"Library search parameters", keep},
    {"Communication parameters", keep},
    {"Sample origin parameters", keep},
};

constexpr described data_kind[] = {
    {nullptr, keep},
    {"Spectrum, undefined y-units", keep},
    {"Interferogram", keep},
    {"Phase spectrum", keep},
    {"absorbance spectrum(peaks upwards)", keep},
    {"transmittance spectrum (peaks downward)", keep},
    {"kubelka-munck spectrum (peaks upwards)", keep},
    {"trace (intensity over time)(peaks upwards)", keep},
    {"gc fiel, series of interferograms", keep},
    {"gc file, series of spectra", keep},
    {"raman spectrum (peaks upwards)", keep},
    {"emission spectrum (peaks upward)", keep},
    {"reflectance spectrum (peaks downwards)", keep},
    {"Directory block", to_data},
    {"power spectrum (form phase calculation)", keep},
    {"log reflectance (like absorbance) (peaks upwards)", keep},
    {"ATR-spectrum (peaks downwards)", keep},
    {"photoacoustic spectrum (peaks upwards)", keep},
    {"result of arithmetics, looks like TR (peaks downward)", keep},
    {"results of arithmetics, look like AB (peaks upward) ", keep},
};

constexpr described derivative[] = {
    {nullptr, keep},
    {"first derivative", keep},
    {"second derivative", keep},
    {"n-th derivative", keep},
};

constexpr described extended_kind[] = {
    {nullptr, keep},      {"compound information", keep},
    {"peak table", keep}, {"molecular structure", keep},
    {"macro", to_data},   {"log of all actions which change data", to_data},
};

template <int N> constexpr field make_field(uint32_t mask, int shift, const described (&v)[N]) {
    return field{mask, shift, v, N};
}

constexpr field fields[] = {
    make_field(0x3, 0, complex_part),      make_field(0xC, 2, channel),
    make_field(0x3F0, 4, parameter_group), make_field(0x1FC00, 10, data_kind),
    make_field(0x60000, 17, derivative),   make_field(0x380000, 19, extended_kind),
};

static_assert(sizeof fields / sizeof fields[0] == block_description_room);

} // namespace

void block_info(int32_t code, int* is_data) {
    block_info_to(job_out(), code, is_data);
}

int block_description(int32_t code, const char* texts[block_description_room], int* is_data) {
    *is_data = 0;
    int n = 0;
    const uint32_t bits = static_cast<uint32_t>(code);
    for (const field& f : fields) {
        const uint32_t value = (bits & f.mask) >> f.shift;
        if (value >= static_cast<uint32_t>(f.value_count) || !f.values[value].text) continue;
        texts[n++] = f.values[value].text;
        if (f.values[value].flag == to_data)
            *is_data = 1;
        else if (f.values[value].flag == to_param)
            *is_data = 0;
    }
    return n;
}

void block_info_to(std::FILE* out, int32_t code, int* is_data) {
    const char* texts[block_description_room];
    const int n = block_description(code, texts, is_data);
    for (int i = 0; i < n; ++i)
        std::fprintf(out, fmt_description, texts[i]);
}

// The fields block_holds_items looks at beyond block_info's flag.
static constexpr uint32_t holds_group_mask = 0x3F0;        // parameter group, bits 4-9
static constexpr uint32_t holds_kind_mask = 0x1FC00;       // data kind, bits 10-16
static constexpr uint32_t holds_extended_mask = 0x380000;  // extended kind, bits 19-21
static constexpr uint32_t holds_directory_kind = 13 << 10; // "Directory block"
static constexpr uint32_t holds_macro_kind = 4 << 19;      // "macro"
static constexpr uint32_t holds_log_kind = 5 << 19;        // "log of all actions ..."

// block_info's flag takes a channel for data unless the group is 1, but the
// reference parameter blocks of lab files (40, 56, 72, 104: reference channel and
// a parameter group) hold items all the same. So any parameter group makes a
// parameter list; the fields after the group that mark data (the directory kind,
// macros and logs) still win, as they do in block_info's field order.
bool block_holds_items(int32_t code, int is_data) {
    const auto bits = static_cast<uint32_t>(code);
    if ((bits & holds_group_mask) == 0) return is_data == 0;
    const uint32_t kind = bits & holds_kind_mask;
    const uint32_t extended = bits & holds_extended_mask;
    return kind != holds_directory_kind && extended != holds_macro_kind &&
           extended != holds_log_kind;
}
