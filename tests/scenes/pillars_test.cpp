// Scene 7: the dolly bump around the change to order 26, the cut from the
// room set to the sky set in a single frame, and the spark cloud riding the
// glowing ball's path with its axes rotated.
#include "late_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Pillars, DollyFollowsASineBumpAroundTheChangeToOrderTwentySix) {
    prepareLateScenes();
    enterScene7();
    const struct {
        uint32_t order, row;
        float phase;
    } cases[] = {{25, 101, 1.0f}, {25, 120, 20.0f}, {26, 0, 20.0f}, {26, 19, 39.0f}};
    for (const auto& c : cases) {
        transitionFade = 200;
        float lift = pillars.lift;
        setClock(c.order, c.row);
        stepScene7();
        EXPECT_EQ(pillars.dollyPhase, c.phase) << c.order << " " << c.row;
        float dolly = static_cast<float>(500.0 * std::sin(c.phase * 3.14 / 40.0));
        // From order 26 the dolly also creeps down by one per tick after the bump.
        EXPECT_EQ(pillars.dolly, c.order < 26 ? dolly : dolly - 1.0f);
        EXPECT_EQ(pillars.lift, static_cast<float>(lift + 0.01));
        EXPECT_EQ(transitionFade, 0);
    }
    pillars.dolly = 123.0f;
    setClock(26, 20);  // after the bump
    stepScene7();
    EXPECT_EQ(pillars.dolly, 122.0f);
}

TEST(Pillars, RoomSetGivesWayToTheSkySetInOneFrameAtOrderTwentySix) {
    prepareLateScenes();
    enterScene7();
    pillars.dolly = 0.0f;
    setClock(25, 50);
    stepScene7();
    renderScene7();
    EXPECT_TRUE(faceListHolds(pillars.facetBall));
    EXPECT_TRUE(faceListHolds(pillars.pillarU) || faceListHolds(pillars.pillarV));
    EXPECT_FALSE(faceListHolds(pillars.glowBall));

    setClock(26, 50);
    stepScene7();
    renderScene7();
    EXPECT_TRUE(faceListHolds(pillars.glowBall));
    EXPECT_TRUE(faceListHolds(pillars.facetBall));
    EXPECT_FALSE(faceListHolds(pillars.pillarU));
    EXPECT_FALSE(faceListHolds(pillars.pillarV));
}

TEST(Pillars, SparkCloudOrbitsOnTheGlowingBallsPathWithItsAxesRotated) {
    prepareLateScenes();
    setClock(26, 60);
    tickCount = 77;
    stepScene7();
    const MeshObject& ball = *pillars.glowBall;
    const MeshObject& cloud = *pillars.sparkCloud;
    EXPECT_EQ(ball.positionX, static_cast<int32_t>(50.0 * std::sin(78.0 / 15.0) * 65536.0));
    EXPECT_EQ(ball.positionZ, static_cast<int32_t>(-50.0 * std::cos(78.0 / 15.0) * 65536.0));
    EXPECT_EQ(cloud.positionX, ball.positionY);
    EXPECT_EQ(cloud.positionY, ball.positionZ);
    EXPECT_EQ(cloud.positionZ, ball.positionX);
    EXPECT_EQ(cloud.angleX, 0.0f);
    EXPECT_EQ(cloud.angleZ, 0.0f);
}
