// sin, cos, exp, pow and atan2 on Extended, the same bits everywhere.
//
// Every function works in Wide, a 128-bit significand with an exponent,
// whose multiplications and additions truncate (an error below 2^-126 each),
// and rounds once at the end. The series are chosen so that their first
// omitted term is below 2^-130 on the reduced range:
//   sin, cos   |r| <= pi/4 after reduction by 2/pi (Payne-Hanek: the bits of
//              2/pi that matter for |x|, so that no x loses precision);
//   exp        |r| <= ln2/2 after x = k ln2 + r, ln2 split so that k ln2High
//              is exact;
//   log        (for pow) ln m = 2 atanh((m - 1) / (m + 1)), m in [0.7, 1.42];
//   atan       |u| <= tan(pi/12) after atan t = pi/6 + atan((t sqrt3 - 1) /
//              (sqrt3 + t)).
// The coefficient tables are made at start-up from exact integer divisions.
#include "texgen/extended_math.h"

#include "texgen/extended_constants.h"
#include "texgen/uint128.h"
#ifdef KELVARIN_SIZE_BUILD
#include "texgen/two_over_pi.h"
#endif

namespace {

using u128 = Uint128;

// significand * 2^exponent; the significand's bit 127 set, or 0 for zero.
struct Wide {
    bool negative;
    int32_t exponent;
    u128 significand;
};

int32_t leadingZeros(u128 v) {
    uint64_t high = uint64_t(v >> 64);
    return high ? __builtin_clzll(high) : 64 + __builtin_clzll(uint64_t(v));
}

Wide normalised(bool negative, int32_t exponent, u128 significand) {
    if (significand == 0) return {false, 0, 0};
    int32_t shift = leadingZeros(significand);
    return {negative, exponent - shift, significand << shift};
}

Wide wideOf(const WideConstant& c) { return {false, c.exponent, u128(c.high) << 64 | c.low}; }

Wide wideInt(int64_t v) {
    return normalised(v < 0, 0, u128(v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v)));
}

bool isNegative(Extended x) { return (bitsOf(x).signExponent & 0x8000) != 0; }

// A finite extended value, exactly.
Wide wideOf(Extended x) {
    ExtendedBits b = bitsOf(x);
    int32_t stored = b.signExponent & 0x7FFF;
    return normalised((b.signExponent & 0x8000) != 0, (stored == 0 ? 1 : stored) - extendedBias - 63,
                      u128(b.significand));
}

Extended toExtended(Wide w) {
    if (w.significand == 0) return Extended(0);
    return extendedFromBits(
        softExtended::roundBits(w.negative, w.exponent, uint64_t(w.significand >> 64), uint64_t(w.significand)));
}

double approximate(Wide w) {
    double v = __builtin_ldexp(double(uint64_t(w.significand >> 64)), w.exponent + 64);
    return w.negative ? -v : v;
}

Wide negated(Wide w) {
    w.negative = !w.negative;
    return w;
}

Wide scaled(Wide w, int32_t power) {
    if (w.significand) w.exponent += power;
    return w;
}

// The upper 128 bits of the 256-bit product of the significands.
Wide multiply(Wide a, Wide b) {
    if (a.significand == 0 || b.significand == 0) return {false, 0, 0};
    constexpr u128 low64 = ~uint64_t(0);
    u128 ah = a.significand >> 64, al = a.significand & low64;
    u128 bh = b.significand >> 64, bl = b.significand & low64;
    u128 hh = ah * bh, hl = ah * bl, lh = al * bh, ll = al * bl;
    u128 middle = (hl & low64) + (lh & low64) + (ll >> 64);
    u128 high = hh + (hl >> 64) + (lh >> 64) + (middle >> 64);
    return normalised(a.negative != b.negative, a.exponent + b.exponent + 128, high);
}

Wide add(Wide a, Wide b) {
    if (a.significand == 0) return b;
    if (b.significand == 0) return a;
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
        Wide t = a;
        a = b;
        b = t;
    }
    int32_t distance = a.exponent - b.exponent;
    u128 big = a.significand >> 1;
    u128 small = distance >= 127 ? 0 : (b.significand >> 1) >> distance;
    return normalised(a.negative, a.exponent + 1, a.negative == b.negative ? big + small : big - small);
}

Wide subtract(Wide a, Wide b) { return add(a, negated(b)); }

