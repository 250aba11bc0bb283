// The triangle rasteriser: coverage, clipping at every edge of the frame,
// the shared-edge rule, the fill rules and the single environment texel.
#include "render_fixture.h"

namespace {

using render_test::GuardedTarget;
using render_test::RendererTest;
using render_test::TestRandom;
using render_test::coordinateTexture;
using render_test::flatTexture;
using render_test::pixelAt;

void fill(FillVertex a, FillVertex b, FillVertex c) { fillTriangle(&a, &b, &c); }

std::vector<uint32_t> frameCopy() { return std::vector<uint32_t>(renderTarget, renderTarget + 64000); }

class FillTriangleTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        currentTexture = coordinateTexture();
        currentEnvTexture = coordinateTexture();
    }
};

TEST_F(FillTriangleTest, CoversRowsTopToBottomMinusOneAndColumnsLeftToRightMinusOne) {
    fill({10, 10, 0, 0, 0, 0}, {20, 10, 10, 0, 0, 0}, {10, 20, 0, 10, 0, 0});
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            bool covered = y >= 10 && y < 20 && x >= 10 && x < 30 - y;
            ASSERT_EQ(pixelAt(x, y) != 0, covered) << x << "," << y;
        }
    }
    // texel of the top-left corner, stepped one texel per pixel along the row
    EXPECT_EQ(pixelAt(10, 10) & 0xFFFF, 0x0000u);
    EXPECT_EQ(pixelAt(15, 10) & 0xFFFF, 0x0005u);
    EXPECT_EQ(pixelAt(10, 15) & 0xFFFF, 0x0500u);
}

TEST_F(FillTriangleTest, RejectsFlatAndOffscreenTriangles) {
    struct Case {
        FillVertex a, b, c;
    };
    const Case cases[] = {
        {{10, 50, 0, 0, 0, 0}, {100, 50, 0, 0, 0, 0}, {200, 50, 0, 0, 0, 0}},       // one y
        {{10, 200, 0, 0, 0, 0}, {100, 230, 0, 0, 0, 0}, {50, 260, 0, 0, 0, 0}},     // below
        {{10, -50, 0, 0, 0, 0}, {100, -1, 0, 0, 0, 0}, {50, -20, 0, 0, 0, 0}},      // above
        {{-10, 5, 0, 0, 0, 0}, {-100, 50, 0, 0, 0, 0}, {-1, 90, 0, 0, 0, 0}},      // left
        {{320, 5, 0, 0, 0, 0}, {400, 50, 0, 0, 0, 0}, {330, 90, 0, 0, 0, 0}},      // right
    };
    for (const Case& c : cases) fill(c.a, c.b, c.c);
    EXPECT_EQ(frameCopy(), std::vector<uint32_t>(64000, 0));
}

// Clipping keeps the unclipped walk: a triangle moved by whole rows, or by
// whole columns to the right, draws the same pixels moved by as much,
// wherever the frame cuts it. (A left cut advances the attributes by whole
// 16.16 gradients, which the 8.8 span stepping does not, so it is checked
// on its own below.)
TEST_F(FillTriangleTest, ClippingAtTopBottomAndRightKeepsTheUnclippedWalk) {
    GuardedTarget guarded;
    struct Shape {
        FillVertex a, b, c;
    };
    const Shape shapes[] = {
        {{0, -5, 3, 250, 0, 0}, {319, 90, 200, 7, 0, 0}, {40, 250, 90, 120, 0, 0}},
        {{200, -80, 0, 0, 0, 0}, {5, 260, 255, 30, 0, 0}, {318, 100, 60, 255, 0, 0}},
    };
    struct Shift {
        int dx, dy;
    };
    auto moved = [](FillVertex v, Shift s) { return FillVertex{v.x + s.dx, v.y + s.dy, v.u, v.v, 0, 0}; };
    for (const Shape& shape : shapes) {
        clearRenderTarget();
        fill(shape.a, shape.b, shape.c);
        std::vector<uint32_t> reference = frameCopy();
        for (Shift s : {Shift{0, 5}, Shift{0, -60}, Shift{37, 0}, Shift{150, 3}, Shift{90, -70}}) {
            clearRenderTarget();
            fill(moved(shape.a, s), moved(shape.b, s), moved(shape.c, s));
            ASSERT_TRUE(guarded.guardsClean());
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 320; ++x) {
                    int rx = x - s.dx, ry = y - s.dy;
                    if (rx < 0 || rx >= 320 || ry < 0 || ry >= 200) continue;
                    ASSERT_EQ(pixelAt(x, y), reference[ry * 320 + rx])
                        << s.dx << "," << s.dy << " at " << x << "," << y;
                }
            }
        }
    }
    // huge triangles far beyond the frame stay inside it
    clearRenderTarget();
    fill({-100000, -90000, 0, 0, 0, 0}, {300000, 150, 0, 0, 0, 0}, {-5000, 400000, 0, 0, 0, 0});
    EXPECT_TRUE(guarded.guardsClean());
    EXPECT_NE(pixelAt(0, 0), 0u);
    EXPECT_NE(pixelAt(319, 199), 0u);
}

TEST_F(FillTriangleTest, LeftClippedSpanStartsWithAdvancedAttributes) {
    // left edge at x = -3.5 on row 1: xl = -4, so column 0 shows texel 4
    fill({-3, 0, 0, 0, 0, 0}, {-4, 2, 0, 0, 0, 0}, {100, 1, 104, 0, 0, 0});
    EXPECT_EQ(pixelAt(0, 1) & 0xFF, 4u);
}

