// The extended type: its rounding at the hard places, the software form
// against the processor operand by operand (on x86-64), and the own
// transcendental functions against correctly rounded references.
#include "texgen/extended.h"
#include "texgen/extended_constants.h"
#include "texgen/extended_math.h"
#include "texgen/uint128.h"
#include "texgen/two_over_pi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Checks the extended type bit by bit: 64-bit significand, 15-bit exponent and sign, built with
// fromBits and compared with sameBits. Fixed tables cover rounding, conversion and the special
// values of the transcendental functions. On x86-64 the software operations are also run against
// the processor's long double, and the 128-bit record beneath them against the compiler's native
// type, over edge values and seeded random operands. The last tests derive pi from integers alone
// to verify the 2/pi table, then compare the table with its computed form.
Extended fromBits(uint64_t significand, uint16_t signExponent) { return extendedFromBits({significand, signExponent}); }

::testing::AssertionResult sameBits(Extended actual, Extended expected) {
    ExtendedBits a = bitsOf(actual), e = bitsOf(expected);
    // Two NaNs count as equal whatever their sign and payload. Everything else is compared by
    // bits, so +0 and -0 differ here although == calls them equal.
    if (extendedIsNan(actual) && extendedIsNan(expected)) return ::testing::AssertionSuccess();
    if (a.significand == e.significand && a.signExponent == e.signExponent) return ::testing::AssertionSuccess();
    char text[96];
    snprintf(text, sizeof text, "%016llx:%04x, expected %016llx:%04x", (unsigned long long)a.significand,
             a.signExponent, (unsigned long long)e.significand, e.signExponent);
    return ::testing::AssertionFailure() << text;
}

const Extended one = 1;
// The lowest significand bit at exponent field 0, worth 2^-16445.
const Extended minDenormal = fromBits(1, 0);
// This format stores the leading 1 of the significand, so 0x8000000000000000 stands for 1.0 and
// not for 0. With exponent field 1 the value is 2^-16382.
const Extended minNormal = fromBits(0x8000000000000000u, 1);
const Extended maxFinite = fromBits(~uint64_t(0), 0x7FFE);
// The leading bit is set here too; any further bit below it would make the value a NaN.
const Extended infinity = fromBits(0x8000000000000000u, 0x7FFF);

// Rounding to nearest, ties to even, at the places where it is decided by
// one bit: the round bit, the sticky bits, a carry, denormals, overflow.
TEST(ExtendedArithmetic, RoundsAtTheHardPlaces) {
    // The exponent field is biased by 16383, so field 16383 - 63 with a significand of 1.0 is
    // 2^-63, the step from 1 to the next larger value.
    const Extended ulpOfOne = fromBits(0x8000000000000000u, 16383 - 63);  // 2^-63
    // 1 + 2^-64 needs 65 bits and lies midway between two values, which makes it a tie. Below 1
    // the steps are half as wide, so there the same amount is a whole step and the tie moves down
    // to 2^-65.
    const Extended halfUlp = fromBits(0x8000000000000000u, 16383 - 64);
    const Extended quarterUlp = fromBits(0x8000000000000000u, 16383 - 65);
    // The operations run while this table is being built; the loop after it only compares. A
    // failing row is reported by its text and the rest are still checked.
    const struct {
        const char* what;
        Extended actual, expected;
    } cases[] = {
        {"1 + half an ulp ties to even 1", one + halfUlp, one},
        {"1 + ulp + half an ulp ties up to even", (one + ulpOfOne) + halfUlp, one + 2 * ulpOfOne},
        {"a sticky bit past the tie rounds up", one + (halfUlp + fromBits(0x8000000000000000u, 16383 - 120)),
         one + ulpOfOne},
        {"1 - half an ulp is exact (below 1 the spacing halves)", one - halfUlp, fromBits(~uint64_t(0), 16382)},
        {"1 - a quarter ulp ties to even 1", one - quarterUlp, one},
        {"carry out of 64 bits", fromBits(~uint64_t(0), 16383) + halfUlp * 2, Extended(2)},
        {"1 / 3", one / 3, fromBits(0xAAAAAAAAAAAAAAABu, 16381)},
        {"2 / 3", Extended(2) / 3, fromBits(0xAAAAAAAAAAAAAAABu, 16382)},
        {"sqrt 2", extendedSqrt(Extended(2)), fromBits(0xB504F333F9DE6484u, 16383)},
        {"sqrt of a square", extendedSqrt(Extended(9007199254740993.0) * Extended(9007199254740993.0)),
         Extended(9007199254740993.0)},
        {"(2^32 + 1)^2 has 65 bits and ties to even", Extended(4294967297.0) * Extended(4294967297.0),
         fromBits(0x8000000100000000u, 16383 + 64)},
        {"half the smallest denormal ties to 0", minDenormal / 2, Extended(0)},
        {"1.5 smallest denormals tie to 2", minDenormal * Extended(1.5), fromBits(2, 0)},
        {"a denormal product", minNormal * Extended(0.375), fromBits(0x3000000000000000u, 0)},
        {"a denormal rounding up to the smallest normal",
         fromBits(0xFFFFFFFFFFFFFFFFu, 1) * fromBits(0x8000000000000001u, 16382), minNormal},
        {"minNormal - minDenormal is the largest denormal", minNormal - minDenormal, fromBits(0x7FFFFFFFFFFFFFFFu, 0)},
        {"overflow gives infinity", maxFinite * 2, infinity},
        {"x - x is +0", Extended(5) - Extended(5), Extended(0)},
        {"-0 + -0 is -0", -Extended(0) + -Extended(0), -Extended(0)},
        {"floor -2.5", extendedFloor(Extended(-2.5)), Extended(-3)},
        {"floor -0.25", extendedFloor(Extended(-0.25)), Extended(-1)},
        {"floor of 2^63 - 1/2", extendedFloor(fromBits(0xFFFFFFFFFFFFFFFFu, 16445)), fromBits(0xFFFFFFFFFFFFFFFEu, 16445)},
        {"floor of -(2^63 - 1/2) carries into the exponent", extendedFloor(fromBits(0xFFFFFFFFFFFFFFFFu, 0x8000 | 16445)),
         fromBits(0x8000000000000000u, 0x8000 | 16446)},
        {"fmod of a huge value by 360", extendedFmod(Extended(0x1p80), Extended(360)), Extended(256)},
        {"fmod keeps the sign", extendedFmod(Extended(-721), Extended(360)), Extended(-1)},
        {"int64 min exactly", Extended(INT64_MIN), fromBits(0x8000000000000000u, 0x8000 | (16383 + 63))},
        {"a double denormal exactly", Extended(0x1p-1074), fromBits(0x8000000000000000u, 16383 - 1074)},
        {"inf - inf is NaN", infinity - infinity, fromBits(0xC000000000000000u, 0xFFFF)},
        {"0 / 0 is NaN", Extended(0) / Extended(0), fromBits(0xC000000000000000u, 0xFFFF)},
        {"sqrt -1 is NaN", extendedSqrt(Extended(-1)), fromBits(0xC000000000000000u, 0xFFFF)},
        {"1 / -0 is -inf", one / -Extended(0), -infinity},
    };
    // Expected values are given as bits where decimal notation would itself need rounding.
    for (const auto& c : cases) EXPECT_TRUE(sameBits(c.actual, c.expected)) << c.what;
}