// a / n for a small whole n: 64 more quotient bits from the remainder.
Wide divideSmall(Wide a, uint32_t n) {
    u128 quotient = a.significand / n, rest = a.significand % n;
    uint64_t more = uint64_t((rest << 64) / n);
    int32_t shift = leadingZeros(quotient);
    u128 significand = shift == 0 ? quotient : quotient << shift | u128(more >> (64 - shift));
    return {a.negative, a.exponent - shift, significand};
}

// 1 / b by Newton's iteration from a double estimate: 53, 106, then all bits.
Wide reciprocal(Wide b) {
    double leading = double(uint64_t(b.significand >> 64)) * 0x1p-63;  // in [1, 2)
    double seed = 1.0 / leading;
    Wide r = normalised(b.negative, -(b.exponent + 127) - 62, u128(uint64_t(seed * 0x1p62)));
    Wide two = wideInt(2);
    for (int32_t i = 0; i < 2; ++i) r = multiply(r, subtract(two, multiply(b, r)));
    return r;
}

Wide divide(Wide a, Wide b) { return multiply(a, reciprocal(b)); }

constexpr int32_t sinTermCount = 17, cosTermCount = 18, expTermCount = 28, atanhTermCount = 27,
                  atanTermCount = 35;

struct SeriesTables {
    Wide sinTerms[sinTermCount];      // (-1)^k / (2k + 1)!
    Wide cosTerms[cosTermCount];      // (-1)^k / (2k)!
    Wide expTerms[expTermCount];      // 1 / n!
    Wide atanhTerms[atanhTermCount];  // 1 / (2k + 1)
    Wide atanTerms[atanTermCount];    // (-1)^k / (2k + 1)
};

SeriesTables makeSeries() {
    SeriesTables s;
    Wide inverseFactorial = wideInt(1);
    for (int32_t n = 0; n < 2 * cosTermCount || n < expTermCount || n < 2 * sinTermCount; ++n) {
        if (n > 0) inverseFactorial = divideSmall(inverseFactorial, uint32_t(n));
        Wide signedTerm = (n / 2) % 2 ? negated(inverseFactorial) : inverseFactorial;
        if (n < expTermCount) s.expTerms[n] = inverseFactorial;
        if (n % 2 == 0 && n / 2 < cosTermCount) s.cosTerms[n / 2] = signedTerm;
        if (n % 2 == 1 && n / 2 < sinTermCount) s.sinTerms[n / 2] = signedTerm;
    }
    for (int32_t k = 0; k < atanhTermCount; ++k) s.atanhTerms[k] = divideSmall(wideInt(1), uint32_t(2 * k + 1));
    for (int32_t k = 0; k < atanTermCount; ++k) {
        Wide t = divideSmall(wideInt(1), uint32_t(2 * k + 1));
        s.atanTerms[k] = k % 2 ? negated(t) : t;
    }
    return s;
}

const SeriesTables& series() {
    static const SeriesTables tables = makeSeries();
    return tables;
}

Wide polynomial(const Wide* terms, int32_t count, Wide z) {
    Wide p = terms[count - 1];
    for (int32_t k = count - 2; k >= 0; --k) p = add(multiply(p, z), terms[k]);
    return p;
}

Wide sinOfReduced(Wide r) { return multiply(r, polynomial(series().sinTerms, sinTermCount, multiply(r, r))); }
Wide cosOfReduced(Wide r) { return polynomial(series().cosTerms, cosTermCount, multiply(r, r)); }

// ---- reduction by quarter turns --------------------------------------------
#ifdef KELVARIN_SIZE_BUILD
// The size build computes the bits once instead of carrying them.
const uint64_t* twoOverPiTable() {
    static uint64_t words[twoOverPiWordCount];
    static const bool made = (computeTwoOverPi(words, twoOverPiWordCount), true);
    (void)made;
    return words;
}
#else
const uint64_t* twoOverPiTable() { return twoOverPiWords; }
#endif

// 64 bits of 2/pi whose first is fraction bit `index` (bit 1 weighs 1/2).
uint64_t twoOverPiBits(int32_t index) {
    const uint64_t* table = twoOverPiTable();
    int32_t t = index - 1, word = t / 64, shift = t % 64;
    uint64_t high = word < twoOverPiWordCount ? table[word] : 0;
    uint64_t low = word + 1 < twoOverPiWordCount ? table[word + 1] : 0;
    return shift == 0 ? high : high << shift | low >> (64 - shift);
}

