// A 128-bit unsigned integer for the software extended type: the compiler's
// own where it has one (64-bit targets), else a record of two 64-bit words
// with the operations the extended arithmetic uses: add and subtract with
// carry, the low 128 bits of a product (made of 64 x 64 -> 128 products in
// 32-bit pieces), shifts, bitwise operations, comparisons and division by a
// 64-bit divisor. The build option KELVARIN_RECORD_UINT128 takes the record
// on every machine, so that it is tested where the native type exists too;
// both give the same bits.
#pragma once

#include <cstdint>
#include <type_traits>

struct Uint128Record {
    uint64_t low = 0, high = 0;

    constexpr Uint128Record() = default;
    // From any integer, as the conversion to an unsigned 128-bit integer:
    // a negative value is sign-extended.
    template <typename T>
        requires std::is_integral_v<T>
    constexpr Uint128Record(T v) : low(uint64_t(v)) {
        if constexpr (std::is_signed_v<T>) high = v < 0 ? ~uint64_t(0) : 0;
    }
    constexpr Uint128Record(uint64_t lowWord, uint64_t highWord, bool) : low(lowWord), high(highWord) {}

    template <typename T>
        requires std::is_integral_v<T>
    constexpr explicit operator T() const {
        return T(low);
    }
    constexpr explicit operator bool() const { return (low | high) != 0; }
    // Correctly rounded, as the native conversion: the top 64 bits with
    // every lower one folded into their last bit round once.
    explicit operator double() const {
        if (high == 0) return double(low);
        const int32_t shift = 64 - __builtin_clzll(high);  // 1..64 bits below the top 64
        const uint64_t top = shift == 64 ? high : high << (64 - shift) | low >> shift;
        const uint64_t dropped = shift == 64 ? low : low << (64 - shift);
        return __builtin_ldexp(double(top | (dropped != 0 ? 1u : 0u)), shift);
    }
};

namespace uint128Detail {

// a * b in full.
constexpr Uint128Record productOf(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {(middle << 32) | (p00 & 0xFFFFFFFFu), p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), true};
}

// (high * 2^64 + low) / divisor for high < divisor: the quotient fits in 64
// bits. Long division in 32-bit digits with the divisor normalised, each
// quotient digit estimated from the top digits and corrected at most twice.
inline uint64_t divideWords(uint64_t high, uint64_t low, uint64_t divisor, uint64_t* remainder) {
    constexpr uint64_t base = uint64_t(1) << 32;
    const int32_t s = __builtin_clzll(divisor);
    const uint64_t v = divisor << s;
    const uint64_t v1 = v >> 32, v0 = v & 0xFFFFFFFFu;
    const uint64_t u32 = s ? high << s | low >> (64 - s) : high;
    const uint64_t u10 = low << s;
    const uint64_t u1 = u10 >> 32, u0 = u10 & 0xFFFFFFFFu;
    uint64_t q1 = u32 / v1, rest = u32 - q1 * v1;
    while (q1 >= base || q1 * v0 > (rest << 32) + u1) {
        --q1;
        rest += v1;
        if (rest >= base) break;
    }
    const uint64_t u21 = (u32 << 32) + u1 - q1 * v;
    uint64_t q0 = u21 / v1;
    rest = u21 - q0 * v1;
    while (q0 >= base || q0 * v0 > (rest << 32) + u0) {
        --q0;
        rest += v1;
        if (rest >= base) break;
    }
    *remainder = ((u21 << 32) + u0 - q0 * v) >> s;
    return (q1 << 32) + q0;
}

}  // namespace uint128Detail

