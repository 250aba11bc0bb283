// Scene 2, the blob pool: the seeds its step sets, which of them start
// walks before and after order 10, and the jump of camera and spins there.
#include "late_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct BlobPoolTest : ::testing::Test {
    void SetUp() override {
        prepareLateScenes();
        enterScene2();
        blobPool.cameraSpin = 0.0f;
        blobPool.spinDir = 1.0f;
        blobStrengthA = 0.0f;
        blobStrengthB = 0.0f;
    }
};

// Vertices of the last build lying in the octant x, y, z > limit (world units).
int32_t verticesBeyond(int32_t limit) {
    int32_t count = 0;
    for (int32_t i = 0; i + 1 < scratchObject->vertexCount; ++i) {
        const MeshVertex& v = scratchObject->vertices[i];
        if ((v.x >> 16) > limit && (v.y >> 16) > limit && (v.z >> 16) > limit) ++count;
    }
    return count;
}

}  // namespace

TEST_F(BlobPoolTest, OrderTenJumpsTheCameraAlongItsPathAndReversesBothSpins) {
    setClock(9, 10);
    tickCount = 100;
    float blobAngle = scratchObject->angleY;
    float roomAngle = blobPool.roomObject->angleY;
    stepScene2();
    EXPECT_EQ(tickCount, 101u);
    EXPECT_EQ(surfaceGrid.seedCount, 4);
    EXPECT_EQ(blobStrengthA, 0.0f);
    EXPECT_EQ(blobStrengthB, 1.0f);
    EXPECT_EQ(blobPool.camera.eyeX, static_cast<float>(500.0 * std::cos(101.0 / 60.0)));
    EXPECT_EQ(scratchObject->angleY, static_cast<float>(blobAngle + 0.04));
    EXPECT_EQ(blobPool.roomObject->angleY, static_cast<float>(roomAngle - 0.03));

    transitionFade = 77;
    setClock(10, 10);
    blobAngle = scratchObject->angleY;
    roomAngle = blobPool.roomObject->angleY;
    stepScene2();
    EXPECT_EQ(surfaceGrid.seedCount, 6);
    EXPECT_EQ(blobStrengthA, 1.0f);
    EXPECT_EQ(blobPool.cameraSpin, 1.5f);
    EXPECT_EQ(blobPool.spinDir, -1.0f);
    EXPECT_EQ(blobPool.camera.eyeX, static_cast<float>(500.0 * std::cos(102.0 / 60.0 + 1.5)));
    EXPECT_EQ(blobPool.camera.roll, static_cast<float>(std::sin(102.0 / 30.0 + 1.5) * 55.0));
    EXPECT_EQ(scratchObject->angleY, static_cast<float>(blobAngle - 0.04));
    EXPECT_EQ(blobPool.roomObject->angleY, static_cast<float>(roomAngle + 0.03));
    EXPECT_EQ(transitionFade, 0);
}

TEST_F(BlobPoolTest, StrengthsRampToThirtyAndTheSeedsFollowTheirPaths) {
    setClock(10, 0);
    for (int i = 0; i < 40; ++i) stepScene2();
    EXPECT_EQ(blobStrengthA, 30.0f);
    EXPECT_EQ(blobStrengthB, 30.0f);
    double t = tickCount;
    const SurfaceSeed* s = surfaceGrid.seeds;
    EXPECT_EQ(s[0].y, static_cast<float>(-10.0 * std::cos(t / 15.0)));
    EXPECT_EQ(s[1].z, static_cast<float>(10.0 * std::cos(t / 30.0)));
    EXPECT_EQ(s[2].x, static_cast<float>(-10.0 * std::cos(t / 30.0)));
    EXPECT_EQ(s[4].x, static_cast<float>(10.0 * std::cos(t / 15.0)));
    EXPECT_EQ(s[5].y, static_cast<float>(10.0 * std::sin(t / 15.0)));
    EXPECT_EQ(s[3].x, 0.0f);
    EXPECT_EQ(s[3].y, -13.0f);  // the puddle's centre
}

// Before order 10 only seeds 0 to 3 start walks: a blob at seeds 4 and 5
// that touches nothing reached from them is not built.
TEST_F(BlobPoolTest, BeforeOrderTenAnIsolatedBlobAtSeedsFourAndFiveIsNotBuilt) {
    blobStrengthA = blobStrengthB = 30.0f;
    for (uint32_t order : {9u, 10u}) {
        setClock(order, 0);
        stepScene2();
        blobStrengthA = blobStrengthB = 30.0f;
        SurfaceSeed* s = surfaceGrid.seeds;
        s[0] = s[1] = s[2] = {-8.0f, 0.0f, 0.0f};
        s[4] = s[5] = {9.0f, 9.0f, 9.0f};
        surfaceGrid.fieldCallback = blobPoolField;
        buildImplicitSurface();
        if (order == 9) {
            EXPECT_EQ(verticesBeyond(150), 0);
            EXPECT_GT(scratchObject->faceCount, 100);  // the blob at seeds 0..2 and the puddle
        } else {
            EXPECT_GT(verticesBeyond(150), 20);
        }
    }
    EXPECT_TRUE(scratchGuardIntact());
}
