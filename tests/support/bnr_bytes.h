// bnr_bytes.h: the bytes of a bnr file as its two layouts lay them out, built
// field by field for tests to compare written files with.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qtest {

// A value's bytes in this machine's order.
template <typename T> std::string raw(T v) {
    std::string s(sizeof v, '\0');
    std::memcpy(s.data(), &v, sizeof v);
    return s;
}

inline std::string f32s(const std::vector<float>& v) {
    std::string s;
    for (float x : v)
        s += raw(x);
    return s;
}

// The 80-byte header field: the text's first 80 characters, zero bytes after.
inline std::string header_field(const std::string& text) {
    std::string s = text.substr(0, 80);
    s.resize(80, '\0');
    return s;
}

inline std::string stream_form(const std::string& header, int32_t count, double first, double last,
                               double spacing, const std::vector<float>& v) {
    return header_field(header) + raw(first) + raw(last) + raw(spacing) + raw(count) + f32s(v);
}

inline std::string fortran_form(const std::string& header, int32_t count, double first, double last,
                                double spacing, const std::vector<float>& v) {
    const int32_t n = 4 * static_cast<int32_t>(v.size());
    return raw(int32_t{80}) + header_field(header) + raw(int32_t{80}) + raw(int32_t{28}) +
           raw(first) + raw(last) + raw(spacing) + raw(count) + raw(int32_t{28}) + raw(n) +
           f32s(v) + raw(n);
}

} // namespace qtest
