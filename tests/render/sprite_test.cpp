// Sprites: rectangle, texel mapping, clipping and the two blend modes; light
// rays: the worked smear, origin clamping, the untouched colour bytes, and
// whole frames against the paths walked step by step.
#include "render_fixture.h"

#include <algorithm>

namespace {

using render_test::GuardedTarget;
using render_test::RendererTest;
using render_test::coordinateTexture;
using render_test::flatTexture;
using render_test::pixelAt;

struct Box {
    int x0, y0, x1, y1;
};

// The bounding box of the non-zero pixels.
Box drawnBox() {
    Box box = {320, 200, -1, -1};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (pixelAt(x, y) != 0) {
                box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x), box.y1 = std::max(box.y1, y);
            }
    return box;
}

TEST_F(RendererTest, SpriteRectangleAndTexelMapping) {
    const uint32_t* texture = coordinateTexture();
    drawSprite(texture, renderTarget, 160, 100, 0, 0, 127, 127, 128, 128, 65536, 0);
    Box box = drawnBox();
    EXPECT_EQ(box.x0, 96);
    EXPECT_EQ(box.x1, 224);
    EXPECT_EQ(box.y0, 36);
    EXPECT_EQ(box.y1, 164);
    // 128 texels over 129 pixels: du = 65027, the last column still texel 127
    EXPECT_EQ(pixelAt(96, 36) & 0xFFFF, 0x0000u);
    EXPECT_EQ(pixelAt(224, 164) & 0xFFFF, 0x7F7Fu);
    EXPECT_EQ(pixelAt(160, 36) & 0xFF, uint32_t(64 * 65027 >> 16));

    // corners given in either order select the same texels
    std::vector<uint32_t> first(renderTarget, renderTarget + 64000);
    clearRenderTarget();
    drawSprite(texture, renderTarget, 160, 100, 127, 127, 0, 0, 128, 128, 65536, 0);
    EXPECT_EQ(std::vector<uint32_t>(renderTarget, renderTarget + 64000), first);

    // a zero size still draws the single pixel of its centre
    clearRenderTarget();
    drawSprite(texture, renderTarget, 10, 20, 5, 6, 5, 6, 0, 0, 65536, 0);
    box = drawnBox();
    EXPECT_EQ(box.x0, 10);
    EXPECT_EQ(box.x1, 10);
    EXPECT_EQ(box.y0, 20);
    EXPECT_EQ(box.y1, 20);
    EXPECT_EQ(pixelAt(10, 20) & 0xFFFF, 0x0605u);
}

TEST_F(RendererTest, SpriteClipsAtEveryEdge) {
    GuardedTarget guarded;
    const uint32_t* texture = coordinateTexture();
    // centred left of the frame: columns 0..44, texel column as if the left part had been drawn
    drawSprite(texture, renderTarget, -20, 100, 0, 0, 127, 127, 128, 128, 65536, 0);
    Box box = drawnBox();
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.x1, 44);
    EXPECT_EQ(pixelAt(0, 100) & 0xFF, uint32_t(84 * 65027 >> 16));
    // past the top, the bottom and the right: clipped, nothing outside the frame
    clearRenderTarget();
    drawSprite(texture, renderTarget, 300, 190, 0, 0, 255, 255, 128, 128, 3 * 65536, 0);
    drawSprite(texture, renderTarget, 150, -30, 0, 0, 255, 255, 128, 128, 65536, 0);
    EXPECT_TRUE(guarded.guardsClean());
    EXPECT_NE(pixelAt(319, 199), 0u);
    EXPECT_NE(pixelAt(150, 0), 0u);
    // wholly outside: nothing
    clearRenderTarget();
    drawSprite(texture, renderTarget, -70, 100, 0, 0, 255, 255, 128, 128, 65536, 0);
    drawSprite(texture, renderTarget, 160, 270, 0, 0, 255, 255, 128, 128, 65536, 0);
    EXPECT_EQ(drawnBox().x1, -1);
    // centres are 16-bit: 65536 + 160 is 160
    drawSprite(texture, renderTarget, 65536 + 160, 100, 0, 0, 255, 255, 10, 10, 65536, 0);
    EXPECT_EQ(drawnBox().x0, 155);
    EXPECT_TRUE(guarded.guardsClean());
}

TEST_F(RendererTest, SpriteAddsOrSubtractsPerByte) {
    for (const RenderKernels* kernels : {&plainKernels, &vectorKernels}) {
        renderKernels = kernels;
        for (int i = 0; i < 64000; ++i) renderTarget[i] = 0x40C080F0;
        drawSprite(flatTexture(0x00000000), renderTarget, 160, 100, 0, 0, 255, 255, 64, 64, 65536, 0);
        EXPECT_EQ(pixelAt(160, 100), 0x40C080F0u);  // black adds nothing
        drawSprite(flatTexture(0x10504020), renderTarget, 160, 100, 0, 0, 255, 255, 64, 64, 65536, 0);
        EXPECT_EQ(pixelAt(160, 100), 0x50FFC0FFu);
        drawSprite(flatTexture(0x20204080), renderTarget, 160, 100, 0, 0, 255, 255, 64, 64, 65536, 1);
        EXPECT_EQ(pixelAt(160, 100), 0x30DF807Fu);
        EXPECT_EQ(blendMode, 0);  // alternate = 1 leaves blendMode 0
        setBlendAlternate();
        drawSprite(flatTexture(0xFFFFFFFF), renderTarget, 160, 100, 0, 0, 255, 255, 64, 64, 65536, 0);
        EXPECT_EQ(pixelAt(160, 100), 0u);  // white subtracted turns any pixel black
        EXPECT_EQ(blendMode, 1);
        setBlendNormal();
    }
}

