// Scenes 5 and 6: the greeting lines' levels, the floor camera's 16-tick
// jumps before order 20, and the two tunnel cameras' flight.
#include "late_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CubeTrio, LinesGrowInDuringOrderEighteenAndShrinkAwayLateInOrderTwentyOne) {
    prepareLateScenes();
    enterScene5();
    struct Case {
        uint32_t order, row;
        float level[7];
    };
    const Case cases[] = {
        {18, 0, {0.0f, 0.075f, 0.15f, 0.225f, 0.3f, 0.375f, 0.45f}},
        {18, 44, {0.55f, 0.625f, 0.7f, 0.775f, 0.85f, 0.925f, 1.0f}},  // line 6 full at row 44
        {18, 79, {0.975f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {18, 80, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},  // line 0 full at row 80
        {21, 65, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {21, 67, {0.97f, 0.97f, 0.97f, 0.97f, 0.97f, 0.97f, 0.97f}},
        {21, 130, {0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f}},
        {21, 132, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        setClock(c.order, c.row);
        // One step per case is enough because the level depends on the clock and does not build
        // up: it goes from 0.97 to 0.01 in a single step between rows 67 and 130.
        stepScene5();
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(cubeTrio.lineLevel[i], c.level[i], 1e-6) << "order " << c.order << " row " << c.row << " line " << i;
    }
}

TEST(CubeTrio, CameraTargetJumpsEverySixteenTicksUntilOrderTwenty) {
    prepareLateScenes();
    enterScene5();
    setClock(19, 0);
    tickCount = 31;  // the first step makes t = 32
    stepScene5();
    float held = cubeTrio.camera.targetX;
    EXPECT_EQ(held, static_cast<float>(std::trunc(400.0 * std::cos(224.0 / 50.0))));  // T = 2 x 112
    // These steps run t = 33 to 47, where t / 16 is still 2 in whole numbers, so T stays at 224.
    for (int i = 0; i < 15; ++i) {
        stepScene5();
        EXPECT_EQ(cubeTrio.camera.targetX, held) << "t = " << tickCount;
    }
    stepScene5();  // t = 48: T = 336
    EXPECT_EQ(cubeTrio.camera.targetX, static_cast<float>(std::trunc(400.0 * std::cos(336.0 / 50.0))));
    EXPECT_EQ(scratchObject->positionX, toFixed(-200.0));

    // From order 20 the path uses the tick itself, here 49, with no factor of 7 and no holding.
    setClock(20, 0);
    stepScene5();
    EXPECT_EQ(cubeTrio.camera.targetY, static_cast<float>(std::trunc(400.0 * std::sin(49.0 / 50.0))));
    // Truncation goes toward zero: -150 * cos(0.98) is about -83.6 and becomes -83, so eyeZ is
    // 783; rounding down would give 784.
    EXPECT_EQ(cubeTrio.camera.eyeZ, static_cast<float>(700 - std::trunc(-150.0 * std::cos(49.0 / 50.0))));
    EXPECT_EQ(scratchObject->positionX, toFixed(200.0));
}

TEST(LightTunnel, CamerasFlyOnAlongTheAxisAndFollowTheirWholeNumberPaths) {
    prepareLateScenes();
    enterScene6();
    setClock(22, 50);
    // Copies, so the checks below measure the change over ten steps whatever the starting
    // positions; na and nb are references to the live cameras.
    CameraRecord a = lightTunnel.cameraA, b = lightTunnel.cameraB;
    tickCount = 99;
    for (int i = 0; i < 10; ++i) stepScene6();
    EXPECT_EQ(tickCount, 109u);
    const CameraRecord& na = lightTunnel.cameraA;
    const CameraRecord& nb = lightTunnel.cameraB;
    EXPECT_EQ(na.eyeZ - a.eyeZ, 3000.0f);
    EXPECT_EQ(na.targetZ - a.targetZ, 3000.0f);
    EXPECT_EQ(na.roll - a.roll, -20.0f);
    EXPECT_EQ(nb.eyeZ - b.eyeZ, 4000.0f);
    EXPECT_EQ(nb.roll - b.roll, 20.0f);
    double t = 109.0;
    EXPECT_EQ(na.targetY, static_cast<float>(std::trunc(150.0 * std::sin(0.6 * t / 15.0 + 1.0))));
    EXPECT_EQ(na.eyeX, static_cast<float>(std::trunc(-300.0 * std::cos(0.5 * t / 15.0))));
    EXPECT_EQ(nb.targetX, static_cast<float>(std::trunc(100.0 * std::cos(t / 30.0 + 3.14))));
    EXPECT_EQ(nb.eyeY, static_cast<float>(std::trunc(-300.0 * std::sin(t / 15.0 + 3.14))));
    // Truncated before the subtraction: at t = 109 the product is about 39.9, so the origin is 160
    // - 39 = 121.
    EXPECT_EQ(lightTunnel.rayOriginX, 160 - static_cast<int32_t>(std::trunc(-50.0 * std::sin(0.6 * t / 15.0 + 1.0))));
    EXPECT_EQ(lightTunnel.rayOriginY, 100 - static_cast<int32_t>(std::trunc(-50.0 * std::cos(t / 15.0 - 1.0))));
}

TEST(LightTunnel, FadeLeftByTheLastTransitionIsClearedInTheFirstRowsOfOrderTwentyThree) {
    prepareLateScenes();
    const struct {
        uint32_t order, row;
        int32_t fadeAfter;
    } cases[] = {{22, 10, 255}, {23, 19, 0}, {23, 20, 255}, {23, 101, 10}};
    for (const auto& c : cases) {
        transitionFade = 255;
        // The row 101 case starts from 0, so its 10 is what one step adds. The others start at
        // 255, which tells a cleared fade from one left alone.
        if (c.fadeAfter == 10) transitionFade = 0;
        setClock(c.order, c.row);
        uint32_t before = tickCount;
        stepScene6();
        EXPECT_EQ(transitionFade, c.fadeAfter) << c.order << " " << c.row;
        EXPECT_EQ(tickCount, before + 1);  // scene 7's step in the window gives its tick back
    }
}
