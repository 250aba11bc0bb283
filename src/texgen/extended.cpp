// The extended format's arithmetic in integers. Every operation works on the
// unpacked value (sign, exponent, integer significand), computes the exact
// result or enough of it (the exact significand with every dropped bit
// folded into a sticky bit below the rounding position) and rounds once in
// roundPack. A value M * 2^(E - 16446) has E the stored exponent (1 for
// denormals, whose stored exponent is 0) and M the 64-bit significand.
#include "texgen/extended.h"
#include "texgen/uint128.h"

namespace {

using u128 = Uint128;

constexpr uint64_t leadingBit = uint64_t(1) << 63;
constexpr uint64_t quietBit = uint64_t(1) << 62;
constexpr int32_t significandOffset = extendedBias + 63;  // 16446

enum Kind { kindZero, kindFinite, kindInfinity, kindNan };

Kind kindOf(ExtendedBits a) {
    if ((a.signExponent & 0x7FFF) == extendedMaxExponent) return (a.significand << 1) == 0 ? kindInfinity : kindNan;
    return a.significand == 0 ? kindZero : kindFinite;
}

bool negativeOf(ExtendedBits a) { return (a.signExponent & 0x8000) != 0; }
uint16_t signOf(bool negative) { return negative ? 0x8000 : 0; }

// A finite non-zero value as significand * 2^exponent, the significand's
// bit 63 set (denormals are normalised here).
struct Unpacked {
    bool negative;
    int32_t exponent;
    uint64_t significand;
};

Unpacked unpack(ExtendedBits a) {
    int32_t stored = a.signExponent & 0x7FFF;
    Unpacked u = {negativeOf(a), (stored == 0 ? 1 : stored) - significandOffset, a.significand};
    int32_t shift = __builtin_clzll(u.significand);
    u.significand <<= shift;
    u.exponent -= shift;
    return u;
}

ExtendedBits zero(bool negative) { return {0, signOf(negative)}; }
ExtendedBits infinity(bool negative) { return {leadingBit, uint16_t(signOf(negative) | extendedMaxExponent)}; }
// The processor's answer to an invalid operation: the negative quiet NaN
// with an empty payload.
ExtendedBits defaultNan() { return {leadingBit | quietBit, 0xFFFF}; }

ExtendedBits quieted(ExtendedBits a) { return {a.significand | quietBit, a.signExponent}; }

// A NaN operand comes through quieted; of two, the larger significand.
ExtendedBits nanOf(ExtendedBits a, ExtendedBits b) {
    if (kindOf(a) != kindNan) return quieted(b);
    if (kindOf(b) != kindNan) return quieted(a);
    return quieted((a.significand | quietBit) >= (b.significand | quietBit) ? a : b);
}

int32_t leadingZeros(u128 v) {
    uint64_t high = uint64_t(v >> 64);
    return high ? __builtin_clzll(high) : 64 + __builtin_clzll(uint64_t(v));
}

// Rounds significand * 2^exponent (significand non-zero; bits dropped
// before, if any, ORed into its lowest bit) to nearest, ties to even,
// with denormals and overflow to infinity.
ExtendedBits roundPack(bool negative, int32_t exponent, u128 significand) {
    int32_t shift = leadingZeros(significand);
    significand <<= shift;
    exponent -= shift;
    // Now the value is in [2^(exponent + 127), 2^(exponent + 128)).
    int32_t stored = exponent + 64 + significandOffset;
    int32_t drop = 64;
    if (stored < 1) {
        drop += 1 - stored;
        stored = 0;
    }
    if (drop > 128) return zero(negative);
    uint64_t kept;
    u128 dropped, half;
    if (drop == 128) {
        kept = 0;
        dropped = significand;
        half = u128(1) << 127;
    } else {
        kept = uint64_t(significand >> drop);
        dropped = significand & ((u128(1) << drop) - 1);
        half = u128(1) << (drop - 1);
    }
    if (dropped > half || (dropped == half && (kept & 1))) {
        ++kept;
        if (kept == 0) {  // carried out of 64 bits
            kept = leadingBit;
            ++stored;
        }
    }
    if (stored == 0 && (kept & leadingBit)) stored = 1;  // a denormal rounded up to the smallest normal
    if (stored >= extendedMaxExponent) return infinity(negative);
    return {kept, uint16_t(signOf(negative) | stored)};
}

// Rounds a finite non-zero extended value to a binary format with
// `fraction` stored bits and exponent bias `bias` (double: 52, 1023; float:
// 23, 127), giving the format's bits.
uint64_t roundToBinary(ExtendedBits a, int32_t fraction, int32_t bias) {
    Unpacked u = unpack(a);
    uint64_t sign = uint64_t(u.negative) << (fraction + (fraction == 52 ? 11 : 8));
    int32_t maxStored = fraction == 52 ? 0x7FF : 0xFF;
    int32_t stored = u.exponent + 63 + bias;
    int32_t drop = 63 - fraction;
    if (stored < 1) {
        drop += 1 - stored;
        stored = 0;
    }
    if (drop >= 65) return sign;
    uint64_t kept = drop == 64 ? 0 : u.significand >> drop;
    u128 dropped = u128(u.significand) & ((u128(1) << drop) - 1);
    u128 half = u128(1) << (drop - 1);
    if (dropped > half || (dropped == half && (kept & 1))) ++kept;
    if (stored == 0) return sign | kept;  // a carry into the leading bit makes it the smallest normal
    if (kept >> (fraction + 1)) {
        kept >>= 1;
        ++stored;
    }
    if (stored >= maxStored) return sign | uint64_t(maxStored) << fraction;
    return sign | uint64_t(stored) << fraction | (kept & ((uint64_t(1) << fraction) - 1));
}

// floor(sqrt(n)) for n in [2^126, 2^128): a double estimate, one Newton step
// and the last unit by comparison.
uint64_t integerSquareRoot(u128 n) {
    double estimate = __builtin_sqrt(double(n));
    uint64_t s = estimate >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(estimate);
    u128 next = (u128(s) + n / s) >> 1;
    s = next > UINT64_MAX ? UINT64_MAX : uint64_t(next);
    while (u128(s) * s > n) --s;
    while (s != UINT64_MAX && u128(s + 1) * (s + 1) <= n) ++s;
    return s;
}

}  // namespace

