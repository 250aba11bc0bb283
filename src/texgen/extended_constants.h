// The constants of the extended transcendental functions (extended_math.cpp),
// written by scripts/extended_constants.py from integer arithmetic.
#pragma once

#include <cstdint>

// A real number as a 128-bit significand (bit 127 set) times 2^exponent.
struct WideConstant {
    uint64_t high, low;
    int32_t exponent;
};

constexpr int32_t twoOverPiWordCount = 264;
// The fraction bits of 2/pi, most significant first (word 0 holds bits
// 2^-1 .. 2^-64): enough for the reduction of any finite extended value.
extern const uint64_t twoOverPiWords[twoOverPiWordCount];

extern const WideConstant halfPiWide, piWide, piOverSixWide, sqrtThreeWide;
// ln 2; its first 100 bits (so that k * ln2High is exact for |k| < 2^28)
// and the rest.
extern const WideConstant ln2Wide, ln2HighWide, ln2LowWide;
