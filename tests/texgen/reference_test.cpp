// The operations whose fast paths keep tables (flare, swirl, sineWarp) or
// fold loops (plasma, isoCubes) against their formulas written out plainly,
// texel by texel, with the arguments the script gives them.
#include "texgen/texmath.h"
#include "texgen_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Recomputes whole operations texel by texel from plain formulas and demands identical packed
// colours from the fast versions. Each test runs an operation on layer 0, then evaluates the
// matching helper or inline formula for every texel or a regular sample of them; warps first copy
// their input, because the operation overwrites it. The formulas keep the same narrowing to float,
// truncation and order of evaluation, since a change in any of these can move a channel by one
// unit. Two further tests cover the double-precision estimate behind the sine field: its error
// bound, and the check that decides when it may be used.
class Reference : public ::testing::Test {
protected:
    void SetUp() override { bindTestWorkingSet(); }
    uint32_t at(int x, int y) { return layer(0)[(y & 255) * 256 + (x & 255)]; }
};

int channel(uint32_t c, int ch) { return int(c >> (16 - 8 * ch) & 255); }

// t1 + t2 + 2 of the sine field, in extended precision throughout.
real sineFieldPlus2(int x, int y, const float p[6]) {
    const real pi = 3.14159265359;
    // The terms cross over: s1 varies with y through p[5] and bends t2, while s2 varies with x
    // through p[2] and bends t1.
    real s1 = 2 * extendedSin(pi * y / p[5] + 8), s2 = 2 * extendedSin(pi * x / p[2] + 8);
    real t1 = extendedSin(pi * (real(x) / p[0] + real(y) / p[1]) + s2 + 4);
    real t2 = extendedSin(pi * (real(x) / p[3] + real(y) / p[4]) + s1 + 4);
    // Each sine is at least -1, so adding 2 puts the result in 0..4. The callers rely on that
    // range.
    return t1 + t2 + 2;
}

uint32_t flareTexel(const FlareParams& f, int x, int y) {
    int dx = x - f.cx, dy = y - f.cy;
    float r = float(real(0.5) * extendedSqrt(real(dx * dx + dy * dy)) + real(0.00001));
    // The radius is narrowed to float above, but its square is taken in extended precision;
    // squaring as float could change the last digit and with it a truncated channel.
    real glow = real(f.glowGain) * real(1.35) * extendedExp(-f.glowFalloff * (real(r) * r));
    real halo = real(f.haloGain) * extendedExp(-f.haloFalloff * real(r));
    real ring = 0;
    if (real(f.ringRadius) - f.ringWidth <= r && r <= real(f.ringRadius) + f.ringWidth) {
        real u = extendedAbs(real(r) - f.ringRadius) / f.ringWidth;
        // The profile is 1 at the ring's radius and 0 at either edge of the band, with a smooth
        // slope between: u = 0.5 gives 1 - 2 * 0.25 = 0.5.
        ring = (1 - (3 - 2 * u) * (u * u)) * f.ringGain * real(0.5);
    }
    real n = angularNoise(extendedAtan2(real(dx), real(dy)) * f.rayCount);
    // Rays fade with distance: at r = 40 the divisor is 0.075 * 40 + 1 = 4, so they have a quarter
    // of their strength at the centre.
    real rays = n * n * f.rayGain / (real(0.075) * r + 1);
    int c[3];
    // The four terms are summed before the single truncation and clamp; rounding them one by one
    // would lose up to a unit each.
    for (int ch = 0; ch < 3; ++ch)
        c[ch] = truncClamp(channel(f.glowColour, ch) * glow + channel(f.haloColour, ch) * halo +
                           channel(f.ringColour, ch) * ring + channel(f.rayColour, ch) * rays);
    return packRgb(c[0], c[1], c[2]);
}