namespace softExtended {

ExtendedBits add(ExtendedBits a, ExtendedBits b) {
    Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == kindNan || kb == kindNan) return nanOf(a, b);
    if (ka == kindInfinity || kb == kindInfinity) {
        if (ka == kindInfinity && kb == kindInfinity && negativeOf(a) != negativeOf(b)) return defaultNan();
        return ka == kindInfinity ? a : b;
    }
    if (ka == kindZero && kb == kindZero) return zero(negativeOf(a) && negativeOf(b));
    if (ka == kindZero) return b;
    if (kb == kindZero) return a;
    Unpacked x = unpack(a), y = unpack(b);
    if (x.exponent < y.exponent) {
        Unpacked t = x;
        x = y;
        y = t;
    }
    // 63 bits of room below each significand: a shifted operand keeps its
    // dropped bits as a sticky bit far below the rounding position, and a
    // difference that cancels (exponents at most 1 apart) loses nothing.
    u128 big = u128(x.significand) << 63, small = u128(y.significand) << 63;
    int32_t distance = x.exponent - y.exponent;
    if (distance >= 127) {
        small = 1;
    } else if (distance > 0) {
        u128 shifted = small >> distance;
        if ((shifted << distance) != small) shifted |= 1;
        small = shifted;
    }
    if (x.negative == y.negative) return roundPack(x.negative, x.exponent - 63, big + small);
    if (big == small) return zero(false);
    if (big > small) return roundPack(x.negative, x.exponent - 63, big - small);
    return roundPack(y.negative, x.exponent - 63, small - big);
}

ExtendedBits subtract(ExtendedBits a, ExtendedBits b) {
    if (kindOf(b) == kindNan) return nanOf(a, b);
    b.signExponent ^= 0x8000;
    return add(a, b);
}

ExtendedBits multiply(ExtendedBits a, ExtendedBits b) {
    Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == kindNan || kb == kindNan) return nanOf(a, b);
    bool negative = negativeOf(a) != negativeOf(b);
    if (ka == kindInfinity || kb == kindInfinity) {
        if (ka == kindZero || kb == kindZero) return defaultNan();
        return infinity(negative);
    }
    if (ka == kindZero || kb == kindZero) return zero(negative);
    Unpacked x = unpack(a), y = unpack(b);
    return roundPack(negative, x.exponent + y.exponent, u128(x.significand) * y.significand);
}

