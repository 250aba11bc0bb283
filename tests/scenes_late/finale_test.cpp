// Scene 8, the finale: finalFlash's growth through texture slot 20, its
// reset and blackout in order 29, the captions' collapse, and the alpha
// that precalcTextureAlpha gives textures 3, 4 and 5.
#include "late_fixture.h"

#include <gtest/gtest.h>

namespace {

uint32_t flashTexel(int32_t u, int32_t v) { return textureSlots[20][v * 256 + u]; }

}  // namespace

TEST(Finale, FlashGrowsEverySecondTickUpTo250PerByteThroughSlotTwenty) {
    prepareLateScenes();
    setLateClock(28, 10);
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
        setLateClock(c.order, c.row);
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
    setLateClock(29, 99);
    stepScene8();
    EXPECT_EQ(titleZoomB, 1.0f);
    setLateClock(29, 100);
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

    // Collapsed captions are not drawn: the finale is then black.
    finale.finalFlash = 0xFFFFFFFFu;
    stepScene8();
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