TEST_F(Reference, Flare) {
    const FlareParams flares[] = {
        // textures 7 and 8: every term on; a centre off the middle
        {256, 128, 128, 0.00175f, 0.75f, 0xFFFFAA, 0.03f, 0.6f, 0xFFFFFF, 41.25f, 4.5f, 0.25f, 0xFF3311, 15, 0.4f, 0x7FA490},
        {256, 128, 128, 0.00273f, 0.87f, 0x90D9DB, 0.0208f, 0.46f, 0xFCEB87, 54, 9, 0, 0x1B4AE9, 11.25f, 0.15f, 0x5BA4DB},
        {200, 40, 220, 0.007f, 1, 0x000002, 0, 0, 0, 54.75f, 5.85f, 1, 0xFFFFFF, 0, 0, 0},
    };
    for (const FlareParams& f : flares) {
        flare(&textureLayers[0], f);
        for (int y = 0; y < f.rows; ++y)
            for (int x = 0; x < 256; ++x) ASSERT_EQ(at(x, y), flareTexel(f, x, y)) << x << "," << y;
    }
}

TEST_F(Reference, Swirl) {
    fillPattern(0);
    std::vector<uint32_t> input(layer(0), layer(0) + layerTexels);
    swirl(&textureLayers[0], 3.3f);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            real r = extendedSqrt(real((x - 128) * (x - 128) + (y - 128) * (y - 128))) * real(0.0078125);
            // The angle falls linearly from 3.3 radians at the centre to 0 at 128 texels, and
            // stays 0 beyond.
            real theta = r < 1 ? (1 - r) * real(3.3f) : 0;
            real xc = x - real(127.5), yc = y - real(127.5);
            // Sample positions are fixed point with 16 fraction bits. The distance is measured
            // from 128 but the rotation turns about 127.5, so that an angle of 0 gives Y = 255 - y
            // exactly.
            int X = truncInt((xc * extendedCos(theta) + yc * extendedSin(theta) + real(127.5)) * 65536);
            int Y = truncInt((xc * extendedSin(theta) - yc * extendedCos(theta) + real(127.5)) * 65536);
            ASSERT_EQ(at(x, y), sampleBilinear(X, Y, input.data())) << x << "," << y;
        }
}

TEST_F(Reference, SineWarp) {
    fillPattern(0);
    std::vector<uint32_t> input(layer(0), layer(0) + layerTexels);
    const float p[6] = {128, 128, 32, 64, 64, 128};
    const float amount = 8.81f;
    sineWarp(&textureLayers[0], p, amount);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // The field's 0..4 becomes 0..256, and the mask sends 256 back to 0.
            int a = truncInt(sineFieldPlus2(x, y, p) * 64) & 255;
            // The factor is 2 * pi / 255, so step 255 is a full turn and points the same way as
            // step 0.
            real angle = a * real(0.02463994238109804);
            int X = truncInt((x + amount * extendedCos(angle)) * 65536), Y = truncInt((y + amount * extendedSin(angle)) * 65536);
            ASSERT_EQ(at(x, y), sampleBilinear(X, Y, input.data())) << x << "," << y;
        }
}

// An estimate may be truncated only if its small error can't carry it across a whole number. The
// cases put the margin between 1e-7 and 2e-6 and also refuse zero, negative values, NaN and
// infinity.
TEST(SineEstimate, OnlyValuesClearOfWholeNumbersAreTrusted) {
    const struct {
        double v;
        bool trusted;
    } cases[] = {{2.5, true},   {3.0, false}, {3.0 - 1e-7, false}, {3.0 + 1e-7, false}, {3.0 + 2e-6, true},
                 {0.0, false},  {-0.5, false}, {254.999, true},    {NAN, false},        {INFINITY, false}};
    for (const auto& c : cases) EXPECT_EQ(clearOfWholeNumbers(c.v), c.trusted) << c.v;
}

