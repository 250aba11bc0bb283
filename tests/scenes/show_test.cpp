// Scenes 0 and 1 in the running show: kelvarin-render over orders 0 to 8 on
// the mute clock, its frame index checked for the scene timing, and the
// CRC-32 of frames at fixed clock times against the reviewed table in
// tests/scenes/frame_crcs.tsv.
//
// To retake the table after a change that is meant to alter the pictures
// (look at the frames first: kelvarin-render --rate 0 --until-ms 50500
// --frames DIR --every 16), run this test with KLV_UPDATE_FRAME_CRCS=1 and
// review the difference with git diff.
#include "../support/render_tool.h"

namespace {

const std::string crcTablePath = std::string(KLV_SOURCE_DIR) + "/tests/scenes/frame_crcs.tsv";

// One run of the first eight orders and a little of the ninth, shared by
// the tests of this file.
const std::vector<IndexFrame>& showIndex() {
    static std::vector<IndexFrame> frames;
    static bool done = false;
    if (done) return frames;
    done = true;
    std::string dir = makeScratchDir("scenes");
    ToolRun run = runRenderTool(dir, "--no-cache --rate 0 --until-ms 50500");
    if (run.status == 0) frames = run.frames;
    return frames;
}

}  // namespace

TEST(Show, SceneZeroPlaysOrdersZeroToThreeAndSceneOneOrdersFourToSeven) {
    const std::vector<IndexFrame>& frames = showIndex();
    ASSERT_FALSE(frames.empty());
    int lastScene = -1;
    int framesAtEndOrder[3] = {};
    for (const IndexFrame& f : frames) {
        if (f.scene < 0) continue;
        ASSERT_GE(f.scene, lastScene) << "frame " << f.frame;
        ASSERT_LE(f.scene, 2) << "frame " << f.frame;
        uint32_t firstOrder = 4 * f.scene;
        // A scene renders its orders and, at most once, the first frame
        // after its end order has come.
        ASSERT_GE(f.order, firstOrder) << "frame " << f.frame;
        ASSERT_LE(f.order, firstOrder + 4) << "frame " << f.frame;
        if (f.order == firstOrder + 4) ++framesAtEndOrder[f.scene];
        lastScene = f.scene;
    }
    EXPECT_EQ(lastScene, 2);
    EXPECT_LE(framesAtEndOrder[0], 1);
    EXPECT_LE(framesAtEndOrder[1], 1);
    // Each order lasts 6272 ms: 196 ticks, and the virtual machine renders one
    // frame per tick.
    int sceneFrames[2] = {};
    for (const IndexFrame& f : frames)
        if (f.scene == 0 || f.scene == 1) ++sceneFrames[f.scene];
    EXPECT_NEAR(sceneFrames[0], 4 * 196, 2);
    EXPECT_NEAR(sceneFrames[1], 4 * 196, 2);
}

TEST(Show, FramesAtFixedTimesMatchTheReviewedTable) {
    const std::vector<IndexFrame>& frames = showIndex();
    ASSERT_FALSE(frames.empty());
    expectFrameCrcTable(frames, crcTablePath);
}
