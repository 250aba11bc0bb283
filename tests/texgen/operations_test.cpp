// The texture operations: generators, filters, warps and the compositor.
#include "texgen_fixture.h"
#include "texgen/texmath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs the texture operations on the layers of a test working set and compares the resulting
// texels with hand-worked values, with formulas written out in place, or with properties such as
// repetition and wrap-around. The fixture binds the working set before each test; target() gives
// the layer an operation writes and at() reads a texel back as row * 256 + column. Filters and
// warps overwrite their own input, so those tests fill a layer, copy it to a vector, run the
// operation and compare against the copy. Layers are shared state, so a second run in the same
// test refills them first wherever it needs the original image.
class Operations : public ::testing::Test {
protected:
    void SetUp() override { bindTestWorkingSet(); }
    TextureLayer* target(int i = 0) { return &textureLayers[i]; }
    // Masking with 255 wraps both coordinates, negative ones included: x = -1 reads column 255 and
    // x = 256 reads column 0. Tests can therefore step past an edge without special cases.
    uint32_t at(int x, int y, int i = 0) { return layer(i)[(y & 255) * 256 + (x & 255)]; }
};

// ---- generators ---------------------------------------------------------

TEST_F(Operations, CheckerboardSquaresAndColours) {
    // A cell of 64 has two halves of 32. The colour depends on whether x and y fall in the same
    // half: (32, 32) has both in the upper half and gets the second colour, just like (0, 0).
    checkerboard(target(), 0x112233, 0x445566, 64);
    EXPECT_EQ(at(0, 0), 0x445566u);   // both halves "low": c1
    EXPECT_EQ(at(31, 0), 0x445566u);
    EXPECT_EQ(at(32, 0), 0x112233u);  // one coordinate in the upper half: c0
    EXPECT_EQ(at(0, 32), 0x112233u);
    EXPECT_EQ(at(32, 32), 0x445566u);
    EXPECT_EQ(at(64, 64), 0x445566u);
    // With both colours equal the pattern vanishes, so any texel that was skipped or miscomputed
    // stands out.
    checkerboard(target(), 0x808080, 0x808080, 64);
    for (int t = 0; t < layerTexels; ++t) ASSERT_EQ(layer(0)[t], 0x808080u);
}

