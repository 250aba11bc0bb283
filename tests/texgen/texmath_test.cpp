// The texture math kit: hashes, noise, bilinear fetch, HSV and the FFT blur.
#include "texgen/texmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The hash written out with unsigned 64-bit products reduced modulo 2^32
// (a product's low 32 bits do not depend on the bits above them).
int64_t referenceHash(int64_t value) {
    const uint64_t mask = 0xFFFFFFFFu;
    uint64_t n = uint64_t(value) & mask;
    n ^= (n << 13) & mask;
    uint64_t inner = ((n * n & mask) * 15731 + 789221) & mask;
    return int64_t(((n * inner & mask) + 1376312589) & mask & 0x7FFFFFFF);
}

TEST(Hash, KnownValuesAndWrapAround) {
    EXPECT_EQ(hashInt(0), 1376312589);
    EXPECT_EQ(hashReal(0, 0), real(1.0) - real(1376312589.0) / real(1073741824.0));
    EXPECT_NEAR(double(hashReal(0, 0)), -0.28179, 1e-5);
    const int32_t values[] = {1, -1, 7, 57, 1000, 123456789, INT32_MAX, INT32_MIN};
    for (int32_t a : values) {
        EXPECT_EQ(hashInt(a), referenceHash(58 * int64_t(a))) << a;
        for (int32_t b : values) {
            real h = hashReal(a, b);
            EXPECT_EQ(h, real(1.0) - real(referenceHash(int64_t(a) + 57 * int64_t(b))) / real(1073741824.0)) << a << "," << b;
            EXPECT_GT(h, -real(1.0));
            EXPECT_LE(h, real(1.0));
        }
    }
}

TEST(Truncation, TowardZeroWithoutX87Conversions) {
    // Values within 2^-22 below an integer round up to it as doubles.
    const real justBelow3 = real(3.0) - real(0x1p-40), justAboveMinus3 = -real(3.0) + real(0x1p-40);
    const struct {
        real v;
        int32_t trunc, clamped;
    } cases[] = {
        {0, 0, 0},           {real(0.999999), 0, 0},      {justBelow3, 2, 2},          {3, 3, 3},
        {real(2.5), 2, 2},        {-real(0.5), 0, 0},          {justAboveMinus3, -2, 0},    {-3, -3, 0},
        {real(254.9999999999), 254, 254}, {255, 255, 255}, {real(1e12), INT32_MAX, 255},  {-real(1e12), INT32_MIN, 0},
        {real(2147483646.75), 2147483646, 255}, {-real(2147483647.75), -2147483647, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncInt(c.v), c.trunc) << double(c.v);
        EXPECT_EQ(truncClamp(c.v), c.clamped) << double(c.v);
    }
    EXPECT_EQ(truncInt(NAN), 0);
    EXPECT_EQ(truncClamp(NAN), 0);
}

TEST(ValueNoise, LatticePointsAndTiling) {
    const int32_t p = 200, q = 1000;
    for (int32_t cell : {8, 32, 64}) {
        // At a lattice point the noise is the lattice value itself.
        for (int32_t x = 0; x < 256; x += cell)
            EXPECT_EQ(valueNoise(x, 2 * cell, 256, cell, p, q), real(valueNoiseLattice(x, 2 * cell, p, q)));
        // The last column interpolates toward column 0: the noise tiles.
        float v0 = valueNoiseLattice(256 - cell, 0, p, q), v1 = valueNoiseLattice(0, 0, p, q);
        float t = float(real(cell - 1) / cell);
        real expected = cosineLerp(float(cosineLerp(v0, v1, t)), float(cosineLerp(valueNoiseLattice(256 - cell, cell, p, q),
                                                                                   valueNoiseLattice(0, cell, p, q), t)),
                                   0.0f);
        EXPECT_EQ(valueNoise(255, 0, 256, cell, p, q), expected);
    }
}

TEST(ValueNoise, CosineLerpUsesTheShortPi) {
    // f = (1 - cos(t * 3.1415927)) * 0.5 with the double constant.
    real f = (real(1.0) - extendedCos(real(0.25) * real(3.1415927))) * real(0.5);
    EXPECT_EQ(cosineLerp(0, 1, real(0.25)), 0 * (1 - f) + f);
    EXPECT_EQ(cosineLerp(2, 2, 0), real(2.0));
}

TEST(AngularNoise, InterpolatesHashesOfNeighbouringIntegers) {
    EXPECT_EQ(angularNoise(real(3.0)), real(float(hashReal(0, 3))));
    real t = -real(2.75);  // floor is -3
    EXPECT_EQ(angularNoise(t), cosineLerp(float(hashReal(0, -3)), float(hashReal(0, -2)), real(0.25)));
}

// Two texels side by side (and their copies below), every other texel 0.
struct BilinearCase {
    uint32_t left, right;
    int32_t x, y;  // 16.16
    uint32_t expected;
};

