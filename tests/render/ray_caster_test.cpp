// The ray-cast plane and tunnel: the worked rays, the waves, the block
// interpolation and the two blend modes.
#include "render_fixture.h"

#include <cmath>

namespace {

using render_test::RendererTest;
using render_test::coordinateTexture;
using render_test::flatTexture;
using render_test::pixelAt;

void lookFrom(float ex, float ey, float ez, float tx, float ty, float tz, float roll = 0) {
    CameraRecord camera = {ex, ey, ez, tx, ty, tz, roll};
    setCamera(&camera);
    updateCamera();
}

double texels(int32_t coordinate) { return coordinate / 65536.0; }

// u = x * 65536 / 10 + 8389888 + 4194304, v likewise + 15728640: 192 and
// 368 texels plus 1280 / 65536 of a texel.
constexpr double uOffset = (8389888.0 + 4194304) / 65536, vOffset = (8389888.0 + 15728640) / 65536;

class SurfaceTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        surfaceWaves = 0;
        surfaceTime = 0.0f;
    }
    void TearDown() override { surfaceWaves = 0; }
};

TEST_F(SurfaceTest, PlaneRayThroughTheScreenCentre) {
    lookFrom(0, 0, -100, 0, 0, 0);
    drawPlaneSurface(coordinateTexture(), 0);
    // grid point (20, 12), screen (160, 96): hits the plane at about (0, -2.5, 0)
    EXPECT_NEAR(texels(rayGridU[12][20]), 0 / 10.0 + uOffset, 1e-3);
    EXPECT_NEAR(texels(rayGridV[12][20]), -2.5 / 10.0 + vOffset, 1e-3);
    EXPECT_EQ(pixelAt(160, 96), 0x01000000u | (111 << 8) | 192);
    EXPECT_EQ(currentTexture, coordinateTexture());

    // waves move both coordinates by h = 100 (w1 + w2 + 2), in 0..400
    surfaceWaves = 1;
    surfaceTime = 0.7f;
    drawPlaneSurface(coordinateTexture(), 0);
    double x = 0, y = -2.5;
    double w1 = std::sin(M_PI * std::sin((x + y) / 2560) + 2 * std::sin(M_PI * x / 2560));
    double w2 = std::sin(M_PI * std::sin(x / 5120 + y / 2560) + 2 * std::sin(M_PI * x / 2560) + 0.7f);
    double h = 100 * (w1 + w2 + 2);
    EXPECT_NEAR(texels(rayGridU[12][20]), (x + h) / 10.0 + uOffset, 1e-3);
    EXPECT_NEAR(texels(rayGridV[12][20]), (y + h) / 10.0 + vOffset, 1e-3);
    advanceSurfaceTime();
    EXPECT_FLOAT_EQ(surfaceTime, 0.7f + 0.06f);
}

TEST_F(SurfaceTest, BlocksInterpolateTheGridInEighths) {
    lookFrom(30, -20, -300, 60, 40, 0, 25);
    drawPlaneSurface(coordinateTexture(), 0);
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 40; ++c) {
            // the corner pixel of each block takes the grid texel exactly
            uint32_t u = (uint32_t(rayGridU[r][c]) >> 16) & 255, v = (uint32_t(rayGridV[r][c]) >> 16) & 255;
            ASSERT_EQ(pixelAt(8 * c, 8 * r), 0x01000000u | (v << 8) | u) << c << "," << r;
        }
    }
    // one block by hand: rows step by floor(eighths), columns in 8.8
    const int c = 13, r = 7;
    auto eighth = [](uint32_t to, uint32_t from) { return uint32_t(int32_t(to - from) >> 3); };
    uint32_t left = rayGridU[r][c], right = rayGridU[r][c + 1];
    uint32_t leftStep = eighth(rayGridU[r + 1][c], left), rightStep = eighth(rayGridU[r + 1][c + 1], right);
    for (int y = 0; y < 3; ++y) left += leftStep, right += rightStep;
    uint32_t u16 = (left >> 8) & 0xFFFF, du16 = (eighth(right, left) >> 8) & 0xFFFF;
    for (int x = 0; x < 5; ++x) u16 = (u16 + du16) & 0xFFFF;
    EXPECT_EQ(pixelAt(8 * c + 5, 8 * r + 3) & 0xFF, u16 >> 8);
}

TEST_F(SurfaceTest, ModulateBlendsWithTheFrame) {
    lookFrom(0, 0, -100, 0, 0, 0);
    for (int i = 0; i < 64000; ++i) renderTarget[i] = 0xFFFFFFFF;
    drawPlaneSurface(flatTexture(0xFF80FF01), 1);
    EXPECT_EQ(pixelAt(10, 10), 0xFE7FFE00u);  // texel * 255 >> 8
    EXPECT_EQ(blendMode, 0);
    clearRenderTarget();
    drawCylinderSurface(flatTexture(0xFFFFFFFF), 1);
    EXPECT_EQ(pixelAt(200, 150), 0u);  // a black frame stays black
    drawCylinderSurface(flatTexture(0x12345678), 0);
    EXPECT_EQ(pixelAt(319, 199), 0x12345678u);  // copy, alpha included
}

TEST_F(SurfaceTest, TunnelFromInside) {
    // a real root wherever the eye is inside; the texture mirrors at x = 0
    const float eyes[][3] = {{0, 0, 0}, {300, -400, 50}, {-600, 150, -9000}};
    for (const auto& e : eyes) {
        lookFrom(e[0], e[1], e[2], e[0] * 0.5f, e[1] * 0.5f, e[2] + 500, 10);
        drawCylinderSurface(coordinateTexture(), 0);
        for (int r = 0; r < 26; ++r)
            for (int c = 0; c < 41; ++c) {
                ASSERT_NE(rayGridU[r][c], INT32_MIN);
                ASSERT_NE(rayGridV[r][c], INT32_MIN);
            }
    }
    lookFrom(0, 0, 0, 0, 0, 1);
    drawCylinderSurface(coordinateTexture(), 0);
    for (int r = 0; r < 26; ++r)
        for (int c = 0; c <= 20; ++c) ASSERT_EQ(rayGridU[r][c], rayGridU[r][40 - c]);
    // along the axis 1500 / 65536 texels per world unit
    int32_t v0 = rayGridV[5][7];
    lookFrom(0, 0, 1000, 0, 0, 1001);
    drawCylinderSurface(coordinateTexture(), 0);
    EXPECT_NEAR(rayGridV[5][7] - v0, 1000 * 1500, 1);
}

}  // namespace