TEST_F(Operations, CloudNoiseFollowsValueNoise) {
    const uint32_t colours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    const int32_t cells[4] = {64, 32, 16, 8};
    const float zeros[4] = {0, 0, 0, 0};
    // A non-zero fill makes the check for 0 meaningful: with all amplitudes zero the operation
    // must still write every texel, not leave the layer alone.
    fillLayer(0, 0x123456);
    cloudNoise(target(), colours, cells, zeros, 0, 0, zeros);
    for (int t = 0; t < layerTexels; ++t) ASSERT_EQ(layer(0)[t], 0u);

    // Octave 0 alone in blue: blue = trunc(255 * noise), red and green 0.
    const float amps[4] = {1, 0, 0, 0};
    // Octave 0 has colour 0x0000FF, so the whole-word comparison below also requires red, green
    // and the top byte to be zero.
    cloudNoise(target(), colours, cells, amps, 0, 0, zeros);
    for (int y = 0; y < 256; y += 3)
        for (int x = 0; x < 256; x += 5)
            ASSERT_EQ(at(x, y), uint32_t(truncInt(255 * valueNoise(x, y, 256, 64, 200, 1000)))) << x << "," << y;

    // All four octaves, with the wave flag and with both flags, against the
    // formula.
    const float amps4[4] = {0.8f, 0.5f, 0.3f, 0.2f}, freqs[4] = {1.22f, 3.59f, 4.59f, 0.5f};
    // One pair of noise offsets for each octave; the first pair, 200 and 1000, is the one used for
    // octave 0 alone above.
    const int32_t offsets[4][2] = {{200, 1000}, {1100, 700}, {500, 1500}, {2000, 5000}};
    for (bool shape : {false, true}) {
        cloudNoise(target(), colours, cells, amps4, shape ? 0x101 : 0x100, 1, freqs);
        for (int y = 0; y < 256; y += 3)
            for (int x = 0; x < 256; ++x) {
                real n[4];
                for (int k = 0; k < 4; ++k) {
                    // The amplitude enters twice: here it scales the noise inside the cosine, and
                    // on the next line it scales the result.
                    n[k] = valueNoise(x, y, 256, cells[k], offsets[k][0], offsets[k][1]) * amps4[k];
                    // The cosine plus 1 lies in 0..2, so after the factor 0.5 the octave lies
                    // between 0 and its amplitude.
                    n[k] = (extendedCos(real(2.0) * freqs[k] * n[k] * real(3.141592654)) + real(1.0)) * amps4[k] * real(0.5);
                    // The curve crosses zero at n = 0.36 and the max cuts off what lies below.
                    // Octaves 2 and 3, with amplitudes 0.3 and 0.2, never reach 0.36 and so add
                    // nothing when this flag is on.
                    if (shape) n[k] = std::max(real(0.0), (real(1.0) - extendedPow(real(0.5), n[k] - real(0.36))) * real(5.0));
                }
                int32_t c[3];
                for (int ch = 0; ch < 3; ++ch) {
                    real sum = 0;
                    // The shift binds tighter than the mask, so this takes one byte: ch 0 is red
                    // (shift 16), 1 green (shift 8), 2 blue (shift 0).
                    for (int k = 0; k < 4; ++k) sum = sum + real(colours[k] >> (16 - 8 * ch) & 255) * n[k];
                    c[ch] = truncClamp(sum);
                }
                ASSERT_EQ(at(x, y), packRgb(c[0], c[1], c[2])) << x << "," << y << " shape " << shape;
            }
    }
    cloudNoise(target(), colours, cells, amps4, 0x101, 1, freqs);
    // A flag is read from its low byte only: 0x100 is off.
    uint32_t withFlag = at(17, 90);
    cloudNoise(target(), colours, cells, amps4, 0x100, 1, freqs);
    EXPECT_NE(at(17, 90), withFlag);
}

// Nearest over farthest toroidal distance, written out.
real referenceRatio(const std::vector<std::pair<float, float>>& points, int x, int y) {
    float smallest = 1e8f, largest = 0;
    for (auto [px, py] : points) {
        real dx = std::min({extendedAbs(real(px) - x), extendedAbs(real(px) - 256 - x), extendedAbs(real(px) + 256 - x)});
        real dy = std::min({extendedAbs(real(py) - y), extendedAbs(real(py) - 256 - y), extendedAbs(real(py) + 256 - y)});
        // Squared distances are narrowed to float before they are compared, while the roots and
        // the quotient are taken in extended precision. The exact comparison in the test depends
        // on this order.
        float d2 = float(dx * dx + dy * dy);
        smallest = std::min(smallest, d2);
        largest = std::max(largest, d2);
    }
    return extendedSqrt(smallest) / extendedSqrt(largest);
}