// 64 bits of a little-endian number from bit `position` up (bits outside
// the number are 0).
uint64_t bitsFrom(const uint64_t* words, int32_t count, int32_t position) {
    int32_t word = position >= 0 ? position / 64 : -((-position + 63) / 64);
    int32_t shift = position - 64 * word;
    uint64_t low = word >= 0 && word < count ? words[word] : 0;
    uint64_t high = word + 1 >= 0 && word + 1 < count ? words[word + 1] : 0;
    return shift == 0 ? low : low >> shift | high << (64 - shift);
}

// |x| = m * 2^e (m with bit 63 set, |x| >= 1/2) as r + q pi/2 with
// |r| <= pi/4; q mod 4 is returned in *quarter. The bits of 2/pi above
// 2^(1 - e) add multiples of 4 to x 2/pi and are skipped; 320 bits from
// there on leave an error below 2^-250 in the fraction.
Wide reduceQuarterTurns(uint64_t m, int32_t e, int32_t* quarter) {
    int32_t first = e - 1 > 1 ? e - 1 : 1;
    uint64_t window[5];  // little-endian, bit 319 is fraction bit `first` of 2/pi
    for (int32_t j = 0; j < 5; ++j) window[j] = twoOverPiBits(first + 256 - 64 * j);
    uint64_t product[6];
    uint64_t carry = 0;
    for (int32_t j = 0; j < 5; ++j) {
        u128 p = u128(m) * window[j] + carry;
        product[j] = uint64_t(p);
        carry = uint64_t(p >> 64);
    }
    product[5] = carry;
    // x 2/pi (mod 4) = product / 2^s
    int32_t s = first + 319 - e;
    int32_t whole = int32_t(bitsFrom(product, 6, s) & 3);
    bool roundUp = (bitsFrom(product, 6, s - 1) & 1) != 0;
    if (roundUp) {
        // the fraction becomes 1 - f: the two's complement of the product
        whole = (whole + 1) & 3;
        uint64_t borrowIn = 1;
        for (int32_t j = 0; j < 6; ++j) {
            uint64_t v = ~product[j] + borrowIn;
            borrowIn = borrowIn && v == 0;
            product[j] = v;
        }
    }
    *quarter = whole;
    int32_t top = -1;
    for (int32_t j = 5; j >= 0 && top < 0; --j) {
        if (64 * j >= s) continue;
        uint64_t word = product[j];
        if (64 * j + 64 > s) word &= (uint64_t(1) << (s - 64 * j)) - 1;
        if (word) top = 64 * j + 63 - __builtin_clzll(word);
    }
    if (top < 0) return {false, 0, 0};
    u128 fraction = u128(bitsFrom(product, 6, top - 63)) << 64 | bitsFrom(product, 6, top - 127);
    return multiply({roundUp, top - 127 - s, fraction}, wideOf(halfPiWide));
}

// The reduced argument of a finite non-zero x and its quarter turns.
Wide reducedArgument(Extended x, int32_t* quarter) {
    Wide w = wideOf(x);
    *quarter = 0;
    if (w.exponent + 127 < -1) return w;  // |x| < 1/2
    int32_t q;
    Wide r = reduceQuarterTurns(uint64_t(w.significand >> 64), w.exponent + 64, &q);
    if (w.negative) {
        r = negated(r);
        q = (4 - q) & 3;
    }
    *quarter = q;
    return r;
}

// ---- exp and log -------------------------------------------------------------
Wide expOf(Wide a) {
    double estimate = approximate(a);
    if (estimate > 12000) return {false, 20000, u128(1) << 127};   // rounds to infinity
    if (estimate < -12000) return {false, -20000, u128(1) << 127};  // rounds to zero
    int64_t k = int64_t(__builtin_floor(estimate * 1.4426950408889634 + 0.5));
    Wide wk = wideInt(k);
    Wide r = subtract(subtract(a, multiply(wk, wideOf(ln2HighWide))), multiply(wk, wideOf(ln2LowWide)));
    return scaled(polynomial(series().expTerms, expTermCount, r), int32_t(k));
}

// ln of a finite positive x.
Wide logOf(Extended x) {
    Wide w = wideOf(x);
    // x = m 2^n with m in [sqrt(1/2), sqrt(2)]
    int32_t n = w.exponent + 127;
    Wide m = {false, -127, w.significand};
    if (w.significand > (u128(0xB504F333F9DE6484u) << 64)) {
        m.exponent = -128;
        n += 1;
    }
    Wide one = wideInt(1);
    Wide s = divide(subtract(m, one), add(m, one));
    Wide lnM = scaled(multiply(s, polynomial(series().atanhTerms, atanhTermCount, multiply(s, s))), 1);
    return add(multiply(wideInt(n), wideOf(ln2Wide)), lnM);
}