TEST(SampleBilinear, RoundingQuirksAndWrap) {
    const BilinearCase cases[] = {
        {0xFF102030, 0, 10 << 16, 0, 0x00102030},               // whole coordinates: the texel, alpha cleared
        {0x000000, 0x000001, (10 << 16) + 0x8000, 0, 0x000000},  // blue 0|1 half: to even 0
        {0x000001, 0x000002, (10 << 16) + 0x8000, 0, 0x000002},  // blue 1|2 half: to even 2
        {0x000003, 0x000004, (10 << 16) + 0x8000, 0, 0x000004},  // blue 3|4 half: to 4
        {0x010100, 0x020200, (10 << 16) + 0x8000, 0, 0x010100},  // red and green halves truncate
        {0x000000, 0x000010, (10 << 16) + 0x4000, 0, 0x000004},  // a quarter
        {0x000000, 0x0000FF, (10 << 16) + 0x0FFF, 0, 0x000000},  // below 1/16: weight 0
    };
    std::vector<uint32_t> image(65536);
    for (const BilinearCase& c : cases) {
        std::fill(image.begin(), image.end(), 0);
        image[10] = image[256 + 10] = c.left;
        image[11] = image[256 + 11] = c.right;
        EXPECT_EQ(sampleBilinear(c.x, c.y, image.data()), c.expected) << std::hex << c.left << " " << c.right;
    }
    std::fill(image.begin(), image.end(), 0);
    image[255] = 0x00ABCDEF;
    EXPECT_EQ(sampleBilinear(-65536, 0, image.data()), 0x00ABCDEFu);        // column -1 is column 255
    EXPECT_EQ(sampleBilinear(255 << 16, 256 << 16, image.data()), 0x00ABCDEFu);  // row 256 is row 0
}

TEST(Hsv, BlackGreyAndRoundTrips) {
    float h = 1, s = 1, v = 1;
    rgbToHsv(0, 0, 0, &h, &s, &v);
    EXPECT_EQ(h, undefinedHue);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(v, 0.0f);
    float r = 9, g = 9, b = 9;
    hsvToRgb(h, s, v, &r, &g, &b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 0.0f);

    // A hue whole turns away converts as its remainder, however far; past
    // 2^66, where subtracting 360 no longer moves it, the remainder still
    // ends the wrap (2^80 = 256 modulo 360).
    const struct {
        real hue, remainder;
    } turns[] = {{760, 40}, {real(360.0) * real(0x1p40) + 40, 40}, {-real(360.0) * real(0x1p40) + 40, 40}, {real(0x1p80), 256}};
    for (const auto& t : turns) {
        float r0, g0, b0, r1 = 9, g1 = 9, b1 = 9;
        hsvToRgb(t.remainder, 1, 1, &r0, &g0, &b0);
        hsvToRgb(t.hue, 1, 1, &r1, &g1, &b1);
        EXPECT_EQ(r1, r0) << double(t.hue);
        EXPECT_EQ(g1, g0) << double(t.hue);
        EXPECT_EQ(b1, b0) << double(t.hue);
    }

    // Saturation 0 with a defined hue writes nothing.
    r = 0.25f, g = 0.5f, b = 0.75f;
    hsvToRgb(40, 0, real(0.6), &r, &g, &b);
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 0.75f);

    // Primary and mixed colours come back, hue by hue sector.
    const float colours[][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {0.8f, 0.4f, 0.2f}};
    for (const auto& c : colours) {
        rgbToHsv(c[0], c[1], c[2], &h, &s, &v);
        hsvToRgb(h, s, v, &r, &g, &b);
        EXPECT_NEAR(r, c[0], 1e-6);
        EXPECT_NEAR(g, c[1], 1e-6);
        EXPECT_NEAR(b, c[2], 1e-6);
    }
    rgbToHsv(0.5f, 0.5f, 1.0f, &h, &s, &v);
    EXPECT_FLOAT_EQ(h, 240.0f);
    EXPECT_FLOAT_EQ(s, 0.5f);
    // Hues wrap into 0..360 and values above 1 are cut to 1. (120 / 60 is
    // a hair above 2 with the 1/60 constant, so blue is a hair above 0.)
    hsvToRgb(720 + 120, 1, 2, &r, &g, &b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 1.0f);
    EXPECT_NEAR(b, 0.0f, 1e-15);
}