TEST_F(Operations, CellNoiseIsNearOverFarTimesTint) {
    // 26 + 10 points use the axis tables; 50 + 30 are measured in place.
    const int counts[][2] = {{26, 10}, {50, 30}};
    for (const auto& count : counts) {
        int nA = count[0], nB = count[1];
        cellNoise(target(), 0xFF8040, 0x2040FF, nA, nB, 3.24f, 1.12f);
        const double unit = 1.192092896062924e-07;
        std::vector<std::pair<float, float>> a, b;
        // The y hash index starts at the point count, so changing nA moves the points vertically
        // and doesn't merely add some. The second set depends on nB in the same way.
        for (int i = 0; i < nA; ++i) a.push_back({float(real(hashInt(i)) * unit), float(real(hashInt(nA + 3 * i)) * unit)});
        for (int j = 0; j < nB; ++j)
            b.push_back({float(real(hashInt(301 + 3 * j)) * unit), float(real(hashInt(3 * nB + 1431 + 7 * j)) * unit)});
        // Tint times strength is truncated to an integer before it meets the distance ratio: 255 *
        // 3.24 = 826.2 becomes 826, 128 * 3.24 = 414.72 becomes 414. Multiplying in floating point
        // throughout could shift results by a unit.
        const int kA[3] = {truncInt(255 * real(3.24f)), truncInt(128 * real(3.24f)), truncInt(64 * real(3.24f))};
        const int kB[3] = {truncInt(32 * real(1.12f)), truncInt(64 * real(1.12f)), truncInt(255 * real(1.12f))};
        for (int y = 0; y < 256; y += 13)
            for (int x = 0; x < 256; x += 11) {
                real tA = referenceRatio(a, x, y), tB = referenceRatio(b, x, y);
                int c[3];
                // Both point sets are added first and clamped once; the factors go up to 826, so
                // the sum can pass 255.
                for (int ch = 0; ch < 3; ++ch) c[ch] = truncClamp(kA[ch] * tA + kB[ch] * tB);
                ASSERT_EQ(at(x, y), packRgb(c[0], c[1], c[2])) << nA << " points at " << x << "," << y;
            }
    }
}

TEST_F(Operations, PlasmaTintIsOneUnitLowOnMultiplesOf255) {
    // Three tints with one seed share the same underlying field, so the layers can be compared
    // texel by texel.
    plasma(target(0), 123, 0xFFFFFF);
    plasma(target(1), 123, 0x0000FF);
    plasma(target(2), 123, 0x000001);
    for (int t = 0; t < layerTexels; ++t) {
        uint32_t c = layer(0)[t];
        ASSERT_EQ(c, layer(1)[t] * 0x010101u);  // the channels agree
        // The field is scaled by a number just under 1/255, so full tint on a field value of 255
        // truncates to 254.
        ASSERT_LE(blueOf(c), 254);
        ASSERT_EQ(layer(2)[t], 0u);  // tint 1: P / 255 < 1
    }
    // The multipliers depend on the seed.
    plasma(target(3), 124, 0xFFFFFF);
    EXPECT_NE(memcmp(layer(0), layer(3), layerBytes), 0);
}

TEST_F(Operations, FlareGlowOnly) {
    // Every gain after the glow's is zero, which leaves one term to check: falloff 0.00175, gain
    // 1, white, centred on (128, 128).
    FlareParams f = {256, 128, 128, 0.00175f, 1, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    flare(target(), f);
    EXPECT_EQ(at(128, 128), 0xFFFFFFu);  // 1.35 * 255 clamped
    // Starts above any channel value so that the first comparison passes; after that, brightness
    // may not rise on the way out from the centre.
    int previous = 256;
    for (int x = 128; x < 256; x += 8) {
        int v = blueOf(at(x, 128));
        // The radius is half the pixel distance plus a tiny offset, stored as float. At x = 168 it
        // is about 20, giving 1.35 * exp(-0.7) = 0.670 and a channel of 170.
        float r = float(real(0.5) * (x - 128) + real(0.00001));
        EXPECT_EQ(v, std::min(255, truncInt(255 * (real(1.35) * extendedExp(-0.00175f * (real(r) * r))))));
        EXPECT_LE(v, previous);
        previous = v;
    }
    // Only the first `rows` rows are computed.
    fillLayer(1, 0x123456);
    // Rows 0 to 9 are computed, so row 9 must lose the fill colour and row 10 must keep it.
    f.rows = 10;
    flare(target(1), f);
    EXPECT_EQ(at(0, 10, 1), 0x123456u);
    EXPECT_NE(at(0, 9, 1), 0x123456u);
}

TEST_F(Operations, IsoCubesRepeat) {
    isoCubes(target(), 0x592642, 0xC0C0C0, 0x999999, 2, 2);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // With both steps at 2 the pattern advances 2 per column and 4 per row, and so repeats
            // after 128 columns and 64 rows. As at() wraps, this also checks that it joins up
            // across the layer's edges.
            ASSERT_EQ(at(x, y), at(x + 128, y));
            ASSERT_EQ(at(x, y), at(x, y + 64));
        }
    // All three faces appear.
    EXPECT_NE(at(0, 0), at(10, 10));
}