#if KELVARIN_HARDWARE_EXTENDED
// A thread at a double's precision (Windows starts threads so) loses the low
// bits of a sum; inside an ExtendedPrecision it keeps them, and the caller's
// word comes back afterwards.
TEST(ExtendedArithmetic, PrecisionGuardSetsSixtyFourBitsAndGivesTheWordBack) {
    uint16_t callerWord = x87ControlWord();
    // Replaces just the precision field, where 0x0200 selects 53 bits; rounding mode and exception
    // masks stay as the caller had them.
    uint16_t doubleWord = uint16_t((callerWord & ~x87PrecisionMask) | 0x0200);
    setX87ControlWord(doubleWord);
    // volatile makes the additions happen at run time under the control word just set; the
    // compiler could otherwise work them out in advance at full precision. 2^-60 lies between the
    // steps of the two precisions: above 2^-63, so 64 bits keep it, and below half of 2^-52, so 53
    // bits lose it.
    volatile long double one = 1.0L, tiny = 0x1p-60L;
    EXPECT_EQ(one + tiny, one) << "53-bit precision rounds the sum";
    {
        // The guard acts through its lifetime, so the inner block's end is what puts the word
        // back. The check after the block expects doubleWord, the word found on entry, and not
        // some default.
        ExtendedPrecision precision;
        EXPECT_TRUE(precision.holds);
        EXPECT_EQ(x87ControlWord() & (x87PrecisionMask | x87RoundingMask), x87Precision64);
        EXPECT_NE(one + tiny, one);
    }
    EXPECT_EQ(x87ControlWord(), doubleWord);
    // Puts back the word the test itself started with, so the tests after it do not run at 53
    // bits. The checks above are EXPECT, which do not return early, so this line is reached even
    // when one fails.
    setX87ControlWord(callerWord);
}
#endif

TEST(ExtendedArithmetic, ConversionsToDoubleAndFloatRoundOnce) {
    // Doubles above 1 are 2^-52 apart and floats 2^-23, so these are the exact half steps.
    const Extended halfDoubleUlp = Extended(0x1p-53), halfFloatUlp = Extended(0x1p-24);
    // 2^-63 is the last bit that an extended value near 1 can hold. It lies far below a double's
    // or a float's own bits, yet must tip a tie upward, so the conversion may not drop it before
    // deciding.
    const Extended tiny = fromBits(0x8000000000000000u, 16383 - 63);
    EXPECT_EQ(double(one + halfDoubleUlp), 1.0);                       // tie to even
    EXPECT_EQ(double(one + halfDoubleUlp + tiny), 1.0 + 0x1p-52);      // past the tie
    // Here the lower neighbour, 1 + 2^-52, has an odd last bit, so the tie goes up to 1 + 2 *
    // 2^-52. Together with the first line this tells ties to even from ties always down or always
    // up.
    EXPECT_EQ(double(Extended(1.0 + 0x1p-52) + halfDoubleUlp), 1.0 + 0x1p-51);
    EXPECT_EQ(float(one + halfFloatUlp), 1.0f);
    EXPECT_EQ(float(one + halfFloatUlp + tiny), 1.0f + 0x1p-23f);
    // 2^-1075 is an ordinary normal number in the extended type, whose exponent reaches much
    // lower. The rounding under test thus happens in the conversion and not in this division.
    const Extended halfMinDouble = Extended(0x1p-1074) / 2;
    EXPECT_EQ(double(halfMinDouble * Extended(1.5)), 0x1p-1074);  // 0.75 of the smallest denormal rounds up
    EXPECT_EQ(double(halfMinDouble), 0.0);                        // a half ties to even 0
    EXPECT_EQ(float(Extended(0x1p-149f) * Extended(1.5)), 0x1p-148f);  // 1.5 float denormals tie to 2
    EXPECT_EQ(double(maxFinite), HUGE_VAL);
    EXPECT_EQ(float(Extended(3.4028235677973366e38)), HUGE_VALF);      // past the largest float's half step
    EXPECT_TRUE(std::isnan(double(infinity - infinity)));
    EXPECT_EQ(double(-Extended(0)), 0.0);
    // The line above passes for either zero, because -0.0 == 0.0; the sign has to be asked for
    // separately.
    EXPECT_TRUE(std::signbit(double(-Extended(0))));
}

