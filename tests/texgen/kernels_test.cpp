// The generators' vector kernels against their plain forms.
#include "texgen/kernels.h"

#include "base/vector_isa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A set of `points` squared distances for coordinates 0..255 on each axis,
// laid out as cellNoise lays them out (padded to a multiple of four).
struct SquaresFixture {
    std::vector<double> x, y;
    EstimateSquares squares;
    SquaresFixture(int32_t padded, std::mt19937& random, const std::vector<double>& edges) : x(256 * padded), y(256 * padded) {
        // the squares of toroidal distances of up to 128 texels on an axis
        std::uniform_real_distribution<double> axis(0.0, 16384.0);
        for (double& v : x) v = axis(random);
        for (double& v : y) v = axis(random);
        // the edge values go to random places of both tables
        std::uniform_int_distribution<size_t> place(0, x.size() - 1);
        for (double edge : edges) {
            x[place(random)] = edge;
            y[place(random)] = edge;
        }
        squares = {padded, x.data(), y.data()};
    }
};

TEST(TexgenKernels, TheGeneratorsUseTheVectorTableOfItsMachine) {
    EXPECT_EQ(&texgenKernels, &vectorTexgenKernels);
    const bool distinct = vectorTexgenKernels.distanceRatioEstimate != plainTexgenKernels.distanceRatioEstimate;
    EXPECT_EQ(distinct, KELVARIN_SSE2 || KELVARIN_NEON_FLOAT) << vectorIsaName;
}

// Random sets of the sizes the script uses and larger, with values that
// test the float rounding (sums half-way between two floats, which round to
// even), denormal and overflowing floats, zero distances (a texel on a point)
// and a set whose points all coincide (nearest = farthest).
TEST(TexgenKernels, DistanceRatioEstimateMatchesThePlainForm) {
    const double halfway = 1.0 + std::ldexp(1.0, -24);
    const std::vector<double> edges = {0.0,       halfway,        std::nextafter(halfway, 2.0),
                                       std::nextafter(halfway, 0.0), 1e-42, 1e-310,
                                       4e38,      16384.0,        0.5 * std::ldexp(1.0, -126)};
    std::mt19937 random(12345);
    for (int32_t padded : {4, 8, 12, 36, 64}) {
        SquaresFixture f(padded, random, edges);
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 256; x += 3) {
                double plain = plainTexgenKernels.distanceRatioEstimate(f.squares, x, y);
                double vector = vectorTexgenKernels.distanceRatioEstimate(f.squares, x, y);
                ASSERT_EQ(bitsOf(plain), bitsOf(vector)) << padded << " points at " << x << "," << y;
            }
    }
    // every point in one place: the ratio is 1, or 0 / 0 on the point itself
    for (double value : {0.0, 1e-42, 2500.0}) {
        std::vector<double> same(256 * 4, value), zero(256 * 4, 0.0);
        EstimateSquares s = {4, same.data(), zero.data()};
        double plain = plainTexgenKernels.distanceRatioEstimate(s, 7, 9);
        EXPECT_EQ(bitsOf(plain), bitsOf(vectorTexgenKernels.distanceRatioEstimate(s, 7, 9))) << value;
        if (value > 0.0) EXPECT_EQ(plain, 1.0) << value;
        else EXPECT_TRUE(std::isnan(plain));
    }
}

}  // namespace
