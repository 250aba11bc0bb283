// Scene 8, the finale: finalFlash's growth through texture slot 20, its
// reset and blackout in order 29, the captions' collapse, and the alpha
// that precalcTextureAlpha gives textures 3, 4 and 5.
#include "late_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

uint32_t flashTexel(int32_t u, int32_t v) { return textureSlots[20][v * 256 + u]; }

// Columns 0..127 of every row white (no alpha), the others black.
void fillHalfWhite(uint32_t* slot) {
    for (uint32_t i = 0; i < 65536; ++i) slot[i] = (i & 255) < 128 ? 0x00FFFFFFu : 0u;
}

}  // namespace

TEST(Finale, FlashGrowsEverySecondTickUpTo250PerByteThroughSlotTwenty) {
    prepareLateScenes();
    setClock(28, 10);
    finale.finalFlash = 0;
    tickCount = 1000;
    stepScene8();  // even tick: the texels get 0, no growth
    EXPECT_EQ(finale.finalFlash, 0u);
    stepScene8();  // odd tick: texels get 0, then it grows
    EXPECT_EQ(finale.finalFlash, 0x01010101u);
    EXPECT_EQ(flashTexel(0, 0), 0u);
    stepScene8();
    for (auto [u, v] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) EXPECT_EQ(flashTexel(u, v), 0x01010101u);
    EXPECT_EQ(flashTexel(2, 0), 0u);
    EXPECT_EQ(flashTexel(0, 2), 0u);

    finale.finalFlash = 0xF9F9F9F9u;
    tickCount = 1;
    stepScene8();
    EXPECT_EQ(finale.finalFlash, 0xFAFAFAFAu);
    for (int i = 0; i < 10; ++i) stepScene8();
    EXPECT_EQ(finale.finalFlash, 0xFAFAFAFAu);
}

TEST(Finale, OrderTwentyNineClearsTheFlashThenTurnsItWhite) {
    prepareLateScenes();
    const struct {
        uint32_t order, row;
        uint32_t before, after;  // after the step, with an even tick (no growth)
    } cases[] = {
        {28, 65, 0x20202020u, 0x20202020u}, {29, 58, 0x20202020u, 0x20202020u}, {29, 59, 0x20202020u, 0u},
        {29, 67, 0x20202020u, 0u},          {29, 68, 0x20202020u, 0x20202020u}, {29, 69, 0x20202020u, 0xFFFFFFFFu},
        {29, 127, 0u, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        finale.finalFlash = c.before;
        tickCount = 2;
        setClock(c.order, c.row);
        stepScene8();
        EXPECT_EQ(finale.finalFlash, c.after) << c.order << " " << c.row;
        EXPECT_EQ(flashTexel(1, 1), c.after);
    }
    tickCount = 3;  // odd: all ones do not grow (or wrap)
    stepScene8();
    EXPECT_EQ(finale.finalFlash, 0xFFFFFFFFu);
}

TEST(Finale, CaptionsCollapseFromRowHundredSecondOneFirst) {
    prepareLateScenes();
    titleZoomA = titleZoomB = 1.0f;
    setClock(29, 99);
    stepScene8();
    EXPECT_EQ(titleZoomB, 1.0f);
    setClock(29, 100);
    int stepsUntilAShrinks = 0;
    while (titleZoomA == 1.0f && stepsUntilAShrinks < 20) {
        stepScene8();
        ++stepsUntilAShrinks;
    }
    // B: 0.9, 0.8, ..., and in single precision its 7th value, about
    // 0.2999999, is already below 0.3: A starts shrinking on that step.
    EXPECT_EQ(stepsUntilAShrinks, 7);
    EXPECT_LT(titleZoomB, 0.3f);
    for (int i = 0; i < 20; ++i) stepScene8();
    EXPECT_LT(titleZoomA, 0.1f);
    EXPECT_LT(titleZoomB, 0.1f);
    EXPECT_GE(titleZoomA, 0.0f);  // never below: it stops once under 0.1
    EXPECT_GE(titleZoomB, 0.0f);

    // Collapsed captions are not drawn: the finale is then black (over
    // black frames: finishFrame blends in the frame shown last, which
    // another test may have drawn).
    finale.finalFlash = 0xFFFFFFFFu;
    stepScene8();
    clearRenderFrames();
    renderScene8();
    const uint32_t* shown = previousFrame;  // finishFrame swapped it there
    for (int i = 0; i < 320 * 200; ++i) ASSERT_EQ(shown[i] & 0x00FFFFFFu, 0u) << i;
}

TEST(Finale, TextureAlphaComesFromBrightnessAndTheOverlaysAreSwizzled) {
    prepareLateScenes();
    uint32_t* flare = textureSlots[3];
    uint32_t* overlayA = textureSlots[4];
    uint32_t* overlayB = textureSlots[5];
    flare[0] = 0x00FFFFFFu;
    flare[1] = 0x00010100u;
    overlayA[0] = 0x11223344u;
    overlayB[65535] = 0xAABBCCDDu;
    precalcTextureAlpha();
    EXPECT_EQ(flare[0], 0xFFFFFFFFu);
    EXPECT_EQ(flare[1], 0x00010100u);
    EXPECT_EQ(overlayA[0], 0x22334444u);
    EXPECT_EQ(overlayB[65535], 0xBBCCDDDDu);
}

// The overlays read the contiguous bank from sceneCounter texels after the
// start of slot 4 and before the start of slot 5. With white flares and no
// alpha (so no rays) the picture is the flares minus the overlay, and the
// dark overlay columns show how far and which way it has scrolled: the
// column u of the overlay's texture lies at x = 91 + u * 138 / 256.
TEST(Finale, OverlaysScrollThroughTheBankInOppositeDirections) {
    prepareLateScenes();
    struct Case {
        int overlaySlot;  // the slot holding the half-white pattern; the other is black
        int32_t counter;
        bool darkAt[4];  // at overlay columns 48, 100, 160, 208
    };
    const Case cases[] = {
        {4, 0, {true, true, false, false}},    {5, 0, {true, true, false, false}},
        {4, 64, {true, false, false, true}},   {5, 64, {false, true, true, false}},
        {4, 255, {true, true, false, false}},  {5, 255, {true, true, false, false}},  // from the end of slot 4
    };
    const int32_t probeX[4] = {91 + 48 * 138 / 256, 91 + 100 * 138 / 256, 91 + 160 * 138 / 256, 91 + 208 * 138 / 256};
    for (uint32_t i = 0; i < 65536; ++i) textureSlots[3][i] = 0x00FFFFFFu;
    for (int slot : {17, 18, 20}) std::fill(textureSlots[slot], textureSlots[slot] + 65536, 0u);
    setClock(28, 10);
    for (const Case& c : cases) {
        fillHalfWhite(textureSlots[c.overlaySlot]);
        std::fill(textureSlots[9 - c.overlaySlot], textureSlots[9 - c.overlaySlot] + 65536, 0u);
        sceneCounter = c.counter;
        for (int frame = 0; frame < 24; ++frame) renderScene8();  // past the motion blend
        for (int p = 0; p < 4; ++p) {
            uint32_t green = (previousFrame[100 * 320 + probeX[p]] >> 8) & 255;
            if (c.darkAt[p])
                EXPECT_LT(green, 40u) << "slot " << c.overlaySlot << " c " << c.counter << " x " << probeX[p];
            else
                EXPECT_GT(green, 200u) << "slot " << c.overlaySlot << " c " << c.counter << " x " << probeX[p];
        }
    }
}