TEST(ExtendedArithmetic, ComparisonsTreatNanAsUnordered) {
    const Extended nan = infinity - infinity;
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    // A comparison written as the negation of another would give true for NaN: !(a < b) is not the
    // same as a >= b.
    EXPECT_FALSE(nan < one || nan > one || nan <= one || nan >= one);
    // The two zeros have different sign bits, so comparing the stored bits alone would fail here.
    EXPECT_TRUE(Extended(0) == -Extended(0));
    // The chain crosses from negative to positive, where a larger magnitude stops meaning a
    // smaller value. It also crosses from denormals to normals and from the largest finite value
    // to infinity.
    EXPECT_TRUE(-infinity < -maxFinite && -maxFinite < -one && -one < -minDenormal && -minDenormal < 0);
    EXPECT_TRUE(0 < minDenormal && minDenormal < minNormal && minNormal < one && one < maxFinite &&
                maxFinite < infinity);
    EXPECT_TRUE(Extended(-2) <= Extended(-2) && Extended(-2) >= Extended(-2));
}

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
// On x86-64 the software operations must give the processor's bits, for
// every operation, on edge operands and on a few hundred thousand random
// ones of every exponent.
long double hardware(ExtendedBits b) {
    // A long double takes more room than the ten bytes in use; starting from 0 gives the padding a
    // defined value. On x86 the significand is in the first eight bytes, sign and exponent in the
    // next two.
    long double v = 0;
    memcpy(&v, &b.significand, 8);
    memcpy(reinterpret_cast<char*>(&v) + 8, &b.signExponent, 2);
    return v;
}

ExtendedBits bitsOfHardware(long double v) {
    ExtendedBits b;
    memcpy(&b.significand, &v, 8);
    memcpy(&b.signExponent, reinterpret_cast<const char*>(&v) + 8, 2);
    return b;
}

::testing::AssertionResult sameAsHardware(ExtendedBits soft, long double hard, const char* op, ExtendedBits x,
                                          ExtendedBits y) {
    ExtendedBits h = bitsOfHardware(hard);
    // Shifting left by one drops the stored leading bit. What remains is zero for infinity,
    // 0x8000000000000000, and not zero for the NaN 0xC000000000000000.
    bool softNan = (soft.signExponent & 0x7FFF) == 0x7FFF && (soft.significand << 1) != 0;
    // hard != hard holds only for NaN. Which NaN comes out is not compared; if just one side is
    // NaN, the bits below differ and the check fails.
    if (softNan && hard != hard) return ::testing::AssertionSuccess();
    if (soft.significand == h.significand && soft.signExponent == h.signExponent) return ::testing::AssertionSuccess();
    char text[160];
    snprintf(text, sizeof text, "%s(%016llx:%04x, %016llx:%04x): soft %016llx:%04x, processor %016llx:%04x", op,
             (unsigned long long)x.significand, x.signExponent, (unsigned long long)y.significand, y.signExponent,
             (unsigned long long)soft.significand, soft.signExponent, (unsigned long long)h.significand,
             h.signExponent);
    return ::testing::AssertionFailure() << text;
}

// Random operands: any exponent, exponents near 0 (values near 1), near the
// denormal range, and significands with long runs of ones or zeros, where
// rounding carries or ties.
ExtendedBits randomOperand(std::mt19937_64& rng) {
    // One draw steers several choices: its remainder by 5 picks the kind of significand, bits 8 to
    // 10 the range of the exponent, and bit 16 the sign.
    uint64_t r = rng();
    uint64_t significand = rng() | 0x8000000000000000u;
    switch (r % 5) {
        // All ones but for a single zero bit. If the zero falls on the leading bit, the OR puts
        // that bit back and all 64 are ones.
        case 0: significand = ~(uint64_t(1) << (rng() % 64)) | 0x8000000000000000u; break;  // nearly all ones
        // At most eight random bits, moved up by 0 to 55 places. The highest can reach bit 62, so
        // the leading bit is left alone.
        case 1: significand = 0x8000000000000000u | (rng() & 0xFF) << (rng() % 56); break;    // few bits
        default: break;
    }
    uint16_t exponent;
    switch (r >> 8 & 7) {
        // The remainder runs from 0 to 0x7FFE, so this case yields denormals and finite numbers
        // but neither infinity nor NaN. Those come from edgeOperands.
        case 0: exponent = uint16_t(rng() % 0x7FFF); break;
        case 1: exponent = uint16_t(rng() % 140); break;  // denormals and their neighbours
        case 2: exponent = uint16_t(0x7FFE - rng() % 70); break;
        // Five of the eight choices land here, with exponents from -70 to 69. Two such operands
        // often overlap within 64 bits, which is where sums cancel, carry and tie.
        default: exponent = uint16_t(16383 - 70 + rng() % 140); break;
    }
    // The shift is 1 to 63 places. The leading bit was set, so the result loses it but cannot
    // become zero.
    if (exponent == 0) significand >>= 1 + rng() % 63;  // a denormal has no leading bit
    return {significand, uint16_t(exponent | (r >> 16 & 1) << 15)};
}

