// Extended: the real number type of the texture arithmetic, with the same
// results on every machine.
//
// Its arithmetic is defined as the 80-bit extended format's: a 64-bit
// significand with an explicit leading bit, a 15-bit exponent (bias 16383),
// denormals, rounding to nearest with ties to even. + - * / and the square
// root are correctly rounded, comparisons are IEEE comparisons (NaN is
// unordered), and conversions from int, float and double are exact, to float
// and double correctly rounded. Every result is therefore fixed by its
// operands, whatever computes it.
//
// Where the compiler's long double is that format (x86-64) Extended is long
// double and the processor computes; elsewhere, and with the build option
// KELVARIN_SOFT_EXTENDED, it is a record of the same bits whose operations
// are written out in integers (extended.cpp). The two give the same bits
// (the tests compare them operand by operand). NaN payloads are not part of
// the contract: only that a result is NaN.
//
// The transcendental functions the textures use (extended_math.h) are the
// project's own for both forms.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The stored bits: significand (bit 63 the explicit leading bit) and the
// sign (bit 15) with the biased exponent (bits 0..14).
struct ExtendedBits {
    uint64_t significand;
    uint16_t signExponent;
};

constexpr int32_t extendedBias = 16383;
constexpr uint16_t extendedMaxExponent = 0x7FFF;  // infinities and NaNs

#if defined(__x86_64__) && LDBL_MANT_DIG == 64 && !defined(KELVARIN_SOFT_EXTENDED)
#define KELVARIN_HARDWARE_EXTENDED 1

using Extended = long double;

inline ExtendedBits bitsOf(Extended v) {
    ExtendedBits b;
    memcpy(&b.significand, &v, 8);
    memcpy(&b.signExponent, reinterpret_cast<const char*>(&v) + 8, 2);
    return b;
}
inline Extended extendedFromBits(ExtendedBits b) {
    Extended v = 0;
    memcpy(&v, &b.significand, 8);
    memcpy(reinterpret_cast<char*>(&v) + 8, &b.signExponent, 2);
    return v;
}

// Exact or correctly rounded by the processor.
inline Extended extendedSqrt(Extended v) { return __builtin_sqrtl(v); }
inline Extended extendedFloor(Extended v) { return __builtin_floorl(v); }
inline Extended extendedAbs(Extended v) { return __builtin_fabsl(v); }
inline bool extendedIsFinite(Extended v) { return __builtin_isfinite(v); }
inline bool extendedIsNan(Extended v) { return v != v; }
inline Extended extendedFmod(Extended a, Extended b) { return __builtin_fmodl(a, b); }

// The x87 unit computes long double at the precision and rounding of its
// control word. Linux starts every thread at 64-bit precision, rounding to
// nearest; Windows starts a thread at 53 bits (a double's significand), where
// the textures would come out different. An ExtendedPrecision on the stack
// sets the calling thread's word for the texture code (64 bits, to nearest,
// the exception masks kept) and puts the caller's word back when it goes;
// `holds` says whether the unit took it.
constexpr uint16_t x87PrecisionMask = 0x0300, x87Precision64 = 0x0300, x87RoundingMask = 0x0C00;