// ---- light rays ---------------------------------------------------------------------

void setAlpha(int x, int y, uint32_t alpha) { pixelAt(x, y) = (pixelAt(x, y) & 0x00FFFFFF) | (alpha << 24); }
uint32_t alphaAt(int x, int y) { return pixelAt(x, y) >> 24; }

TEST_F(RendererTest, LightRaysWorkedExample) {
    // the path of entry (1, 0): x moves at steps 1, 3, 4, 5 and 7
    EXPECT_EQ(rayPathTable[0], 0);
    EXPECT_EQ(rayPathTable[1], (1 << 2) | (1 << 6) | (1 << 8) | (1 << 10) | (1 << 14));
    // A diagonal entry, (3, 4): steps of 3k/5 and 4k/5 rounded.
    EXPECT_EQ(rayPathTable[4 * 320 + 3], 0xBE6C);
    setRayFalloff(9.0f);
    setAlpha(159, 100, 255);
    applyLightRays(160, 100);
    EXPECT_EQ(alphaAt(159, 100), 227u);  // its path stays put: sum 2040
    EXPECT_EQ(alphaAt(158, 100), 50u);   // reads the rewritten 227 twice: sum 454
    EXPECT_EQ(alphaAt(160, 100), 0u);
}

TEST_F(RendererTest, LightRaysTouchOnlyAlphaAndClampTheOrigin) {
    setRayFalloff(7.0f);
    std::vector<uint32_t> start = render_test::randomWords(64000, 21);
    for (uint32_t& p : start)
        if (p % 5 != 0) p &= 0x00FFFFFF;  // mostly dark, some light
    struct Case {
        int x, y, sameAsX, sameAsY;
    };
    const Case cases[] = {{0, 100, 1, 100}, {400, 100, 318, 100}, {160, -9, 160, 1}, {7, 250, 7, 198}};
    for (const Case& c : cases) {
        std::copy(start.begin(), start.end(), renderTarget);
        applyLightRays(c.x, c.y);
        std::vector<uint32_t> clamped(renderTarget, renderTarget + 64000);
        std::copy(start.begin(), start.end(), renderTarget);
        applyLightRays(c.sameAsX, c.sameAsY);
        EXPECT_EQ(std::vector<uint32_t>(renderTarget, renderTarget + 64000), clamped) << c.x << "," << c.y;
        EXPECT_EQ(renderTarget[c.sameAsY * 320 + c.sameAsX], start[c.sameAsY * 320 + c.sameAsX]);  // origin kept
        for (int i = 0; i < 64000; ++i) ASSERT_EQ(renderTarget[i] & 0x00FFFFFF, start[i] & 0x00FFFFFF) << i;
    }
    // no light stays no light
    for (int i = 0; i < 64000; ++i) renderTarget[i] = start[i] & 0x00FFFFFF;
    applyLightRays(7, 198);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(renderTarget[i] >> 24, 0u);
}

// The smear walked as the path codes say, pixel by pixel in the quadrants'
// order: each path reads the pixel, the pixel again, then one position per
// step, positions outside the frame counting 0.
void referenceLightRays(uint32_t* frame, int originX, int originY) {
    int ox = std::clamp(originX, 1, 318), oy = std::clamp(originY, 1, 198);
    auto smear = [&](int x, int y, int entryX, int entryY, int stepX, int stepY) {
        uint32_t code = rayPathTable[entryY * 320 + entryX], sum = 0;
        int qx = x, qy = y;
        for (int k = 0; k < 8; ++k) {
            if (qx >= 0 && qx < 320 && qy >= 0 && qy < 200) sum += frame[qy * 320 + qx] >> 24;
            qx += (code & 1) ? stepX : 0;
            qy += (code & 2) ? stepY : 0;
            code >>= 2;
        }
        frame[y * 320 + x] = (frame[y * 320 + x] & 0x00FFFFFF) | uint32_t(rayFalloff[sum]) << 24;
    };
    for (int y = oy; y >= 0; --y)
        for (int x = ox - 1; x >= 0; --x) smear(x, y, ox - 1 - x, oy - y, 1, 1);
    for (int y = oy; y < 200; ++y)
        for (int x = ox + 1; x < 320; ++x) smear(x, y, x - ox - 1, y - oy, -1, -1);
    for (int y = oy - 1; y >= 0; --y)
        for (int x = ox; x < 320; ++x) smear(x, y, x - ox, oy - 1 - y, -1, 1);
    for (int y = oy + 1; y < 200; ++y)
        for (int x = ox; x >= 0; --x) smear(x, y, ox - x, y - oy - 1, 1, -1);
}

TEST_F(RendererTest, LightRaysMatchTheWalkedPaths) {
    setRayFalloff(6.7f);
    // origins in the middle, near every edge and corner, and clamped
    const int origins[][2] = {{160, 100}, {140, 80}, {3, 4}, {316, 195}, {7, 190}, {312, 2}, {-5, 300}, {159, 6}};
    int trial = 0;
    for (const auto& o : origins) {
        std::vector<uint32_t> start = render_test::randomWords(64000, 40 + trial++);
        for (uint32_t& p : start)
            if (p % 3 != 0) p &= 0x00FFFFFF;
        std::vector<uint32_t> expected = start;
        referenceLightRays(expected.data(), o[0], o[1]);
        std::copy(start.begin(), start.end(), renderTarget);
        applyLightRays(o[0], o[1]);
        ASSERT_EQ(std::vector<uint32_t>(renderTarget, renderTarget + 64000), expected) << o[0] << "," << o[1];
    }
}

}  // namespace