std::vector<ExtendedBits> edgeOperands() {
    std::vector<ExtendedBits> v;
    const ExtendedBits base[] = {
        {0, 0}, {1, 0}, {0x7FFFFFFFFFFFFFFFu, 0}, {0x8000000000000000u, 1}, {0x8000000000000000u, 16383},
        {0xFFFFFFFFFFFFFFFFu, 16383}, {0x8000000000000001u, 16383}, {0xFFFFFFFFFFFFFFFFu, 0x7FFE},
        {0x8000000000000000u, 0x7FFF}, {0xC000000000000000u, 0x7FFF}, {0xC000000000000123u, 0x7FFF},
        {0xAAAAAAAAAAAAAAABu, 16381}, {0xC90FDAA22168C235u, 16384}, {0x8000000000000000u, 16383 + 64},
    };
    for (ExtendedBits b : base) {
        v.push_back(b);
        // Each of the 14 values is also entered with its sign bit set, which makes 28 operands
        // with both zeros and both infinities among them.
        v.push_back({b.significand, uint16_t(b.signExponent | 0x8000)});
    }
    return v;
}

TEST(SoftExtended, EqualsTheProcessorOnEveryOperation) {
    // A fixed seed gives the same operands on each run, so a reported failure can be repeated.
    std::mt19937_64 rng(20261225);
    std::vector<ExtendedBits> operands = edgeOperands();
    for (int i = 0; i < 300000; ++i) operands.push_back(randomOperand(rng));
    const std::vector<ExtendedBits> edges = edgeOperands();
    int failures = 0;
    // Runs the software operations on one pair and compares them with the processor's results.
    // Returns false once ten pairs have failed, so that a broken operation does not flood the log.
    auto check = [&](ExtendedBits x, ExtendedBits y) {
        long double a = hardware(x), b = hardware(y);
        bool ok = sameAsHardware(softExtended::add(x, y), a + b, "add", x, y) &&
                  sameAsHardware(softExtended::subtract(x, y), a - b, "subtract", x, y) &&
                  sameAsHardware(softExtended::multiply(x, y), a * b, "multiply", x, y) &&
                  sameAsHardware(softExtended::divide(x, y), a / b, "divide", x, y) &&
                  sameAsHardware(softExtended::squareRoot(x), sqrtl(a), "sqrt", x, y) &&
                  sameAsHardware(softExtended::floorOf(x), floorl(a), "floor", x, y);
        // compare answers -1, 0 or 1, and 2 when either operand is NaN; a != a is the test for
        // that.
        int expectedOrder = a != a || b != b ? 2 : a < b ? -1 : a > b ? 1 : 0;
        ok = ok && softExtended::compare(x, y) == expectedOrder;
        double d = double(a);
        float f = float(a);
        // The chain above stops at the first mismatch and discards its message. Only for a failing
        // pair is each operation repeated under EXPECT, which shows which ones are wrong and keeps
        // the common path short.
        if (!ok) {
            EXPECT_TRUE(sameAsHardware(softExtended::add(x, y), a + b, "add", x, y));
            EXPECT_TRUE(sameAsHardware(softExtended::subtract(x, y), a - b, "subtract", x, y));
            EXPECT_TRUE(sameAsHardware(softExtended::multiply(x, y), a * b, "multiply", x, y));
            EXPECT_TRUE(sameAsHardware(softExtended::divide(x, y), a / b, "divide", x, y));
            EXPECT_TRUE(sameAsHardware(softExtended::squareRoot(x), sqrtl(a), "sqrt", x, y));
            EXPECT_TRUE(sameAsHardware(softExtended::floorOf(x), floorl(a), "floor", x, y));
            EXPECT_EQ(softExtended::compare(x, y), expectedOrder);
            ++failures;
        }
        // The conversions depend on x alone. NaNs are skipped when both sides have one; otherwise
        // the bytes are compared, so a wrong sign of zero counts as a mismatch.
        double sd = softExtended::toDouble(x);
        float sf = softExtended::toFloat(x);
        if (!(d != d && sd != sd)) {
            EXPECT_EQ(memcmp(&d, &sd, 8), 0) << "toDouble " << double(a);
        }
        if (!(f != f && sf != sf)) {
            EXPECT_EQ(memcmp(&f, &sf, 4), 0) << "toFloat " << double(a);
        }
        return failures < 10;
    };
    // Each operand meets its successor, so the random ones are used on both sides without trying
    // all pairs: 300028 operands give 300027 pairs.
    for (size_t i = 0; i + 1 < operands.size(); ++i)
        if (!check(operands[i], operands[i + 1])) return;
    // The edge values are few enough to be combined in full, 28 * 28 = 784 pairs, each in both
    // orders.
    for (ExtendedBits x : edges)
        for (ExtendedBits y : edges)
            if (!check(x, y)) return;
    // Remainders of close and distant magnitudes (fmod is exact).
    for (size_t i = 0; i + 1 < operands.size(); i += 7) {
        ExtendedBits x = operands[i], y = operands[i + 1];
        // Skips pairs where x is larger by more than 2000 binary places. Pairs where y is the
        // larger one stay in; there the remainder is x itself.
        if ((x.signExponent & 0x7FFF) - (y.signExponent & 0x7FFF) > 2000) continue;
        ASSERT_TRUE(sameAsHardware(softExtended::remainderOf(x, y), fmodl(hardware(x), hardware(y)), "fmod", x, y));
    }
}

// The portable 128-bit record against the native type, on 128-bit values
// made of the same edge and random operands' words (the significand and the
// sign with exponent, high or low), with word edges among the divisors.
using Native128 = unsigned __int128;

Native128 nativeOf(Uint128Record v) { return Native128(v.high) << 64 | v.low; }