// Every texel of the script's sine fields: the double-precision estimate
// with its fall-back must give exactly the extended-precision field.
TEST_F(Reference, SineFieldEveryTexel) {
    const struct {
        float p[6];
        uint32_t tint;
    } fields[] = {
        {{64, 128, 64, 32, 128, 64}, 0xFFFFFF}, {{32, 8, 32, 32, 8, 16}, 0xFFFFFF},
        {{16, 16, 128, 64, 16, 32}, 0xC0C0C0}, {{128, 128, 64, 128, 64, 128}, 0x98D5CC},
    };
    for (const auto& f : fields) {
        sineField(&textureLayers[0], f.p, f.tint);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // Dividing by 4 brings the field to 0..1, so a tint channel can't be exceeded and
                // no clamp is needed.
                real v = sineFieldPlus2(x, y, f.p) / 4;
                uint32_t expected = packRgb(truncInt(channel(f.tint, 0) * v), truncInt(channel(f.tint, 1) * v),
                                            truncInt(channel(f.tint, 2) * v));
                ASSERT_EQ(at(x, y), expected) << x << "," << y;
            }
    }
}

// The layer-wide double estimate of the field against the extended sum, for
// every period set of the script's sine fields and warps and the shortest
// period it is meant for: within its stated 1e-12 everywhere.
TEST_F(Reference, SineFieldEstimateStaysWithinItsBound) {
    const float periods[][6] = {
        {64, 128, 64, 32, 128, 64},  {64, 128, 128, 64, 64, 128}, {32, 8, 32, 32, 8, 16},
        {64, 64, 64, 32, 64, 64},    {128, 128, 32, 64, 64, 128}, {16, 128, 16, 64, 16, 16},
        {128, 128, 128, 128, 128, 128}, {128, 128, 64, 64, 32, 128}, {128, 32, 32, 32, 32, 32},
        {64, 128, 128, 32, 64, 32},  {16, 16, 128, 64, 16, 32},   {128, 128, 64, 128, 64, 128},
        {1, 1, 1, 1, 1, 1},          {3.7f, 1, 200, 1.5f, 255, 7},
    };
    for (const auto& p : periods) {
        real s1[256], s2[256];
        // s1 is indexed by row and uses p[5], s2 by column and uses p[2]; swapping them would feed
        // the wrong period to both sums below.
        for (int i = 0; i < 256; ++i) s1[i] = sineFieldRowTerm(i, p[5]), s2[i] = sineFieldRowTerm(i, p[2]);
        SineFieldEstimate estimate;
        prepareSineFieldEstimate(&estimate, p, s1, s2);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                real exact = sineFieldSum(x, y, p, s1[y], s2[x]);
                ASSERT_NEAR(double(exact), sineFieldEstimateAt(estimate, x, y), 1e-12) << x << "," << y;
            }
    }
}

// The subdivision, smoothing and tint of the plasma, step by step.
std::vector<uint32_t> referencePlasma(int seed, uint32_t tint) {
    std::vector<int> P(65536, 0);
    // Returns a reference and wraps both coordinates, so cells at the right and bottom edges share
    // corners with the left and top.
    auto at = [&](int x, int y) -> int& { return P[(y & 255) * 256 + (x & 255)]; };
    uint32_t w[3] = {uint32_t(hashInt(int(seed * 230.5))), uint32_t(hashInt(int(seed * 1300.25))),
                     uint32_t(hashInt(int(seed * 3530.125)))};
    // The product is formed unsigned so that it wraps modulo 2^32; as a signed product it could
    // overflow.
    auto offset = [&](int i, int k, int range) { return hashInt(int32_t(w[i] * uint32_t(k))) % range; };
    at(0, 0) = 128;
    for (int s = 256; s >= 2; s /= 2) {
        // range is twice off, so a non-negative hash shifts the mean by -off to off - 1: 1034
        // either way at s = 256, 18 at s = 2.
        int h = s / 2, off = 4 * s + 10, range = 8 * s + 20;
        for (int y0 = 0; y0 < 256; y0 += s)
            for (int x0 = 0; x0 < 256; x0 += s) {
                // In the first round all four corners wrap to texel (0, 0), so they are all the
                // 128 set above.
                int A = at(x0, y0), B = at(x0 + s, y0), C = at(x0, y0 + s), D = at(x0 + s, y0 + s), k = 256 * x0 + y0;
                at(x0 + h, y0) = clampChannel(((A + B) >> 1) + offset(0, k, range) - off);
                at(x0 + h, y0 + h) = clampChannel(((A + B + C + D) >> 2) + offset(1, k, range) - off);
                at(x0, y0 + h) = clampChannel(((A + C) >> 1) + offset(2, k, range) - off);
            }
    }
    // Smoothing works in place, so the left and upper neighbours are usually already smoothed and
    // the right and lower ones are not. Scan order is part of the result; a separate output buffer
    // would give different texels.
    for (int pass = 0; pass < 3; ++pass)
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) at(x, y) = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) >> 2;
    std::vector<uint32_t> out(65536);
    for (int i = 0; i < 65536; ++i) {
        real v = P[i] * real(0.0039215686274509795);
        out[i] = packRgb(truncInt(channel(tint, 0) * v), truncInt(channel(tint, 1) * v), truncInt(channel(tint, 2) * v));
    }
    return out;
}