ExtendedBits divide(ExtendedBits a, ExtendedBits b) {
    Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == kindNan || kb == kindNan) return nanOf(a, b);
    bool negative = negativeOf(a) != negativeOf(b);
    if (ka == kindInfinity) return kb == kindInfinity ? defaultNan() : infinity(negative);
    if (kb == kindInfinity) return zero(negative);
    if (kb == kindZero) return ka == kindZero ? defaultNan() : infinity(negative);
    if (ka == kindZero) return zero(negative);
    Unpacked x = unpack(a), y = unpack(b);
    // 64 or 65 quotient bits from one division, two more by long division,
    // then whether anything remains.
    u128 numerator = u128(x.significand) << 64;
    u128 quotient = numerator / y.significand;
    u128 remainder = numerator % y.significand;
    for (int32_t i = 0; i < 2; ++i) {
        remainder <<= 1;
        bool bit = remainder >= y.significand;
        if (bit) remainder -= y.significand;
        quotient = quotient << 1 | u128(bit);
    }
    quotient = quotient << 1 | u128(remainder != 0);
    return roundPack(negative, x.exponent - y.exponent - 67, quotient);
}

ExtendedBits squareRoot(ExtendedBits a) {
    Kind k = kindOf(a);
    if (k == kindNan) return quieted(a);
    if (k == kindZero) return a;
    if (negativeOf(a)) return defaultNan();
    if (k == kindInfinity) return a;
    Unpacked x = unpack(a);
    // n * 2^e with e even and n in [2^126, 2^128): the root is s + f with
    // s = floor(sqrt(n)) of 64 bits; f > 1/2 exactly when n - s^2 > s
    // (f = 1/2 would need an odd root of 65 bits, whose square has more
    // than 128), and f = 0 when n = s^2.
    bool odd = (x.exponent & 1) != 0;
    u128 n = u128(x.significand) << (odd ? 63 : 64);
    int32_t e = x.exponent - (odd ? 63 : 64);
    uint64_t s = integerSquareRoot(n);
    u128 rest = n - u128(s) * s;
    uint64_t below = rest == 0 ? 0 : rest > s ? leadingBit | 1 : 1;
    return roundPack(false, e / 2 - 64, u128(s) << 64 | below);
}

ExtendedBits floorOf(ExtendedBits a) {
    if (kindOf(a) != kindFinite) return kindOf(a) == kindNan ? quieted(a) : a;
    int32_t stored = a.signExponent & 0x7FFF;
    bool negative = negativeOf(a);
    if (stored >= significandOffset) return a;  // no fraction bits
    if (stored < extendedBias) return negative ? fromInt64(-1) : zero(false);
    int32_t fractionBits = significandOffset - stored;  // 1..63
    uint64_t mask = (uint64_t(1) << fractionBits) - 1;
    if ((a.significand & mask) == 0) return a;
    uint64_t whole = a.significand & ~mask;
    if (negative) {
        whole += mask + 1;
        if (whole == 0) {
            whole = leadingBit;
            ++stored;
        }
    }
    return {whole, uint16_t(signOf(negative) | stored)};
}

ExtendedBits remainderOf(ExtendedBits a, ExtendedBits b) {
    Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == kindNan || kb == kindNan) return nanOf(a, b);
    if (ka == kindInfinity || kb == kindZero) return defaultNan();
    if (kb == kindInfinity || ka == kindZero) return a;
    Unpacked x = unpack(a), y = unpack(b);
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) return a;
    // Long division, one quotient bit per exponent step; the remainder is
    // exact and representable (below |b|, on b's grid or finer).
    u128 rest = x.significand;
    if (rest >= y.significand) rest -= y.significand;
    for (int32_t step = x.exponent - y.exponent; step > 0; --step) {
        rest <<= 1;
        if (rest >= y.significand) rest -= y.significand;
    }
    if (rest == 0) return zero(x.negative);
    return roundPack(x.negative, y.exponent, rest);
}

int32_t compare(ExtendedBits a, ExtendedBits b) {
    Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == kindNan || kb == kindNan) return 2;
    if (ka == kindZero && kb == kindZero) return 0;
    // The stored exponent and significand order magnitudes (denormals have
    // stored exponent 0 and no leading bit).
    u128 ma = ka == kindZero ? 0 : u128(a.signExponent & 0x7FFF) << 64 | a.significand;
    u128 mb = kb == kindZero ? 0 : u128(b.signExponent & 0x7FFF) << 64 | b.significand;
    bool na = ka != kindZero && negativeOf(a), nb = kb != kindZero && negativeOf(b);
    if (na != nb) return na ? -1 : 1;
    if (ma == mb) return 0;
    return (ma < mb) != na ? -1 : 1;
}