TEST(Uint128Record, EqualsTheNativeTypeOnEveryOperation) {
    std::mt19937_64 rng(20270102);
    // The limits of 32-bit and 64-bit words, where carries and partial products cross from one
    // half to the other.
    std::vector<uint64_t> words = {0, 1, 2, 0xFFFFFFFFu, 0x100000000u, 0x7FFFFFFFFFFFFFFFu, 0x8000000000000000u,
                                   ~uint64_t(0)};
    std::vector<ExtendedBits> operands = edgeOperands();
    for (int i = 0; i < 20000; ++i) operands.push_back(randomOperand(rng));
    // Each operand contributes two words: a full 64-bit significand and a small number of at most
    // 16 bits.
    for (ExtendedBits b : operands) words.push_back(b.significand), words.push_back(b.signExponent);
    const size_t wordCount = words.size();
    int failures = 0;
    for (size_t i = 0; i + 3 < wordCount * 2 && failures < 10; ++i) {
        // The strides 7, 13 and 31 make the four words come from different places in the list, so
        // a word meets changing partners as i runs through the list twice.
        const uint64_t w0 = words[i % wordCount], w1 = words[(i * 7 + 1) % wordCount];
        const uint64_t w2 = words[(i * 13 + 2) % wordCount], w3 = words[(i * 31 + 3) % wordCount];
        // Every third a and every fifth b has a high word of 0, which covers values that fit in 64
        // bits.
        const Uint128Record a(w0, i % 3 ? w1 : 0, true), b(w2, i % 5 ? w3 : 0, true);
        const Native128 na = nativeOf(a), nb = nativeOf(b);
        // Kept to 0 to 127, because shifting the native type by its full width is undefined.
        const int32_t shift = int32_t(w1 % 128);
        const uint64_t divisor = w2 ? w2 : 1 + w3;
        // Sums, differences and products wrap modulo 2^128 on both sides, so overflowing operands
        // are compared as well. The 32-bit division takes divisor | 1: cut to 32 bits, a divisor
        // such as 0x100000000 would otherwise become 0.
        const bool same = nativeOf(a + b) == na + nb && nativeOf(a - b) == na - nb && nativeOf(a * b) == na * nb &&
                          nativeOf(Uint128Record(w0) * w2) == Native128(w0) * w2 &&
                          nativeOf(a << shift) == na << shift && nativeOf(a >> shift) == na >> shift &&
                          nativeOf(a & b) == (na & nb) && nativeOf(a | b) == (na | nb) &&
                          nativeOf(a ^ b) == (na ^ nb) && nativeOf(~a) == ~na && (a < b) == (na < nb) &&
                          (a == b) == (na == nb) && (a >= b) == (na >= nb) &&
                          nativeOf(a / divisor) == na / divisor && a % divisor == uint64_t(na % divisor) &&
                          nativeOf(a / uint32_t(divisor | 1)) == na / uint32_t(divisor | 1) &&
                          double(a) == double(na);
        if (!same) {
            ++failures;
            ADD_FAILURE() << std::hex << "a " << a.high << ":" << a.low << " b " << b.high << ":" << b.low
                          << " shift " << std::dec << shift << " divisor " << divisor;
        }
    }
}

// Long division's rare corrections of a quotient digit come at 32-bit
// halves near 0, 2^31 and 2^32: every numerator and divisor made of them.
TEST(Uint128Record, DividesAtTheDigitEdges) {
    // Eight halves make 64 words. With 63 non-zero divisors and 64 * 64 numerators, that is 258048
    // divisions.
    const uint64_t halves[] = {0, 1, 2, 0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    std::vector<uint64_t> words;
    for (uint64_t h : halves)
        for (uint64_t l : halves) words.push_back(h << 32 | l);
    for (uint64_t divisor : words) {
        if (divisor == 0) continue;
        for (uint64_t high : words)
            for (uint64_t low : words) {
                // The high word may be larger than the divisor, so the quotient can need more than
                // 64 bits. It is therefore compared as a full 128-bit value, while the remainder
                // is below the divisor and fits in one word.
                const Uint128Record a(low, high, true);
                ASSERT_EQ(nativeOf(a / divisor), nativeOf(a) / divisor) << std::hex << high << ":" << low << " / " << divisor;
                ASSERT_EQ(a % divisor, uint64_t(nativeOf(a) % divisor)) << std::hex << high << ":" << low << " % " << divisor;
            }
    }
}

TEST(SoftExtended, ConversionsEqualTheProcessor) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = rng();
        // Clears the eleven exponent bits and keeps sign and fraction. Random bits alone would hit
        // exponent 0 only about once in 2048 draws.
        if (i % 4 == 0) bits &= 0x800FFFFFFFFFFFFFu;  // double denormals
        double d;
        memcpy(&d, &bits, 8);
        // The message prints two operands, but a conversion has one; none fills the second place.
        ExtendedBits s = softExtended::fromDouble(d), none = {0, 0};
        // Widening a double is exact, denormals included: they become normal numbers here, so the
        // software form has to shift their leading bit into place.
        ASSERT_TRUE(sameAsHardware(s, (long double)d, "fromDouble", s, none));
        // The shift by 0 to 63 places spreads the numbers over all magnitudes, down to 0 and -1.
        // Unshifted draws would nearly all use more than 50 bits.
        int64_t n = int64_t(rng()) >> (rng() % 64);
        ASSERT_TRUE(sameAsHardware(softExtended::fromInt64(n), (long double)n, "fromInt64", s, none));
        uint64_t u = rng() >> (rng() % 64);
        ASSERT_TRUE(sameAsHardware(softExtended::fromUint64(u), (long double)u, "fromUint64", s, none));
    }
}
#endif

// Correctly rounded results of the own functions at arguments chosen for
// their reductions (1e22 and 1e300 by quarter turns, 2 pi and pi/2 close to
// a multiple of pi/2, exp near overflow and in the denormal range):
// tests/texgen/extended_reference.py prints these rows.
enum Function { fnSin, fnCos, fnExp, fnPow, fnAtan2 };