// ---- atan --------------------------------------------------------------------
Wide atanSeries(Wide u) { return multiply(u, polynomial(series().atanTerms, atanTermCount, multiply(u, u))); }

// atan t for t in [0, 1].
Wide atanOf(Wide t) {
    if (approximate(t) <= 0.2679491924311227) return atanSeries(t);
    Wide sqrt3 = wideOf(sqrtThreeWide);
    Wide u = divide(subtract(multiply(sqrt3, t), wideInt(1)), add(sqrt3, t));
    return add(wideOf(piOverSixWide), atanSeries(u));
}

Extended defaultNan() { return extendedFromBits({0xC000000000000000u, 0xFFFF}); }

Extended signedZero(bool negative) { return negative ? -Extended(0) : Extended(0); }

Extended infinity(bool negative) {
    Extended inf = extendedFromBits({0x8000000000000000u, extendedMaxExponent});
    return negative ? -inf : inf;
}

}  // namespace

Extended extendedSin(Extended x) {
    if (!extendedIsFinite(x)) return x - x;  // NaN for infinities and NaNs
    if (x == 0) return x;
    int32_t q;
    Wide r = reducedArgument(x, &q);
    Wide v = q & 1 ? cosOfReduced(r) : sinOfReduced(r);
    return toExtended(q & 2 ? negated(v) : v);
}

Extended extendedCos(Extended x) {
    if (!extendedIsFinite(x)) return x - x;
    if (x == 0) return Extended(1);
    int32_t q;
    Wide r = reducedArgument(x, &q);
    Wide v = q & 1 ? sinOfReduced(r) : cosOfReduced(r);
    return toExtended(q == 1 || q == 2 ? negated(v) : v);
}

Extended extendedExp(Extended x) {
    if (extendedIsNan(x)) return x + x;
    if (!extendedIsFinite(x)) return isNegative(x) ? Extended(0) : x;
    if (x == 0) return Extended(1);
    return toExtended(expOf(wideOf(x)));
}

Extended extendedPow(Extended x, Extended y) {
    if (y == 0 || x == 1) return Extended(1);
    if (extendedIsNan(x) || extendedIsNan(y)) return x + y;
    bool yWhole = extendedIsFinite(y) && extendedFloor(y) == y;
    bool yOdd = yWhole && extendedAbs(y) < Extended(18446744073709551616.0) && extendedFmod(y, Extended(2)) != 0;
    bool xNegative = isNegative(x);
    if (x == 0) return y < 0 ? infinity(yOdd && xNegative) : signedZero(yOdd && xNegative);
    if (!extendedIsFinite(y)) {
        Extended ax = extendedAbs(x);
        if (ax == 1) return Extended(1);
        return (ax > 1) == (y > 0) ? infinity(false) : Extended(0);
    }
    if (!extendedIsFinite(x)) {
        if (!xNegative) return y < 0 ? Extended(0) : x;
        return y < 0 ? signedZero(yOdd) : infinity(yOdd);
    }
    if (xNegative && !yWhole) return defaultNan();
    Wide v = expOf(multiply(wideOf(y), logOf(extendedAbs(x))));
    v.negative = xNegative && yOdd;
    return toExtended(v);
}

Extended extendedAtan2(Extended y, Extended x) {
    if (extendedIsNan(x) || extendedIsNan(y)) return x + y;
    bool yNegative = isNegative(y), xNegative = isNegative(x);
    Wide a;
    if (y == 0) {
        if (!xNegative) return y;
        a = wideOf(piWide);
    } else if (x == 0) {
        a = wideOf(halfPiWide);
    } else if (!extendedIsFinite(y)) {
        a = extendedIsFinite(x) ? wideOf(halfPiWide)
            : xNegative         ? multiply(wideOf(piWide), divideSmall(wideInt(3), 4))
                                : scaled(wideOf(piWide), -2);
    } else if (!extendedIsFinite(x)) {
        if (!xNegative) return signedZero(yNegative);
        a = wideOf(piWide);
    } else {
        Extended ay = extendedAbs(y), ax = extendedAbs(x);
        a = ay <= ax ? atanOf(divide(wideOf(ay), wideOf(ax)))
                     : subtract(wideOf(halfPiWide), atanOf(divide(wideOf(ax), wideOf(ay))));
        if (xNegative) a = subtract(wideOf(piWide), a);
    }
    a.negative = yNegative;
    return toExtended(a);
}