TEST_F(Operations, DrawTextColonAndBlanks) {
    // Block 2 has text on its third line only: everything else stays.
    fillLayer(0, 0x00000001);
    drawText(target(), 2);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (y < 8 + 64 || y >= 8 + 96) {
                ASSERT_EQ(at(x, y), 1u) << x << "," << y;
            }
    int lit = 0;
    for (int t = 0; t < layerTexels; ++t) lit += layer(0)[t] == 0x00FFFFFF;
    EXPECT_GT(lit, 500);

    // Block 0's second line ends with 'q', a colon: after "fensor" the pen
    // is at 14 + 18 + 19 + 17 + 21 + 10 = 99; the bars are 3 pixels wide at
    // glyph column 4, rows 9-12 and 19-22 of the line (top row 40).
    fillLayer(0, 0);
    drawText(target(), 0);
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 8; ++g) {
            // In layer coordinates the bars cover columns 103 to 105, rows 49 to 52 and 59 to 62.
            // The comparison works both ways: bar texels must be white and the rest of the 8 by 32
            // box must not be.
            bool bar = g >= 4 && g <= 6 && ((r >= 9 && r <= 12) || (r >= 19 && r <= 22));
            ASSERT_EQ(at(99 + g, 40 + r) == 0x00FFFFFF, bar) << g << "," << r;
        }
}

// ---- filters ------------------------------------------------------------

TEST_F(Operations, BoxBlurRadii) {
    fillPattern(0);
    // The blur writes over its input, so the expected sums have to come from a copy.
    std::vector<uint32_t> input(layer(0), layer(0) + layerTexels);
    auto in = [&](int x, int y) { return input[(y & 255) * 256 + (x & 255)]; };
    boxBlur(target(), 1.5f);  // n = 1: the 2x2 block whose lower right is (x, y)
    for (int y = 0; y < 256; y += 5)
        for (int x = 0; x < 256; x += 3) {
            int32_t s[3] = {};
            // The window runs from -n to n - 1, an even 2n texels across, so it reaches one texel
            // further up and left than down and right.
            for (int j = -1; j < 1; ++j)
                for (int i = -1; i < 1; ++i)
                    s[0] += redOf(in(x + i, y + j)), s[1] += greenOf(in(x + i, y + j)), s[2] += blueOf(in(x + i, y + j));
            ASSERT_EQ(at(x, y), packRgb(s[0] / 4, s[1] / 4, s[2] / 4)) << x << "," << y;
        }
    // radius 3.9: n = 3, a 6x6 window.
    std::copy(input.begin(), input.end(), layer(0));
    // 3.9 - 0.5 rounds down to 3, and the window for (100, 7) covers columns 97 to 102 and rows 4
    // to 9, 36 texels.
    boxBlur(target(), 3.9f);
    int32_t s = 0;
    for (int j = -3; j < 3; ++j)
        for (int i = -3; i < 3; ++i) s += blueOf(in(100 + i, 7 + j));
    EXPECT_EQ(blueOf(at(100, 7)), s / 36);
    // 1.49 - 0.5 rounds down to 0: the window is empty and the layer turns black instead of
    // staying as it was.
    boxBlur(target(), 1.49f);
    for (int t = 0; t < layerTexels; ++t) ASSERT_EQ(layer(0)[t], 0u);
    // Windows wider than the layer wrap around it more than once: n = 200
    // counts 400 columns, so some columns twice.
    for (float radius : {5.5f, 128.5f, 130.7f, 200.5f}) {
        std::copy(input.begin(), input.end(), layer(0));
        boxBlur(target(), radius);
        int n = truncInt(extendedFloor(real(radius) - real(0.5)));
        // Each expected texel costs 4 * n * n reads, 160,000 at n = 200, so only three are probed:
        // a corner, an inner texel and one on the right edge.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{77, 201}, std::pair{255, 3}}) {
            int64_t sum[3] = {};
            for (int j = -n; j < n; ++j)
                for (int i = -n; i < n; ++i) {
                    uint32_t c = in(x + i, y + j);
                    sum[0] += redOf(c), sum[1] += greenOf(c), sum[2] += blueOf(c);
                }
            int64_t area = 4 * int64_t(n) * n;
            EXPECT_EQ(at(x, y), packRgb(int(sum[0] / area), int(sum[1] / area), int(sum[2] / area))) << radius;
        }
    }
}

