// The tube: the path steps, the ring buffer's scrolling, the reversal and
// the drawing order, the seam repair, and a drawn frame.
#include "render/tube_state.h"
#include "render_fixture.h"

#include <cmath>

namespace {

using render_test::GuardedTarget;
using render_test::RendererTest;
using render_test::flatTexture;

class TubeTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        tubeReverseRequest = 0;
        randomState = 0;
        allocTubeBuffers();  // a fresh tube at the start of its path
    }
    void TearDown() override { tubeReverseRequest = 0; }
};

TEST_F(TubeTest, FirstPathStep) {
    advanceTubePath();
    EXPECT_EQ(tubeState.n, 2);
    // the drift (sineTable[8] >> 8, sineTable[516] >> 8, 0) before the forward step
    EXPECT_EQ(tubeState.px - tubeState.forward[0], 6);
    EXPECT_EQ(tubeState.py - tubeState.forward[1], 255);
    EXPECT_EQ(tubeState.pz - tubeState.forward[2], 0);
    EXPECT_EQ(tubeState.a1, sineTable[16] >> 10);
    EXPECT_EQ(tubeState.a2, sineTable[32] >> 12);
    EXPECT_EQ(tubeState.a3, sineTable[16] >> 11);
    // the forward step is about 1500 units long
    double length = std::sqrt(double(tubeState.forward[0]) * tubeState.forward[0] +
                              double(tubeState.forward[1]) * tubeState.forward[1] +
                              double(tubeState.forward[2]) * tubeState.forward[2]);
    EXPECT_NEAR(length, 1500, 2);
}

TEST_F(TubeTest, BuildDrawsTheRingsRandomsInOrder) {
    buildTube(0);
    // 32 rings of 16 vertices, two draws each
    uint32_t state = 0;
    for (int i = 0; i < 32 * 16 * 2; ++i) state = state * 129u + 0x361962E9u;
    EXPECT_EQ(randomState, state);
    EXPECT_EQ(tubeState.n, 2 * 32);
    EXPECT_EQ(tubeState.subStep, 1);
    // the camera starts at path record 1 looking along records 2 and 3
    EXPECT_EQ(tubeState.tx, -tubeState.records[1].x);
    EXPECT_EQ(tubeState.tz, -tubeState.records[1].z);
    EXPECT_EQ(tubeState.c1, -tubeState.records[2].a1 & 2047);
    EXPECT_EQ(tubeState.c3, (-tubeState.records[2].a3 - 128) & 2047);
    // segment i joins rings i and i + 1
    const TubeFace& face = tubeState.faces[5 * 32 + 2 * 3];
    EXPECT_EQ(face.offsets[0], 5 * 192 + 3 * 12);
    EXPECT_EQ(face.offsets[1], 5 * 192 + 4 * 12);
    EXPECT_EQ(face.offsets[2], 6 * 192 + 4 * 12);
    EXPECT_EQ(face.flags[0], 0x0E);
    EXPECT_EQ(face.flags[1], 0x3F);
    // along bytes 16 per segment (segment 5: 80 and 96), around 16 per column
    EXPECT_EQ(face.texturePairs[0], (16 + 3 * 16) << 8 | 80);
    EXPECT_EQ(face.texturePairs[2], (32 + 3 * 16) << 8 | 96);
}

