// The real-to-integer conversions of the renderer and the scenes: x86's
// results (nearest-even or toward zero, 0x80000000 for anything that does
// not fit and for NaN) on every machine, and the plain forms equal to the
// SSE2 ones where both exist.
#include "render/internal.h"
#include "scenes/scene_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

TEST(IntConversion, RoundAndTruncateAtTheEdges) {
    const struct {
        double value;
        int32_t rounded, truncated;
    } cases[] = {
        {0.5, 0, 0},
        {1.5, 2, 1},
        {2.5, 2, 2},
        {-0.5, 0, 0},
        {-1.5, -2, -1},
        {-2.7, -3, -2},
        {2147483647.4, 2147483647, 2147483647},
        {2147483647.5, INT32_MIN, 2147483647},
        {2147483648.0, INT32_MIN, INT32_MIN},
        {-2147483648.5, INT32_MIN, INT32_MIN},
        {-2147483648.9, INT32_MIN, INT32_MIN},
        {-2147483649.0, INT32_MIN, INT32_MIN},
        {1e300, INT32_MIN, INT32_MIN},
        {HUGE_VAL, INT32_MIN, INT32_MIN},
        {-HUGE_VAL, INT32_MIN, INT32_MIN},
        {NAN, INT32_MIN, INT32_MIN},
    };
    // Through a volatile: the compiler folds a conversion of a constant by
    // rules of its own, not the processor's.
    for (const auto& c : cases) {
        volatile double value = c.value;
        EXPECT_EQ(roundToInt32(value), c.rounded) << c.value;
        EXPECT_EQ(roundToInt32Plain(value), c.rounded) << c.value;
        EXPECT_EQ(truncToInt32(value), c.truncated) << c.value;
        EXPECT_EQ(truncToInt32Plain(value), c.truncated) << c.value;
    }
    const struct {
        float value;
        int32_t truncated;
    } floats[] = {{2147483520.0f, 2147483520}, {2147483648.0f, INT32_MIN}, {-2147483648.0f, INT32_MIN}, {-7.9f, -7}};
    for (const auto& c : floats) {
        volatile float value = c.value;
        EXPECT_EQ(truncToInt32(value), c.truncated) << c.value;
    }
}

TEST(IntConversion, PlainFormsEqualTheVectorUnit) {
    std::mt19937_64 rng(32);
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = rng();
        double v;
        if (i % 2) {
            memcpy(&v, &bits, 8);  // any double, NaNs included
        } else {
            v = double(int64_t(bits) >> (bits % 40)) / double(1 << (bits % 8));  // halves and near the range ends
        }
        ASSERT_EQ(roundToInt32Plain(v), roundToInt32(v)) << v;
        ASSERT_EQ(truncToInt32Plain(v), truncToInt32(v)) << v;
        float f = float(v);
        ASSERT_EQ(truncToInt32Plain(f), truncToInt32(f)) << f;
    }
}

}  // namespace