TEST_F(Operations, GaussianBlurOfUniformLayer) {
    // The top byte is set so that the test can see the blur clear it.
    fillLayer(0, 0xFF40A0C8);
    gaussianBlur(target(), 6.7f);
    for (int t = 0; t < layerTexels; ++t) {
        uint32_t c = layer(0)[t];
        ASSERT_EQ(c >> 24, 0u);
        // Blurring a flat colour should return it; truncation may cost one unit, but a channel may
        // never come out brighter.
        ASSERT_GE(redOf(c), 0x40 - 1);
        ASSERT_LE(redOf(c), 0x40);
        ASSERT_GE(greenOf(c), 0xA0 - 1);
        ASSERT_LE(greenOf(c), 0xA0);
        ASSERT_GE(blueOf(c), 0xC8 - 1);
        ASSERT_LE(blueOf(c), 0xC8);
    }
}

TEST_F(Operations, EmbossTruncatesAfterEveryTap) {
    // 100: -200, -300, -400, -310, -210, -110, 90. 255 ends at 230, where
    // the exact weighted sum 229.49... truncated once would give 229.
    const struct {
        uint32_t in, out;
    } cases[] = {{0x646464, 0x5A5A5A}, {0xFFFFFF, 0xE6E6E6}, {0x000000, 0x000000}, {0x0A0A0A, 0x090909}};
    // The running value must stay signed and unclamped until the last tap. For 100 it dips to
    // -400; clamping that to 0 after the third tap would end at 490, which is white, instead of
    // 90.
    for (const auto& c : cases) {
        fillLayer(0, c.in | 0xFF000000);
        emboss(target());
        for (int t = 0; t < layerTexels; ++t) ASSERT_EQ(layer(0)[t], c.out) << std::hex << c.in;
    }
    // An edge: bright to the lower right is lit, to the upper left dark.
    fillLayer(0, 0);
    for (int y = 128; y < 256; ++y)
        for (int x = 0; x < 256; ++x) layer(0)[y * 256 + x] = 0x808080;
    emboss(target());
    EXPECT_EQ(at(50, 127), 0xFFFFFFu);  // 1 * 128 + 2 * 128 from below
    EXPECT_EQ(at(50, 128), 0xFFFFFFu);  // -128, -12 (0.9 * 128 truncated), 116, 244, 500
    EXPECT_EQ(at(50, 0), 0u);           // row 255 above: -2 * 128 - 128
}

TEST_F(Operations, Tile2x2TwiceTakesEveryFourthTexel) {
    fillPattern(0);
    std::vector<uint32_t> input(layer(0), layer(0) + layerTexels);
    tile2x2(target());
    tile2x2(target());
    // Each pass halves the image and repeats it, so two passes step by 4 and wrap: column 70 comes
    // from 280 & 255 = 24. The full word is compared, so texels are picked, not averaged, and the
    // top byte survives.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) ASSERT_EQ(at(x, y), input[((4 * y) & 255) * 256 + ((4 * x) & 255)]);
}

