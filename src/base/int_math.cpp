// int_math.cpp: double to integer conversions with the x86-64 result for values the
// type cannot hold (NaN, infinities, out of range): the most negative value.
#include <cmath>
#include <limits>

#include "base/int_math.h"

int32_t trunc_to_int32(double x) {
    // Within (-2^31 - 1, 2^31) truncation toward zero lands in range.
    if (!(x > -2147483649.0 && x < 2147483648.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(x);
}

int64_t trunc_to_int64(double x) {
    // -2^63 is exact as a double and in range; 2^63 is not.
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}
