// Scene 4, the glowing ball over water: the title shakes only on the beat
// from order 16, and the ball's texture offset changes only on ticks that
// are multiples of 16.
#include "late_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t unset = 99;  // no rand % 10 - rand % 10 gives it

// prepareLateScenes does its work once per program, so the enterScene4 call is what restarts the
// scene for each test. The tests set the clock and tickCount themselves.
struct GlowBallTest : ::testing::Test {
    void SetUp() override {
        prepareLateScenes();
        enterScene4();
    }
    void clearJitter() {
        glowBall.titleJitterX1 = glowBall.titleJitterY1 = unset;
        glowBall.titleJitterX2 = glowBall.titleJitterY2 = unset;
    }
};

}  // namespace

TEST_F(GlowBallTest, TitleShakesOnlyInThePulseWindowsFromOrderSixteen) {
    struct Case {
        uint32_t order, row, tick;
        bool shakes;
    };
    // The pulse windows are rows 56 to 74 of order 16 and 111 to 129 of order 17, tried on both
    // edges and one row outside. Ticks 41, 45, 1 and 5 all give t % 4 = 1, so in the cases just
    // outside only the row is wrong.
    const Case cases[] = {
        {16, 56, 41, true},   {16, 74, 45, true},   {17, 111, 1, true},  {17, 129, 5, true},
        {16, 55, 41, false},  {16, 75, 41, false},  {17, 110, 41, false}, {17, 130, 41, false},
        {16, 60, 42, false},  {16, 60, 43, false},  {16, 60, 44, false},  // t % 4 != 1
        {15, 60, 41, false},  // still scene 3's fade
    };
    for (const Case& c : cases) {
        clearJitter();
        setClock(c.order, c.row);
        tickCount = c.tick;
        stepScene4();
        EXPECT_EQ(tickCount, c.tick + 1);
        if (c.shakes) {
            // The bound also shows that the step drew new values: a marker left in place would be
            // 99 and fail.
            EXPECT_LE(std::abs(glowBall.titleJitterX1), 9) << c.order << " " << c.row << " " << c.tick;
            EXPECT_LE(std::abs(glowBall.titleJitterY1), 9);
            EXPECT_LE(std::abs(glowBall.titleJitterX2), 9);
            EXPECT_LE(std::abs(glowBall.titleJitterY2), 9);
        } else {
            EXPECT_EQ(glowBall.titleJitterX1, unset) << c.order << " " << c.row << " " << c.tick;
            EXPECT_EQ(glowBall.titleJitterX2, unset);
            EXPECT_EQ(glowBall.titleJitterY2, unset);
        }
    }
}

TEST_F(GlowBallTest, BallTextureOffsetChangesOnlyWhenTheTickIsAMultipleOfSixteen) {
    setClock(16, 0);
    for (uint32_t tick : {33u, 47u, 49u}) {
        // 7 is no multiple of 16, so it can't pass for a freshly drawn offset, which is a multiple
        // of 16 from 0 to 240.
        glowBall.ballTexOffset = 7;
        tickCount = tick;
        renderScene4();
        EXPECT_EQ(glowBall.ballTexOffset, 7) << tick;
        EXPECT_EQ(glowBall.ball->texture, textureSlots[1] + 7);
    }
    for (uint32_t tick : {32u, 48u, 64u}) {
        glowBall.ballTexOffset = 7;
        tickCount = tick;
        renderScene4();
        EXPECT_EQ(glowBall.ballTexOffset % 16, 0) << tick;
        EXPECT_LT(glowBall.ballTexOffset, 256);
        EXPECT_EQ(glowBall.ball->texture, textureSlots[1] + glowBall.ballTexOffset);
        EXPECT_EQ(glowBall.ball->faces[0].addToTarget, 1);
    }
}

TEST_F(GlowBallTest, EnterRestartsTheSceneCounterThatDrivesTheBallTowardsTheCamera) {
    sceneCounter = 300;
    enterScene4();
    EXPECT_EQ(sceneCounter, 0);
    setClock(16, 0);
    // The second step works from the values the first one left, t = 61 and c = 1, before raising
    // them again. That gives about -27.87, compared below in 16.16 fixed point.
    tickCount = 60;
    stepScene4();
    stepScene4();
    EXPECT_EQ(sceneCounter, 2);
    // z = 30 cos(t / 20) + 2c with t = 61 and c = 1
    EXPECT_EQ(glowBall.ball->positionZ, static_cast<int32_t>((30.0 * std::cos(61.0 / 20.0) + 2.0) * 65536.0));
}