TEST(FftFilterGaussian, ConstantImageAndRoundTrip) {
    std::vector<float> buffer(2 * 65536), column(512);
    for (size_t i = 0; i < buffer.size(); i += 2) buffer[i] = 0.5f, buffer[i + 1] = 0.25f;
    ASSERT_EQ(fftFilterGaussian(buffer.data(), 256, 256, 6.7f, 6.7f, column.data()), 1);
    for (size_t i = 0; i < buffer.size(); i += 2) {
        ASSERT_NEAR(buffer[i], 0.5f, 1e-5);
        ASSERT_NEAR(buffer[i + 1], 0.25f, 1e-5);
    }
    // With a very wide gain every frequency passes: the image comes back.
    std::vector<float> image(2 * 65536);
    for (size_t i = 0; i < image.size(); ++i) image[i] = float((i * 2654435761u) % 1000) / 1000.0f;
    buffer = image;
    ASSERT_EQ(fftFilterGaussian(buffer.data(), 256, 256, 1e6f, 1e6f, column.data()), 1);
    for (size_t i = 0; i < image.size(); ++i) ASSERT_NEAR(buffer[i], image[i], 1e-4) << i;
    // A narrow gain keeps only the mean: a single bright texel spreads out.
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    buffer[0] = 1.0f;
    fftFilterGaussian(buffer.data(), 256, 256, 0.01f, 0.01f, column.data());
    EXPECT_NEAR(buffer[2 * 300], 1.0f / 65536, 1e-7);
}

TEST(FftFilterGaussian, RefusesSizesThatAreNotPowersOfTwo) {
    std::vector<float> buffer(2 * 200 * 256, 0.5f), column(512);
    EXPECT_EQ(fftFilterGaussian(buffer.data(), 200, 256, 6.7f, 6.7f, column.data()), 0);
    for (float v : buffer) ASSERT_EQ(v, 0.5f);
}

TEST(Fft1d, MatchesTheDiscreteTransform) {
    // Forward transform of 8 values against the sum written out.
    float data[16];
    for (int i = 0; i < 8; ++i) data[2 * i] = float(i + 1), data[2 * i + 1] = float(i % 3);
    float input[16];
    std::copy(data, data + 16, input);
    fft1d(data, 8, -1);
    for (int k = 0; k < 8; ++k) {
        double re = 0, im = 0;
        for (int n = 0; n < 8; ++n) {
            double a = -2 * M_PI * k * n / 8;
            re += input[2 * n] * cos(a) - input[2 * n + 1] * sin(a);
            im += input[2 * n] * sin(a) + input[2 * n + 1] * cos(a);
        }
        EXPECT_NEAR(data[2 * k], re, 1e-5) << k;
        EXPECT_NEAR(data[2 * k + 1], im, 1e-5) << k;
    }
}

// The transform with every butterfly in extended precision, as the float
// results are defined; fft1d takes double estimates where they settle the
// float and must give the same bits.
void referenceFft(float* data, int32_t count, int32_t direction) {
    float* d = data - 1;
    int32_t n = count << 1, j = 1;
    for (int32_t i = 1; i < n; i += 2) {
        if (j > i) std::swap(d[j], d[i]), std::swap(d[j + 1], d[i + 1]);
        int32_t m = n >> 1;
        while (m >= 2 && j > m) j -= m, m >>= 1;
        j += m;
    }
    for (int32_t mmax = 2; n > mmax; mmax <<= 1) {
        real theta = real(6.28318530717959) / real(mmax * direction);
        real wtemp = extendedSin(real(0.5) * theta), wpr = -real(2) * wtemp * wtemp, wpi = extendedSin(theta);
        real wr = 1, wi = 0;
        for (int32_t m = 1; m < mmax; m += 2) {
            for (int32_t i = m; i <= n; i += 2 * mmax) {
                int32_t k = i + mmax;
                real tempr = wr * d[k] - wi * d[k + 1], tempi = wr * d[k + 1] + wi * d[k];
                d[k] = float(d[i] - tempr), d[k + 1] = float(d[i + 1] - tempi);
                d[i] = float(d[i] + tempr), d[i + 1] = float(d[i + 1] + tempi);
            }
            wtemp = wr;
            wr = wr * wpr - wi * wpi + wr;
            wi = wi * wpr + wtemp * wpi + wi;
        }
    }
}

TEST(Fft1d, EstimatesGiveTheExtendedBits) {
    std::mt19937 rng(16);
    std::uniform_real_distribution<float> value(-300, 300);
    // Random data, data of equal values (exact cancellations, signed zeros),
    // denormal floats, and sizes with and without the twiddle table.
    for (int32_t trial = 0; trial < 24; ++trial) {
        int32_t count = trial < 20 ? 256 >> (trial % 4) : 512;
        std::vector<float> data(2 * count);
        for (int32_t i = 0; i < 2 * count; ++i) {
            switch (trial % 5) {
                case 0: data[i] = value(rng); break;
                case 1: data[i] = float(int(value(rng)) / 50); break;
                case 2: data[i] = i % 3 ? 0.0f : -0.0f; break;
                case 3: data[i] = value(rng) * 1e-41f; break;
                default: data[i] = i % 7 == 0 ? 1.0f : 0.0f; break;
            }
        }
        std::vector<float> expected = data;
        int32_t direction = trial % 2 ? 1 : -1;
        fft1d(data.data(), count, direction);
        referenceFft(expected.data(), count, direction);
        ASSERT_EQ(memcmp(data.data(), expected.data(), data.size() * 4), 0) << trial;
    }
}

}  // namespace
