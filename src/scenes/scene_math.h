// Conversions of the scenes' real numbers to integers, done the way the
// processor converts (toward zero; a value that does not fit, or NaN, gives
// 0x80000000) so that no input is undefined behaviour.
#pragma once

#include <cstdint>

#include "base/vector_isa.h"

inline int32_t truncToInt32Plain(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}
#if KELVARIN_SSE2
inline int32_t truncToInt32(double value) { return _mm_cvttsd_si32(_mm_set_sd(value)); }
inline int32_t truncToInt32(float value) { return _mm_cvttss_si32(_mm_set_ss(value)); }
#else
inline int32_t truncToInt32(double value) { return truncToInt32Plain(value); }
inline int32_t truncToInt32(float value) { return truncToInt32Plain(value); }
#endif

// Real to 16.16 fixed point: trunc(value * 65536).
inline int32_t truncToFixed(double value) { return truncToInt32(value * 65536.0); }