// Triangles sharing edges neither overlap nor leave a gap: fans of four
// triangles around random points of a rectangle, added into the frame,
// cover every pixel of the rectangle exactly once.
TEST_F(FillTriangleTest, SharedEdgesNeitherOverlapNorLeaveGaps) {
    currentTexture = flatTexture(0x00000001);
    fillAddToTarget = 1;
    TestRandom r{42};
    for (int trial = 0; trial < 40; ++trial) {
        clearRenderTarget();
        int x0 = r.range(-20, 150), y0 = r.range(-20, 90);
        int x1 = x0 + r.range(5, 180), y1 = y0 + r.range(5, 130);
        FillVertex p = {r.range(x0 + 1, x1 - 1), r.range(y0 + 1, y1 - 1), 0, 0, 0, 0};
        FillVertex corners[4] = {{x0, y0, 0, 0, 0, 0}, {x1, y0, 0, 0, 0, 0}, {x1, y1, 0, 0, 0, 0}, {x0, y1, 0, 0, 0, 0}};
        for (int k = 0; k < 4; ++k) fill(p, corners[k], corners[(k + 1) & 3]);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                uint32_t expected = x >= x0 && x < x1 && y >= y0 && y < y1 ? 1 : 0;
                ASSERT_EQ(pixelAt(x, y), expected) << "trial " << trial << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(FillTriangleTest, FillRuleTable) {
    const uint32_t frame = 0x30C01080, t = 0x00FF4080, e = 0x20FF40C0;
    struct Case {
        int32_t shadeMode, addToTarget, envAdditive;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0, t},
        {0, 2, 1, t},                 // "not 1" copies
        {0, 1, 0, 0x30FF50FF},        // sat(pixel + T)
        {2, 0, 0, 0x10FF40A0},        // (T + E) >> 1
        {2, 0, 1, 0x20FF80FF},        // sat(T + E)
        {2, 1, 1, 0x50FF90FF},        // sat(sat(T + E) + pixel)
        {2, 1, 0, frame},             // no rule: nothing drawn
        {1, 0, 0, frame},
        {1, 1, 1, frame},
    };
    currentTexture = flatTexture(t);
    currentEnvTexture = flatTexture(e);
    for (const RenderKernels* kernels : {&plainKernels, &vectorKernels}) {
        renderKernels = kernels;
        for (const Case& c : cases) {
            for (int i = 0; i < 64000; ++i) renderTarget[i] = frame;
            fillShadeMode = c.shadeMode, fillAddToTarget = c.addToTarget, fillEnvAdditive = c.envAdditive;
            fill({0, 0, 0, 0, 0, 0}, {300, 0, 0, 0, 0, 0}, {0, 100, 0, 0, 0, 0});
            EXPECT_EQ(pixelAt(5, 5), c.expected) << c.shadeMode << c.addToTarget << c.envAdditive;
        }
    }
    // the worked average
    currentTexture = flatTexture(0x00FF0000);
    currentEnvTexture = flatTexture(0x000000FF);
    fillShadeMode = 2, fillAddToTarget = 0, fillEnvAdditive = 0;
    fill({0, 0, 0, 0, 0, 0}, {300, 0, 0, 0, 0, 0}, {0, 100, 0, 0, 0, 0});
    EXPECT_EQ(pixelAt(1, 1), 0x007F007Fu);
}

TEST_F(FillTriangleTest, SingleEnvironmentTexel) {
    currentTexture = flatTexture(0);
    fillShadeMode = 2, fillEnvAdditive = 1;
    const FillVertex a = {0, 0, 0, 0, 10, 0}, b = {200, 0, 0, 0, 20, 0}, c = {0, 150, 0, 0, 30, 0};
    fillSingleEnvTexel = faceSingleEnvTexel;
    fill(a, b, c);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200 - 200 * y / 150 - 1; ++x)
            ASSERT_EQ(pixelAt(x, y), 0x01000000u | 22) << x << "," << y;  // ((10 + 20) >> 1 + 30) >> 1
    fillSingleEnvTexel = 0;
    fill(a, b, c);
    EXPECT_EQ(pixelAt(0, 0) & 0xFF, 10u);
    // gradient -10/-200 texel = 3276 in 16.16, stepped as 12 in 8.8: 10 + 1200/256
    EXPECT_EQ(pixelAt(100, 0) & 0xFF, 14u);
}

TEST_F(FillTriangleTest, VectorSpansMatchThePlainOnRandomTriangles) {
    std::vector<uint32_t> texture = render_test::randomWords(65536, 11), env = render_test::randomWords(65536, 12);
    currentTexture = texture.data();
    currentEnvTexture = env.data();
    std::vector<uint32_t> background = render_test::randomWords(64000, 13);
    TestRandom r{99};
    const int32_t modes[][3] = {{0, 0, 0}, {0, 1, 0}, {2, 0, 0}, {2, 0, 1}, {2, 1, 1}};
    for (int trial = 0; trial < 300; ++trial) {
        FillVertex v[3];
        for (FillVertex& p : v)
            p = {r.range(-200, 520), r.range(-150, 350), r.range(-600, 600), r.range(-600, 600), r.range(0, 255),
                 r.range(0, 255)};
        const int32_t* mode = modes[trial % 5];
        fillShadeMode = mode[0], fillAddToTarget = mode[1], fillEnvAdditive = mode[2];
        fillSingleEnvTexel = trial % 7 == 0;
        std::vector<uint32_t> results[2];
        int k = 0;
        for (const RenderKernels* kernels : {&plainKernels, &vectorKernels}) {
            renderKernels = kernels;
            std::copy(background.begin(), background.end(), renderTarget);
            fill(v[0], v[1], v[2]);
            results[k++] = frameCopy();
        }
        ASSERT_EQ(results[0], results[1]) << "trial " << trial;
    }
}

}  // namespace
