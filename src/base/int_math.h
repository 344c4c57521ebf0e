// int_math.h: integer arithmetic as x86-64 does it, below every module (astro/,
// opus/ and those above include it): 32-bit sums and products that wrap, and
// doubles truncated to integers, with the most negative value for what the type
// cannot hold. Pure functions; it includes no module of its own.
#pragma once

#include <cstdint>

// A double truncated toward zero; NaN, infinities and values out of range give the
// most negative value of the type, as cvttsd2si does, without undefined behaviour.
int32_t trunc_to_int32(double x);
int64_t trunc_to_int64(double x);
// 32-bit integer sums and products that wrap on overflow.
inline int32_t wrap_add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