constexpr Uint128Record operator+(Uint128Record a, Uint128Record b) {
    const uint64_t low = a.low + b.low;
    return {low, a.high + b.high + (low < a.low ? 1u : 0u), true};
}
constexpr Uint128Record operator-(Uint128Record a, Uint128Record b) {
    return {a.low - b.low, a.high - b.high - (a.low < b.low ? 1u : 0u), true};
}
// The low 128 bits of the product.
constexpr Uint128Record operator*(Uint128Record a, Uint128Record b) {
    Uint128Record p = uint128Detail::productOf(a.low, b.low);
    p.high += a.low * b.high + a.high * b.low;
    return p;
}
constexpr Uint128Record operator<<(Uint128Record a, int32_t count) {
    if (count == 0) return a;
    if (count >= 64) return {0, a.low << (count - 64), true};
    return {a.low << count, a.high << count | a.low >> (64 - count), true};
}
constexpr Uint128Record operator>>(Uint128Record a, int32_t count) {
    if (count == 0) return a;
    if (count >= 64) return {a.high >> (count - 64), 0, true};
    return {a.low >> count | a.high << (64 - count), a.high >> count, true};
}
constexpr Uint128Record operator&(Uint128Record a, Uint128Record b) { return {a.low & b.low, a.high & b.high, true}; }
constexpr Uint128Record operator|(Uint128Record a, Uint128Record b) { return {a.low | b.low, a.high | b.high, true}; }
constexpr Uint128Record operator^(Uint128Record a, Uint128Record b) { return {a.low ^ b.low, a.high ^ b.high, true}; }
constexpr Uint128Record operator~(Uint128Record a) { return {~a.low, ~a.high, true}; }

// Division by a 64-bit divisor (non-zero); the quotient may have 128 bits.
inline Uint128Record operator/(Uint128Record a, uint64_t divisor) {
    uint64_t rest;
    const uint64_t high = a.high / divisor;
    const uint64_t low = uint128Detail::divideWords(a.high % divisor, a.low, divisor, &rest);
    return {low, high, true};
}
inline uint64_t operator%(Uint128Record a, uint64_t divisor) {
    uint64_t rest;
    uint128Detail::divideWords(a.high % divisor, a.low, divisor, &rest);
    return rest;
}
// Divisors of any integer type convert to 64 bits, as they do natively.
template <typename T>
    requires std::is_integral_v<T>
inline Uint128Record operator/(Uint128Record a, T divisor) {
    return a / uint64_t(divisor);
}
template <typename T>
    requires std::is_integral_v<T>
inline Uint128Record operator%(Uint128Record a, T divisor) {
    return Uint128Record(a % uint64_t(divisor));
}

constexpr bool operator==(Uint128Record a, Uint128Record b) { return a.low == b.low && a.high == b.high; }
constexpr bool operator<(Uint128Record a, Uint128Record b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
}
constexpr bool operator!=(Uint128Record a, Uint128Record b) { return !(a == b); }
constexpr bool operator>(Uint128Record a, Uint128Record b) { return b < a; }
constexpr bool operator<=(Uint128Record a, Uint128Record b) { return !(b < a); }
constexpr bool operator>=(Uint128Record a, Uint128Record b) { return !(a < b); }

constexpr Uint128Record& operator+=(Uint128Record& a, Uint128Record b) { return a = a + b; }
constexpr Uint128Record& operator-=(Uint128Record& a, Uint128Record b) { return a = a - b; }
constexpr Uint128Record& operator|=(Uint128Record& a, Uint128Record b) { return a = a | b; }
constexpr Uint128Record& operator&=(Uint128Record& a, Uint128Record b) { return a = a & b; }
constexpr Uint128Record& operator<<=(Uint128Record& a, int32_t count) { return a = a << count; }
constexpr Uint128Record& operator>>=(Uint128Record& a, int32_t count) { return a = a >> count; }

#if defined(__SIZEOF_INT128__) && !defined(KELVARIN_RECORD_UINT128)
#define KELVARIN_NATIVE_UINT128 1
using Uint128 = unsigned __int128;
#else
#define KELVARIN_NATIVE_UINT128 0
using Uint128 = Uint128Record;
#endif