TEST_F(Operations, InvertGreyscaleContrast) {
    fillPattern(0);
    std::vector<uint32_t> input(layer(0), layer(0) + layerTexels);
    invert(target());
    // All 32 bits flip, the top byte included, which is why a second inversion restores the layer
    // exactly.
    EXPECT_EQ(at(3, 4), ~input[4 * 256 + 3]);
    invert(target());
    EXPECT_EQ(memcmp(layer(0), input.data(), layerBytes), 0);

    // Results are truncated and the weights fall slightly short of 1, so white becomes 254 and 100
    // becomes 99. Pure green giving 150 puts its weight near 0.59.
    const struct {
        uint32_t in, out;
    } grey[] = {{0xFFFFFFFF, 0xFEFEFE}, {0x646464, 0x636363}, {0x000000, 0}, {0x00FF00, 0x969696}};
    for (const auto& c : grey) {
        fillLayer(0, c.in);
        greyscale(target());
        EXPECT_EQ(at(0, 0), c.out) << std::hex << c.in;
    }

    // These cases fit ((c - 127) * contrast >> 8) + 127 + brightness, clamped, with 256 as
    // contrast 1. The shift rounds down for negatives: contrast 49 on 0 gives -6223 >> 8 = -25,
    // hence 102 (0x66), where truncation would give 103.
    const struct {
        int32_t contrast, brightness;
        uint32_t in, out;
    } cb[] = {
        {256, 0, 0xFF123456, 0x123456}, {512, 0, 0x007FC8, 0x007FFF}, {256, 15, 0x00F5FA, 0x0FFFFF},
        {1024, 256, 0x000002, 0x000000}, {49, 0, 0xFF0080, 0x97667F},  {256, -300, 0xFFFFFF, 0x000000},
    };
    for (const auto& c : cb) {
        fillLayer(0, c.in);
        contrastBrightness(target(), c.contrast, c.brightness);
        EXPECT_EQ(at(9, 9), c.out) << c.contrast << " " << c.brightness << " " << std::hex << c.in;
    }
}

TEST_F(Operations, HsvAdjust) {
    fillPattern(0);
    for (int t = 0; t < layerTexels; ++t) layer(1)[t] = layer(0)[t] & 0xFFFFFF;
    hsvAdjust(target(), 0, 1, 1);
    for (int t = 0; t < layerTexels; ++t) {
        uint32_t a = layer(1)[t], b = layer(0)[t];
        ASSERT_EQ(b >> 24, 0u);
        for (int ch = 0; ch < 3; ++ch) {
            // Neutral settings may lose one unit per channel in the round trip through the
            // conversion, but may not gain one.
            int d = int(a >> (8 * ch) & 255) - int(b >> (8 * ch) & 255);
            ASSERT_TRUE(d == 0 || d == 1) << t;
        }
    }
    // Grey: scaled when the hue is kept; unscaled when it is turned (the
    // outputs of the conversion stay unwritten).
    float grey = float(100 * real(byteToUnit));
    uint32_t scaled = uint32_t(truncInt(real(float(real(grey) * 0.5f)) * 255)) * 0x010101u;
    uint32_t kept = uint32_t(truncInt(real(grey) * 255)) * 0x010101u;
    // Guards the two checks below: if both values were equal, they could not tell a scaled grey
    // from an unscaled one.
    ASSERT_NE(scaled, kept);
    fillLayer(0, 0x646464);
    hsvAdjust(target(), 0, 1, 0.5f);
    EXPECT_EQ(at(0, 0), scaled);
    fillLayer(0, 0x646464);
    hsvAdjust(target(), 10, 1, 0.5f);
    EXPECT_EQ(at(0, 0), kept);
    // A turn of 120 degrees takes red to green.
    fillLayer(0, 0xFF0000);
    hsvAdjust(target(), 120, 1, 1);
    EXPECT_EQ(at(0, 0), 0x00FF00u);
    // A texel whose red lands just below a step: extended-precision
    // conversion gives 0, where single-precision arithmetic would give 1.
    fillLayer(0, 0x01112A);
    hsvAdjust(target(), 0, 1.4f, 1);
    EXPECT_EQ(at(0, 0), 0x00062Au);
}