TEST_F(TubeTest, OneScrollPerFourCameraSteps) {
    buildTube(1);
    TubeState before = tubeState;
    std::vector<TubeVertex> rings(tubeState.rings, tubeState.rings + 512);
    std::vector<TubeFace> faces(tubeState.faces, tubeState.faces + 992);
    for (int call = 0; call < 3; ++call) {
        advanceTube();
        ASSERT_EQ(tubeState.n, before.n) << call;
    }
    ASSERT_EQ(tubeState.subStep, 4);
    advanceTube();  // finds s = 4: scrolls, then steps the camera with s = 0
    EXPECT_EQ(tubeState.n, before.n + 2);
    EXPECT_EQ(tubeState.subStep, 1);
    EXPECT_EQ(tubeState.records[0].x, before.records[1].x);
    EXPECT_EQ(tubeState.records[29].z, before.records[30].z);
    EXPECT_EQ(tubeState.records[30].x, before.px);  // the position the new ring was made at
    EXPECT_EQ(tubeState.rings[0].x, rings[16].x);
    EXPECT_EQ(tubeState.rings[30 * 16 + 7].y, rings[31 * 16 + 7].y);
    EXPECT_EQ(tubeState.faces[0].offsets[2], faces[32].offsets[2] - 192);
    EXPECT_EQ(tubeState.faces[29 * 32].texturePairs[1], faces[30 * 32].texturePairs[1]);
    EXPECT_EQ(tubeState.faces[30 * 32 + 5].offsets[2], 31 * 192 + 2 * 12);
    EXPECT_EQ(tubeState.tx, -tubeState.records[1].x);
}

TEST_F(TubeTest, ReversalTurnsTheCameraAndTheDrawingOrder) {
    buildTube(0);
    EXPECT_EQ(tubeFaceAt(0), 991);
    EXPECT_EQ(tubeFaceAt(959), 32);
    tubeReverseRequest = 1;
    for (int i = 0; i < 3; ++i) advanceTube();
    EXPECT_EQ(tubeState.mode, 0);  // takes effect at the next path step
    advanceTube();
    EXPECT_EQ(tubeState.mode, 1);
    EXPECT_EQ(tubeState.keyframe, 24);
    EXPECT_EQ(tubeState.extraD, 1024);
    EXPECT_EQ(tubeState.extraE, 512);
    EXPECT_EQ(tubeFaceAt(0), 32);
    EXPECT_EQ(tubeFaceAt(959), 991);
    // at keyframe 24, angles from records 22 and 23
    EXPECT_EQ(tubeState.tx, -tubeState.records[24].x);
    EXPECT_EQ(tubeState.c2, -tubeState.records[22].a2 & 2047);
    // only once
    tubeState.mode = 0;
    for (int i = 0; i < 8; ++i) advanceTube();
    EXPECT_EQ(tubeState.mode, 0);
}

TEST_F(TubeTest, SeamRepair) {
    buildTube(0);
    // column 14 of a segment: around bytes 240 and 0
    TubeFace face = tubeState.faces[3 * 32 + 2 * 14];
    int32_t u[3], v[3];
    tubeTextureCoords(face, u, v);
    EXPECT_EQ(u[0], 240);
    EXPECT_EQ(u[1], 255);
    EXPECT_EQ(u[2], 255);
    // segment 15: along bytes 240 and 0
    face = tubeState.faces[15 * 32 + 1];
    tubeTextureCoords(face, u, v);
    EXPECT_EQ(v[0], 240);
    EXPECT_EQ(v[1], 255);
    EXPECT_EQ(v[2], 255);
    // only a 0 next to a coordinate >= 128 changes
    face.texturePairs[0] = 0x0000;
    face.texturePairs[1] = 0x1010;
    face.texturePairs[2] = 0x8000;
    tubeTextureCoords(face, u, v);
    EXPECT_EQ(u[0], 255);
    EXPECT_EQ(u[1], 16);
    EXPECT_EQ(u[2], 128);
    EXPECT_EQ(v[0], 0);
}

TEST_F(TubeTest, DrawsInsideTheFrame) {
    GuardedTarget guarded;
    buildTube(0);
    currentTexture = flatTexture(0x00406080);
    for (int frame = 0; frame < 12; ++frame) {
        clearRenderTarget();
        drawTube();
        ASSERT_TRUE(guarded.guardsClean());
        int drawn = 0;
        for (int i = 0; i < 64000; ++i) drawn += renderTarget[i] != 0;
        EXPECT_GT(drawn, 32000) << frame;  // the tube fills most of the view
        advanceTube();
    }
}

}  // namespace
