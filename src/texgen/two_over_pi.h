// The fraction bits of 2/pi computed, for the size build, which fills its
// table this way at start-up instead of carrying the 2 KB of
// extended_constants.cpp (the normal build keeps the written table; a test
// compares the two). Header only: the normal show carries no copy of it.
//
// pi comes from Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239), in
// fixed point with 32-bit limbs (limb 0 the integer part); 2/pi is then a
// long division, one bit at a time. The limbs carry 300-odd bits more than
// the table, far beyond what the series' truncation errors reach.
#pragma once

#include <cstdint>

namespace two_over_pi {

// A fixed-point number: limb 0 the integer part, then the fraction.
constexpr int32_t limbs = 540;
using Fixed = uint32_t[limbs];

inline void divideSmall(Fixed a, uint32_t d) {
    uint64_t remainder = 0;
    for (int32_t i = 0; i < limbs; ++i) {
        uint64_t v = remainder << 32 | a[i];
        a[i] = uint32_t(v / d);
        remainder = v % d;
    }
}

inline void addTo(Fixed a, const Fixed b) {
    uint64_t carry = 0;
    for (int32_t i = limbs - 1; i >= 0; --i) {
        uint64_t v = uint64_t(a[i]) + b[i] + carry;
        a[i] = uint32_t(v);
        carry = v >> 32;
    }
}

// a -= b, for a >= b.
inline void subtractFrom(Fixed a, const Fixed b) {
    uint64_t borrow = 0;
    for (int32_t i = limbs - 1; i >= 0; --i) {
        uint64_t v = uint64_t(a[i]) - b[i] - borrow;
        a[i] = uint32_t(v);
        borrow = (v >> 32) & 1;
    }
}

inline void multiplySmall(Fixed a, uint32_t m) {
    uint64_t carry = 0;
    for (int32_t i = limbs - 1; i >= 0; --i) {
        uint64_t v = uint64_t(a[i]) * m + carry;
        a[i] = uint32_t(v);
        carry = v >> 32;
    }
}

inline bool isZero(const Fixed a) {
    for (int32_t i = 0; i < limbs; ++i)
        if (a[i]) return false;
    return true;
}

// sum = m atan(1/x) by its series, with `term` and `part` as scratch.
inline void atanOfInverse(uint32_t x, uint32_t m, Fixed sum, Fixed term, Fixed part) {
    for (int32_t i = 0; i < limbs; ++i) sum[i] = term[i] = 0;
    term[0] = m;
    divideSmall(term, x);  // m / x
    for (uint32_t k = 0; !isZero(term); ++k) {
        for (int32_t i = 0; i < limbs; ++i) part[i] = term[i];
        divideSmall(part, 2 * k + 1);
        if (k % 2) subtractFrom(sum, part);
        else addTo(sum, part);
        divideSmall(term, x * x);
    }
}

}  // namespace two_over_pi

// words[0..count) = the fraction bits of 2/pi, most significant first;
// count at most 264.
inline void computeTwoOverPi(uint64_t* words, int32_t count) {
    using namespace two_over_pi;
    static Fixed pi, b, term, part;
    atanOfInverse(5, 16, pi, term, part);
    atanOfInverse(239, 4, b, term, part);
    subtractFrom(pi, b);
    // 2/pi < 1: each step doubles the remainder and takes pi out when it fits.
    Fixed& remainder = b;
    for (int32_t i = 0; i < limbs; ++i) remainder[i] = 0;
    remainder[0] = 2;
    for (int32_t w = 0; w < count; ++w) {
        uint64_t bits = 0;
        for (int32_t k = 0; k < 64; ++k) {
            multiplySmall(remainder, 2);
            int32_t i = 0;
            while (i < limbs && remainder[i] == pi[i]) ++i;
            bool fits = i == limbs || remainder[i] > pi[i];
            if (fits) subtractFrom(remainder, pi);
            bits = bits << 1 | uint64_t(fits);
        }
        words[w] = bits;
    }
}