TEST(ExtendedMath, CorrectlyRoundedAtReferenceArguments) {
    // The arguments are doubles, so 2 pi and pi/2 are only near the true values and the results
    // are the tiny differences left over. The first double is four times the second, hence both
    // rows have the significand 0x8d313198a2e03707 with exponents two apart, 0x3fcb and 0x3fc9
    // without the sign.
    const struct {
        Function f;
        double a, b;
        uint64_t significand;
        uint16_t signExponent;
    } rows[] = {
        {fnSin, 1.0, 0, 0xd76aa47848677021u, 0x3ffe},
        {fnSin, 0.5, 0, 0xf57743a2582f7f44u, 0x3ffd},
        {fnSin, 10.0, 0, 0x8b44f7af9a7a92ceu, 0xbffe},
        {fnSin, -3.0, 0, 0x9081c36db6aada79u, 0xbffc},
        {fnSin, 1e22, 0, 0xda29d5bb5f9cb87du, 0xbffe},
        {fnSin, 1e300, 0, 0xd160b580871c2b72u, 0xbffe},
        {fnSin, 6.283185307179586, 0, 0x8d313198a2e03707u, 0xbfcb},
        {fnCos, 1.0, 0, 0x8a51407da8345c92u, 0x3ffe},
        {fnCos, 2.5, 0, 0xcd17bf7c2c5be958u, 0xbffe},
        {fnCos, 1e22, 0, 0x85f167780e479c9au, 0x3ffe},
        {fnCos, 1.5707963267948966, 0, 0x8d313198a2e03707u, 0x3fc9},
        {fnCos, 0.001, 0, 0xfffff79c843b5f70u, 0x3ffe},
        {fnExp, 1.0, 0, 0xadf85458a2bb4a9bu, 0x4000},
        {fnExp, -10.5, 0, 0xe6fe131fb505cf69u, 0x3fef},
        {fnExp, 0.001, 0, 0x8020c8cdbf719e74u, 0x3fff},
        {fnExp, 11000.0, 0, 0xc838961a26b2addau, 0x7dfc},
        {fnExp, -11390.0, 0, 0x0000000000001a0eu, 0x0000},
        {fnExp, 0.6931471805599453, 0, 0xfffffffffffffe54u, 0x3fff},
        {fnPow, 0.5, 0.64, 0xa4474cc06fa19d4fu, 0x3ffe},
        {fnPow, 10.0, -3.3, 0x83621b1c43a8953bu, 0x3ff4},
        {fnPow, 0.5, -2.5, 0xb504f333f9de6484u, 0x4001},
        {fnPow, 3.0, 0.5, 0xddb3d742c265539eu, 0x3fff},
        {fnPow, 1.5, 100.0, 0xb48ca794ce6ed0adu, 0x4039},
        {fnAtan2, 1.0, 1.0, 0xc90fdaa22168c235u, 0x3ffe},
        {fnAtan2, -3.0, -4.0, 0x9fe0bb5bd42affecu, 0xc000},
        {fnAtan2, 1.0, 1e-30, 0xc90fdaa22168c235u, 0x3fff},
        {fnAtan2, 5.0, -2.0, 0xf9c44978f06441a5u, 0x3fff},
        {fnAtan2, -1e-300, 7.0, 0xc3eed93fbf8c5249u, 0xbc17},
        {fnAtan2, 0.75, 1.0, 0xa4bc7d1934f70924u, 0x3ffe},
    };
    for (const auto& r : rows) {
        // Widening is exact, so the function sees the very argument the reference was computed
        // for. For functions of one argument b is 0 and goes unused.
        Extended a = r.a, b = r.b, v;
        switch (r.f) {
            case fnSin: v = extendedSin(a); break;
            case fnCos: v = extendedCos(a); break;
            case fnExp: v = extendedExp(a); break;
            case fnPow: v = extendedPow(a, b); break;
            default: v = extendedAtan2(a, b); break;
        }
        // A correctly rounded result is unique, so the comparison is by bits and allows no
        // tolerance.
        EXPECT_TRUE(sameBits(v, fromBits(r.significand, r.signExponent))) << int(r.f) << " " << r.a << " " << r.b;
    }
}