ExtendedBits fromUint64(uint64_t v) {
    if (v == 0) return zero(false);
    int32_t shift = __builtin_clzll(v);
    return {v << shift, uint16_t(significandOffset - shift)};
}

ExtendedBits fromInt64(int64_t v) {
    uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    ExtendedBits r = fromUint64(magnitude);
    if (v < 0) r.signExponent |= 0x8000;
    return r;
}

ExtendedBits fromDouble(double v) {
    uint64_t bits;
    memcpy(&bits, &v, 8);
    bool negative = bits >> 63;
    int32_t stored = int32_t(bits >> 52 & 0x7FF);
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    if (stored == 0x7FF) {
        if (fraction == 0) return infinity(negative);
        return {leadingBit | quietBit | fraction << 11, uint16_t(signOf(negative) | extendedMaxExponent)};
    }
    if (stored == 0) {
        if (fraction == 0) return zero(negative);
        int32_t shift = __builtin_clzll(fraction);
        return {fraction << shift, uint16_t(signOf(negative) | (extendedBias - 1023 - 52 + 63 + 1 - shift))};
    }
    return {leadingBit | fraction << 11, uint16_t(signOf(negative) | (stored - 1023 + extendedBias))};
}

double toDouble(ExtendedBits a) {
    uint64_t bits;
    bool negative = negativeOf(a);
    switch (kindOf(a)) {
        case kindZero: bits = uint64_t(negative) << 63; break;
        case kindInfinity: bits = uint64_t(negative) << 63 | uint64_t(0x7FF) << 52; break;
        case kindNan:
            bits = uint64_t(negative) << 63 | uint64_t(0x7FF) << 52 | uint64_t(1) << 51 |
                   (a.significand >> 11 & ((uint64_t(1) << 52) - 1));
            break;
        default: bits = roundToBinary(a, 52, 1023); break;
    }
    double v;
    memcpy(&v, &bits, 8);
    return v;
}

float toFloat(ExtendedBits a) {
    uint32_t bits;
    bool negative = negativeOf(a);
    switch (kindOf(a)) {
        case kindZero: bits = uint32_t(negative) << 31; break;
        case kindInfinity: bits = uint32_t(negative) << 31 | 0x7F800000u; break;
        case kindNan: bits = uint32_t(negative) << 31 | 0x7FC00000u | uint32_t(a.significand >> 40 & 0x3FFFFF); break;
        default: bits = uint32_t(roundToBinary(a, 23, 127)); break;
    }
    float v;
    memcpy(&v, &bits, 4);
    return v;
}

ExtendedBits roundBits(bool negative, int32_t exponent, uint64_t high, uint64_t low) {
    return roundPack(negative, exponent, u128(high) << 64 | low);
}

}  // namespace softExtended

#if !KELVARIN_HARDWARE_EXTENDED

Extended extendedFromInt64(int64_t v) { return extendedFromBits(softExtended::fromInt64(v)); }
Extended extendedFromUint64(uint64_t v) { return extendedFromBits(softExtended::fromUint64(v)); }
Extended::Extended(float v) { *this = extendedFromBits(softExtended::fromDouble(double(v))); }
Extended::Extended(double v) { *this = extendedFromBits(softExtended::fromDouble(v)); }
Extended::operator double() const { return softExtended::toDouble(bitsOf(*this)); }
Extended::operator float() const { return softExtended::toFloat(bitsOf(*this)); }

Extended operator+(Extended a, Extended b) { return extendedFromBits(softExtended::add(bitsOf(a), bitsOf(b))); }
Extended operator-(Extended a, Extended b) { return extendedFromBits(softExtended::subtract(bitsOf(a), bitsOf(b))); }
Extended operator*(Extended a, Extended b) { return extendedFromBits(softExtended::multiply(bitsOf(a), bitsOf(b))); }
Extended operator/(Extended a, Extended b) { return extendedFromBits(softExtended::divide(bitsOf(a), bitsOf(b))); }
int32_t extendedCompare(Extended a, Extended b) { return softExtended::compare(bitsOf(a), bitsOf(b)); }
Extended extendedSqrt(Extended v) { return extendedFromBits(softExtended::squareRoot(bitsOf(v))); }
Extended extendedFloor(Extended v) { return extendedFromBits(softExtended::floorOf(bitsOf(v))); }
Extended extendedFmod(Extended a, Extended b) {
    return extendedFromBits(softExtended::remainderOf(bitsOf(a), bitsOf(b)));
}

#endif