// ---- warps --------------------------------------------------------------

TEST_F(Operations, SwirlWithoutTwistFlipsVertically) {
    fillPattern(0);
    std::vector<uint32_t> input(layer(0), layer(0) + layerTexels);
    swirl(target(), 0);
    // With no twist the mapping still mirrors rows, y to 255 - y; the mask reflects that the
    // output's top byte is cleared.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) ASSERT_EQ(at(x, y), input[(255 - y) * 256 + x] & 0xFFFFFF) << x << "," << y;
    // With a twist the corners outside the circle are still mirrored.
    std::copy(input.begin(), input.end(), layer(0));
    swirl(target(), 3.3f);
    // (2, 3) is about 177 texels from the centre, beyond the circle of radius 128, so it only
    // moves to row 252. (128, 100) is 28 away and must be twisted.
    EXPECT_EQ(at(2, 3), input[252 * 256 + 2] & 0xFFFFFF);
    EXPECT_NE(at(128, 100), input[155 * 256 + 128] & 0xFFFFFF);
}

TEST_F(Operations, SineWarpWithoutAmountKeepsTheImage) {
    fillPattern(0);
    std::vector<uint32_t> input(layer(0), layer(0) + layerTexels);
    const float p[6] = {128, 128, 32, 64, 64, 128};
    sineWarp(target(), p, 0);
    // With no amount, every texel samples its own position, so only the top byte may change.
    for (int t = 0; t < layerTexels; ++t) ASSERT_EQ(layer(0)[t], input[t] & 0xFFFFFF);
    sineWarp(target(), p, 8.81f);
    EXPECT_NE(memcmp(layer(0), input.data(), layerBytes), 0);
}

TEST_F(Operations, PlasmaWarpWithoutAmountKeepsTheImage) {
    fillPattern(0);
    std::vector<uint32_t> input(layer(0), layer(0) + layerTexels);
    plasmaWarp(target(), 256, 0);
    for (int t = 0; t < layerTexels; ++t) ASSERT_EQ(layer(0)[t], input[t] & 0xFFFFFF);
}

// ---- compose ------------------------------------------------------------

struct ComposeCase {
    const char* name;
    // The braces read enables, modes, weights per layer, then red, green and blue gains and
    // contrast. Weights, gains and contrast use 256 as 1: weight 128 and gains 256, 128, 512 turn
    // 0x80 into 0x40, 0x20 and 0x80.
    ComposeParams params;
    uint32_t layers[4];
    uint32_t expected;
};

