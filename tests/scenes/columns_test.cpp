// Scene 3, the wobbling columns: the single-precision swing and its slide,
// the extra spark fall late in order 13, and the camera that follows them.
#include "late_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct ColumnsTest : ::testing::Test {
    void SetUp() override {
        prepareLateScenes();
        enterScene3();
        columns.swing = 1.0f;
        columns.swingOffset = 0.0f;
        tickCount = 500;
    }
};

}  // namespace

// Each step of order 14 stores swing - 0.1 as a float: the sequence misses 0
// by about 7.3e-8 and is clamped to -1.0 at the 20th step.
TEST_F(ColumnsTest, SwingFallsInSinglePrecisionThroughAlmostZeroToMinusOne) {
    setClock(14, 0);
    std::vector<float> seen;
    for (int i = 0; i < 22; ++i) {
        stepScene3();
        seen.push_back(columns.swing);
    }
    EXPECT_EQ(seen[0], 0.9f);
    EXPECT_NEAR(seen[8], 0.0999999, 1e-7);
    EXPECT_NE(seen[9], 0.0f);
    EXPECT_NEAR(seen[9], -7.3e-8, 0.05e-8);
    EXPECT_NEAR(seen[10], -0.1, 1e-6);
    EXPECT_GT(seen[18], -1.0f);
    EXPECT_EQ(seen[19], -1.0f);
    EXPECT_EQ(seen[21], -1.0f);
    EXPECT_EQ(cloudVisible, 1);
    // The camera is computed from the swing as the step found it.
    double t = tickCount;
    double s = seen[20];
    EXPECT_EQ(columns.camera.eyeX, static_cast<float>(std::sin(t / 30.0 * s) * s * 900.0));
}

TEST_F(ColumnsTest, LateInOrderThirteenThePhaseSlidesAndTheSparksFallThreeTimes) {
    struct Case {
        uint32_t row;
        float offsetAfter;
        int32_t falls;  // 6.0 units of fall per call of the particle update
    };
    const Case cases[] = {{100, 0.0f, 2}, {101, static_cast<float>(0.0 - 0.2), 3}, {127, static_cast<float>(0.0 - 0.2), 3}};
    for (const Case& c : cases) {
        columns.swingOffset = 0.0f;
        setClock(13, c.row);
        MeshObject* column = columns.columnA;
        MeshVertex& spark = column->vertices[column->vertexCount - column->pointCount - 1];
        spark.y = toFixed(-690.0);  // far from the floor: no respawn
        stepScene3();
        EXPECT_EQ(columns.swingOffset, c.offsetAfter) << c.row;
        EXPECT_EQ(spark.y, toFixed(-690.0 + 6.0 * c.falls)) << c.row;
        EXPECT_EQ(columns.swing, 1.0f);
    }
}