TEST(ExtendedMath, SpecialValuesFollowTheCLibrary) {
    const Extended nan = infinity - infinity, zero = 0, negZero = -Extended(0);
    // Both have the same significand and differ by one in the exponent, since halving changes
    // nothing else; the quarter of pi expected further down uses 16382.
    const Extended pi = fromBits(0xC90FDAA22168C235u, 16384), halfPi = fromBits(0xC90FDAA22168C235u, 16383);
    // Signs matter in many rows: an odd integer power keeps the sign of a negative base or of -0,
    // an even one drops it. The arguments 20000 and -20000 lie well outside the range of exp,
    // which overflows near 11356. For pow(2, y), 16383 is the last whole exponent that stays
    // finite and -16445 the last that gives a denormal.
    const struct {
        const char* what;
        Extended actual, expected;
    } cases[] = {
        {"sin -0", extendedSin(negZero), negZero},
        {"sin inf", extendedSin(infinity), nan},
        {"cos 0", extendedCos(zero), one},
        {"cos NaN", extendedCos(nan), nan},
        {"exp -inf", extendedExp(-infinity), zero},
        {"exp inf", extendedExp(infinity), infinity},
        {"exp 20000", extendedExp(Extended(20000)), infinity},
        {"exp -20000", extendedExp(Extended(-20000)), zero},
        {"exp of a denormal", extendedExp(minDenormal), one},
        {"pow(x, 0)", extendedPow(nan, zero), one},
        {"pow(1, y)", extendedPow(one, nan), one},
        {"pow(-2, 3)", extendedPow(Extended(-2), Extended(3)), Extended(-8)},
        {"pow(-2, 0.5)", extendedPow(Extended(-2), Extended(0.5)), nan},
        {"pow(-0, -3)", extendedPow(negZero, Extended(-3)), -infinity},
        {"pow(-0, 2)", extendedPow(negZero, Extended(2)), zero},
        {"pow(0.5, inf)", extendedPow(Extended(0.5), infinity), zero},
        {"pow(2, -inf)", extendedPow(Extended(2), -infinity), zero},
        {"pow(-1, inf)", extendedPow(Extended(-1), infinity), one},
        {"pow(-inf, 3)", extendedPow(-infinity, Extended(3)), -infinity},
        {"pow(-inf, -2)", extendedPow(-infinity, Extended(-2)), zero},
        {"pow(2, 16383)", extendedPow(Extended(2), Extended(16383)), fromBits(0x8000000000000000u, 0x7FFE)},
        {"pow(2, 16384)", extendedPow(Extended(2), Extended(16384)), infinity},
        {"pow(2, -16445)", extendedPow(Extended(2), Extended(-16445)), minDenormal},
        {"pow(0.5, 10)", extendedPow(Extended(0.5), Extended(10)), Extended(0x1p-10)},
        {"atan2(0, -1)", extendedAtan2(zero, Extended(-1)), pi},
        {"atan2(-0, -0)", extendedAtan2(negZero, negZero), -pi},
        {"atan2(-0, 1)", extendedAtan2(negZero, one), negZero},
        {"atan2(1, 0)", extendedAtan2(one, zero), halfPi},
        {"atan2(-inf, inf)", extendedAtan2(-infinity, infinity), -fromBits(0xC90FDAA22168C235u, 16382)},
        {"atan2(1, -inf)", extendedAtan2(one, -infinity), pi},
        {"atan2(NaN, 1)", extendedAtan2(nan, one), nan},
    };
    for (const auto& c : cases) EXPECT_TRUE(sameBits(c.actual, c.expected)) << c.what;
}

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
// The C library's x87 functions are accurate to about an ulp; the own
// functions must stay that close to them over the ranges the textures use
// and far beyond, and meet them exactly at the arguments the tables above
// do not cover only by chance (no count is asserted).
TEST(ExtendedMath, WithinAnUlpOfTheCLibrary) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows C library's long double functions are not this close (sinl is hundreds of ulps off)";
#endif
    // Gives the distance in units of the last place of b. Two NaNs count as 0; if just one side is
    // NaN the result is NaN, and ASSERT_LE then fails as it should.
    auto ulpsApart = [](Extended a, long double b) {
        long double x = hardware(bitsOf(a));
        if (x != x && b != b) return 0.0L;
        // Also catches equal infinities and zeros, for which the subtraction or the exponent below
        // would have no useful meaning.
        if (x == b) return 0.0L;
        int e;
        // frexpl gives e with b between 2^(e-1) and 2^e, so the last of 64 bits is worth 2^(e-64).
        // For b = 1, e is 1 and the unit is 2^-63.
        frexpl(b, &e);
        return fabsl(x - b) / ldexpl(1.0L, e - 64);
    };
    auto ext = [](long double v) { return extendedFromBits(bitsOfHardware(v)); };
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> wide(-1e4, 1e4), small(-8, 8), unit(0, 1);
    for (int i = 0; i < 20000; ++i) {
        // Odd rounds take wide arguments that need many quarter turns removed. Even rounds add a
        // small tail below 2^-40, which gives the argument bits that a double could not hold.
        long double x = i % 2 ? wide(rng) : small(rng) + (long double)unit(rng) * 0x1p-40L;
        long double y = small(rng);
        ASSERT_LE(ulpsApart(extendedSin(ext(x)), sinl(x)), 1.0L) << (double)x;
        ASSERT_LE(ulpsApart(extendedCos(ext(x)), cosl(x)), 1.0L) << (double)x;
        // Between -8000 and 8000, so the result is neither infinite nor denormal and the unit
        // above keeps its meaning.
        long double e = small(rng) * 1000;
        ASSERT_LE(ulpsApart(extendedExp(ext(e)), expl(e)), 1.0L) << (double)e;
        // Never negative, because a negative base with a fractional y gives NaN and would test
        // nothing.
        long double base = unit(rng) * 4;
        ASSERT_LE(ulpsApart(extendedPow(ext(base), ext(y)), powl(base, y)), 1.0L) << (double)base << " " << (double)y;
        ASSERT_LE(ulpsApart(extendedAtan2(ext(x), ext(y)), atan2l(x, y)), 1.0L) << (double)x << " " << (double)y;
    }
}
#endif