inline uint16_t x87ControlWord() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline void setX87ControlWord(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

struct ExtendedPrecision {
    uint16_t saved;
    bool holds;
    ExtendedPrecision() : saved(x87ControlWord()) {
        uint16_t wanted = uint16_t((saved & ~(x87PrecisionMask | x87RoundingMask)) | x87Precision64);
        if (wanted != saved) setX87ControlWord(wanted);
        holds = x87ControlWord() == wanted;
    }
    ~ExtendedPrecision() {
        if (x87ControlWord() != saved) setX87ControlWord(saved);
    }
    ExtendedPrecision(const ExtendedPrecision&) = delete;
    ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;
};

#else
#define KELVARIN_HARDWARE_EXTENDED 0

// The software form does not depend on the processor's state.
struct ExtendedPrecision {
    bool holds = true;
};

struct Extended {
    uint64_t significand;
    uint16_t signExponent;

    Extended() = default;
    // Integers of up to 64 bits, floats and doubles convert exactly and
    // implicitly, as they do to long double; a long double has no place here.
    template <typename T>
        requires std::is_integral_v<T>
    Extended(T v);
    Extended(float v);
    Extended(double v);
    Extended(long double) = delete;
    explicit operator double() const;
    explicit operator float() const;
};

Extended extendedFromInt64(int64_t v);
Extended extendedFromUint64(uint64_t v);
template <typename T>
    requires std::is_integral_v<T>
Extended::Extended(T v) {
    *this = std::is_signed_v<T> ? extendedFromInt64(int64_t(v)) : extendedFromUint64(uint64_t(v));
}

inline ExtendedBits bitsOf(Extended v) { return {v.significand, v.signExponent}; }
inline Extended extendedFromBits(ExtendedBits b) {
    Extended v;
    v.significand = b.significand;
    v.signExponent = b.signExponent;
    return v;
}

Extended operator+(Extended a, Extended b);
Extended operator-(Extended a, Extended b);
Extended operator*(Extended a, Extended b);
Extended operator/(Extended a, Extended b);
inline Extended operator-(Extended a) {
    a.signExponent ^= 0x8000;
    return a;
}
inline Extended& operator+=(Extended& a, Extended b) { return a = a + b; }
inline Extended& operator-=(Extended& a, Extended b) { return a = a - b; }
inline Extended& operator*=(Extended& a, Extended b) { return a = a * b; }
inline Extended& operator/=(Extended& a, Extended b) { return a = a / b; }

// -1, 0 or 1, or 2 when either is NaN.
int32_t extendedCompare(Extended a, Extended b);
inline bool operator==(Extended a, Extended b) { return extendedCompare(a, b) == 0; }
inline bool operator!=(Extended a, Extended b) { return extendedCompare(a, b) != 0; }
inline bool operator<(Extended a, Extended b) { return extendedCompare(a, b) == -1; }
inline bool operator>(Extended a, Extended b) { return extendedCompare(a, b) == 1; }
inline bool operator<=(Extended a, Extended b) {
    int32_t c = extendedCompare(a, b);
    return c == -1 || c == 0;
}
inline bool operator>=(Extended a, Extended b) {
    int32_t c = extendedCompare(a, b);
    return c == 1 || c == 0;
}

Extended extendedSqrt(Extended v);
Extended extendedFloor(Extended v);
// a mod b with the sign of a, exact (the remainder of a truncated quotient).
Extended extendedFmod(Extended a, Extended b);
inline Extended extendedAbs(Extended v) {
    v.signExponent &= 0x7FFF;
    return v;
}
inline bool extendedIsFinite(Extended v) { return (v.signExponent & 0x7FFF) != extendedMaxExponent; }
inline bool extendedIsNan(Extended v) {
    return (v.signExponent & 0x7FFF) == extendedMaxExponent && (v.significand << 1) != 0;
}

#endif

// The software operations, present in every build: the soft form's
// operators call them, and on x86-64 the tests hold them against the
// processor. Each takes and gives the stored bits.
namespace softExtended {
ExtendedBits add(ExtendedBits a, ExtendedBits b);
ExtendedBits subtract(ExtendedBits a, ExtendedBits b);
ExtendedBits multiply(ExtendedBits a, ExtendedBits b);
ExtendedBits divide(ExtendedBits a, ExtendedBits b);
ExtendedBits squareRoot(ExtendedBits a);
ExtendedBits floorOf(ExtendedBits a);
ExtendedBits remainderOf(ExtendedBits a, ExtendedBits b);  // fmod
int32_t compare(ExtendedBits a, ExtendedBits b);  // -1, 0, 1, or 2 for unordered
ExtendedBits fromInt64(int64_t v);
ExtendedBits fromUint64(uint64_t v);
ExtendedBits fromDouble(double v);
double toDouble(ExtendedBits a);
float toFloat(ExtendedBits a);
// (high * 2^64 + low) * 2^exponent rounded once (low's bit 0 may stand for
// bits dropped below it); high:low non-zero.
ExtendedBits roundBits(bool negative, int32_t exponent, uint64_t high, uint64_t low);
}  // namespace softExtended