TEST_F(Reference, Plasma) {
    // Seed 0 makes all three multipliers the same hash, a case the other seeds don't cover.
    const struct {
        int seed;
        uint32_t tint;
    } cases[] = {{123, 0xBB9944}, {0, 0xFFFFFF}, {2000, 0xFF8040}, {910, 0x0000FF}};
    for (const auto& c : cases) {
        plasma(&textureLayers[0], c.seed, c.tint);
        std::vector<uint32_t> expected = referencePlasma(c.seed, c.tint);
        EXPECT_EQ(memcmp(layer(0), expected.data(), layerBytes), 0) << c.seed;
    }
}

TEST_F(Reference, IsoCubes) {
    const uint32_t colours[3] = {0x592642, 0xC0C0C0, 0x999999};
    for (int step : {2, 3}) {
        isoCubes(&textureLayers[0], colours[0], colours[1], colours[2], step, step);
        for (int y = 0; y < 256; y += 5)
            for (int x = 0; x < 256; x += 3) {
                int sum[3] = {};
                // Each texel averages four samples, one step apart in x and two in y; the far
                // samples coincide with the next texel's near ones.
                for (int X : {x * step, x * step + step})
                    for (int Y : {y * 2 * step, y * 2 * step + 2 * step}) {
                        // The lower half of each 256-row period repeats the upper half shifted by
                        // 128, which staggers the cubes.
                        int yb = Y & 255, xs = yb >= 128 ? X + 128 : X;
                        int f = (3 * xs) & 255, q = (3 * xs) >> 8, t = 3 * (yb & 127);
                        // The two slanted edges decide the face. For X = 0, Y = 0 the sum t + f is
                        // 0, below 128, so q becomes 1 and the second colour is used; X = 20, Y =
                        // 40 gives f = 60, t = 120, passes neither test and keeps colour 0.
                        if (t + f < 128) q += 1;
                        if (f - t >= 128) q += 2;
                        for (int ch = 0; ch < 3; ++ch) sum[ch] += channel(colours[q % 3], ch);
                    }
                ASSERT_EQ(at(x, y), packRgb(sum[0] / 4, sum[1] / 4, sum[2] / 4)) << x << "," << y;
            }
    }
}

TEST_F(Reference, PlasmaWarp) {
    fillPattern(0);
    std::vector<uint32_t> input(layer(0), layer(0) + layerTexels);
    plasmaWarp(&textureLayers[0], 192, 51.2f);
    // Blue tint leaves the other bytes zero, so each packed word can be used directly as a number
    // from 0 to 254.
    std::vector<uint32_t> B = referencePlasma(246, 0x0000FF), C = referencePlasma(910, 0x0000FF);
    for (int y = 0; y < 256; y += 2)
        for (int x = 0; x < 256; ++x) {
            int t = y * 256 + x;
            // The offsets are rounded to float before the texel position is added, and the
            // expected sample position must round at the same point to match exactly.
            float dx = float(-51.2f * extendedSin(real(B[t]) / 192.0f)), dy = float(51.2f * extendedCos(real(C[t]) / 192.0f));
            int X = truncInt((real(dx) + x) * 65536), Y = truncInt((real(dy) + y) * 65536);
            ASSERT_EQ(at(x, y), sampleBilinear(X, Y, input.data())) << x << "," << y;
        }
}

}  // namespace