TEST_F(Operations, ComposeModesAndEnables) {
    // Mode 0 adds, and mode 1 multiplies and shifts right by 8, so 0x40 times 0xFF gives 0x3F.
    // Mode 2 uses its layer as a mask between the result so far and the next layer, which is not
    // added again: red is 0x40 * 0x80 >> 8 = 0x20. An unknown mode leaves the result as it was.
    const ComposeCase cases[] = {
        {"nothing enabled", {{0, 0, 0, 0}, {0, 0, 0, 0}, {256, 256, 256, 256}, 256, 256, 256, 256},
         {0x808080, 0x808080, 0, 0}, 0},
        {"one layer unchanged", {{1, 0, 0, 0}, {0, 0, 0, 0}, {256, 0, 0, 0}, 256, 256, 256, 256},
         {0xFF123456, 0, 0, 0}, 0x123456},
        {"enable 2 is off", {{2, 1, 0, 0}, {0, 0, 0, 0}, {256, 256, 0, 0}, 256, 256, 256, 256},
         {0x111111, 0x020304, 0, 0}, 0x020304},
        {"enable low byte", {{0x101, 0, 0, 0}, {0, 0, 0, 0}, {256, 0, 0, 0}, 256, 256, 256, 256},
         {0x010203, 0, 0, 0}, 0x010203},
        {"gain 1024 clamps", {{1, 0, 0, 0}, {0, 0, 0, 0}, {256, 0, 0, 0}, 1024, 1024, 1024, 256},
         {0x404020, 0, 0, 0}, 0xFFFF80},
        {"contrast 1024", {{1, 0, 0, 0}, {0, 0, 0, 0}, {256, 0, 0, 0}, 256, 256, 256, 1024},
         {0x8C8C8C, 0, 0, 0}, 0xB3B3B3},
        {"weights and gains", {{1, 0, 0, 0}, {0, 0, 0, 0}, {128, 0, 0, 0}, 256, 128, 512, 256},
         {0x808080, 0, 0, 0}, 0x402080},
        {"multiply first is zero", {{1, 1, 0, 0}, {1, 0, 0, 0}, {256, 256, 0, 0}, 256, 256, 256, 256},
         {0xFFFFFF, 0x102030, 0, 0}, 0x102030},
        {"add then multiply", {{1, 1, 0, 0}, {0, 1, 0, 0}, {256, 256, 0, 0}, 256, 256, 256, 256},
         {0x804020, 0x80FF40, 0, 0}, 0x403F08},
        {"mask blends neighbours", {{1, 1, 1, 0}, {0, 2, 0, 0}, {256, 256, 256, 0}, 256, 256, 256, 256},
         {0x00FF80, 0x80FF00, 0x4080FF, 0}, 0x207F7F},
        {"mode 3 over a flat layer", {{1, 1, 0, 0}, {0, 3, 0, 0}, {256, 256, 0, 0}, 256, 256, 256, 256},
         {0x101010, 0x204060, 0, 0}, 0x204060},
        {"unknown mode", {{1, 1, 0, 0}, {0, 7, 0, 0}, {256, 256, 0, 0}, 256, 256, 256, 256},
         {0x101010, 0x204060, 0, 0}, 0x101010},
        {"contrast pulls below 0", {{1, 0, 0, 0}, {0, 0, 0, 0}, {256, 0, 0, 0}, 256, 256, 256, 512},
         {0x10F080, 0, 0, 0}, 0x00FF81},
    };
    for (const ComposeCase& c : cases) {
        for (int i = 0; i < 4; ++i) fillLayer(i, c.layers[i]);
        // Stale content in the output layer would show up here, notably in the case with nothing
        // enabled, which must write 0.
        fillLayer(4, 0xDEADBEEF);
        const uint32_t* const sources[4] = {layer(0), layer(1), layer(2), layer(3)};
        compose(target(4), c.params, sources);
        EXPECT_EQ(at(77, 33, 4), c.expected) << c.name;
        // A corner texel as well, since neighbour lookups wrap there.
        EXPECT_EQ(at(0, 255, 4), c.expected) << c.name;
    }
}

TEST_F(Operations, ComposeDisplacementFollowsTheGradient) {
    // Previous layer: a ramp in x (grey x), so right - cur = 3 per texel
    // (sum over three channels) and the vertical gradient is 0:
    // nx = ((cur - right) / 3 + x) = x - 1, ny = y. Layer 1 is seen one
    // texel to the left.
    for (int t = 0; t < layerTexels; ++t) layer(0)[t] = (t & 255) * 0x010101u;
    fillPattern(1);
    ComposeParams p = {{1, 1, 0, 0}, {0, 3, 0, 0}, {256, 256, 0, 0}, 256, 256, 256, 256};
    const uint32_t* const sources[4] = {layer(0), layer(1), layer(2), layer(3)};
    compose(target(4), p, sources);
    // Column 255 is left out because its right neighbour wraps to grey 0: the difference there is
    // 765 instead of -3, and the displacement is no longer one texel.
    for (int y = 0; y < 256; y += 11)
        for (int x = 1; x < 255; x += 7) ASSERT_EQ(at(x, y, 4), at(x - 1, y, 1) & 0xFFFFFF) << x << "," << y;
}

}  // namespace