// 2/pi from integer arithmetic: pi by Machin's formula in 32-bit limbs, then
// the table's bits times pi must be 2 to within the table's last bit.
TEST(ExtendedConstants, TheTwoOverPiTableTimesPiIsTwo) {
    constexpr int32_t tableBits = 64 * twoOverPiWordCount;
    // The 64 bits beyond the table's length absorb what the many truncating divisions below lose,
    // so pi is more exact than the table it checks.
    constexpr int32_t fractionBits = tableBits + 64;
    constexpr int32_t limbs = fractionBits / 32 + 1;  // the top limb holds the whole part
    using Number = std::vector<uint32_t>;              // little-endian fixed point
    // Long division from the top limb down. The rest stays below d, so rest * 2^32 + limb divided
    // by d fits in 32 bits again. The final rest is dropped, which truncates the number.
    auto divideSmall = [](Number& n, uint32_t d) {
        uint64_t rest = 0;
        for (int32_t i = limbs - 1; i >= 0; --i) {
            uint64_t cur = rest << 32 | n[i];
            n[i] = uint32_t(cur / d);
            rest = cur % d;
        }
    };
    auto addTo = [](Number& a, const Number& b, bool subtract) {
        int64_t carry = 0;
        for (int32_t i = 0; i < limbs; ++i) {
            // One signed sum serves adding and subtracting; its high half is the carry, 1, 0 or
            // -1. For example 0 - 1 leaves the limb 0xFFFFFFFF and passes on -1.
            int64_t v = int64_t(a[i]) + (subtract ? -int64_t(b[i]) : int64_t(b[i])) + carry;
            a[i] = uint32_t(v);
            carry = v >> 32;
        }
    };
    auto isZero = [](const Number& n) {
        for (uint32_t v : n)
            if (v) return false;
        return true;
    };
    auto arctanInverse = [&](uint32_t n) {  // atan(1/n) = sum (-1)^k / ((2k+1) n^(2k+1))
        Number sum(limbs, 0), power(limbs, 0);
        // The top limb is the whole part, so this is the number 1; the division after it makes
        // 1/n.
        power[limbs - 1] = 1;
        divideSmall(power, n);
        // Stops when the power has been truncated to zero, as later terms could add nothing. Each
        // round divides by n * n, so for n = 5 it shrinks 25 times.
        for (uint32_t k = 0; !isZero(power); ++k) {
            // The division by 2k + 1 is done on a copy, since the next power must come from the
            // undivided one.
            Number term = power;
            divideSmall(term, 2 * k + 1);
            addTo(sum, term, k % 2 == 1);
            divideSmall(power, n * n);
        }
        return sum;
    };
    // Machin's formula is pi = 16 atan(1/5) - 4 atan(1/239). The two loops below multiply by
    // adding repeatedly; the positive part goes first, so the running value never falls below
    // zero.
    Number a = arctanInverse(5), b = arctanInverse(239), pi(limbs, 0);
    for (int32_t i = 0; i < 16; ++i) addTo(pi, a, false);
    for (int32_t i = 0; i < 4; ++i) addTo(pi, b, true);
    // product = table * pi, in units of 2^-(tableBits + fractionBits)
    std::vector<uint64_t> product(2 * limbs + 2 * twoOverPiWordCount + 2, 0);
    std::vector<uint32_t> table(2 * twoOverPiWordCount);
    for (int32_t w = 0; w < twoOverPiWordCount; ++w) {
        // The table starts with its most significant word, while the limbs here start with the
        // least significant, so the words are taken in reverse and each is split low half first.
        uint64_t word = twoOverPiWords[twoOverPiWordCount - 1 - w];
        table[2 * w] = uint32_t(word), table[2 * w + 1] = uint32_t(word >> 32);
    }
    for (size_t i = 0; i < table.size(); ++i) {
        uint64_t carry = 0;
        for (int32_t j = 0; j < limbs; ++j) {
            // The largest case just fits: (2^32 - 1)^2 + 2 * (2^32 - 1) = 2^64 - 1. That holds
            // because each cell is cut back to 32 bits right after.
            uint64_t v = product[i + j] + uint64_t(table[i]) * pi[j] + carry;
            product[i + j] = uint32_t(v);
            carry = v >> 32;
        }
        // The row's last carry belongs above its top limb and may ripple further; the loop ends
        // once nothing is left to carry.
        for (size_t k = i + limbs; carry; ++k) {
            uint64_t v = product[k] + carry;
            product[k] = uint32_t(v);
            carry = v >> 32;
        }
    }
    // 2 - product, the bits from 2^-(tableBits - 8) upward: all zero, or all
    // ones below the 2 (a product just under 2).
    int32_t totalFraction = tableBits + fractionBits;
    // The table's last bit is worth 2^-tableBits, and times pi its error stays below 2^-(tableBits
    // - 2), so the bits down there are not compared. Going up to the next whole limb starts the
    // comparison at 2^-(tableBits - 32).
    int32_t lowLimb = (totalFraction - (tableBits - 8)) / 32 + 1;
    // totalFraction is a multiple of 32, so twoLimb begins at the units bit and twoBit is 1. The
    // top limb is then 2 for an exact product and 1 for one just under 2.
    int32_t twoLimb = totalFraction / 32, twoBit = totalFraction % 32 + 1;
    // Either form is accepted, because a product a hair below 2 reads 1.111... in binary and one
    // at or a hair above it reads 10.000...
    bool justBelow = true, exact = true;
    for (int32_t i = lowLimb; i < twoLimb; ++i) justBelow = justBelow && product[i] == 0xFFFFFFFFu;
    uint32_t top = uint32_t(product[twoLimb]);
    justBelow = justBelow && top == (uint32_t(1) << twoBit) - 1;
    for (int32_t i = lowLimb; i < twoLimb; ++i) exact = exact && product[i] == 0;
    exact = exact && top == uint32_t(1) << twoBit;
    EXPECT_TRUE(justBelow || exact);
}

}  // namespace

// The size build computes the table at start-up (texgen/two_over_pi.h):
// the same bits as the written one.
TEST(ExtendedConstants, TheComputedTwoOverPiIsTheTable) {
    std::vector<uint64_t> words(twoOverPiWordCount);
    computeTwoOverPi(words.data(), twoOverPiWordCount);
    // Stops at the first word that differs, whose index tells how many leading words were right.
    for (int32_t i = 0; i < twoOverPiWordCount; ++i) ASSERT_EQ(words[size_t(i)], twoOverPiWords[i]) << "word " << i;
}
