// The whole show through kelvarin-render: on the mute clock every scene
// plays all its orders and the show ends at order 31, frames at fixed clock
// times match the reviewed table in tests/scenes/show_frame_crcs.tsv,
// and with sound at 44,100 Hz the picture ends with the music heard.
//
// To retake the table after a change meant to alter the pictures (look at
// the frames first: kelvarin-render --rate 0 --frames DIR --every 32), run
// this test with KLV_UPDATE_FRAME_CRCS=1 and review the change with git diff.
#include "../support/render_tool.h"

#include <set>

namespace {

struct ShowRun {
    int status = -1;
    std::vector<IndexFrame> frames;
    std::string dir;
};

const std::string crcTablePath = std::string(KLV_SOURCE_DIR) + "/tests/scenes/show_frame_crcs.tsv";
constexpr uint32_t sceneStartOrder[10] = {0, 4, 8, 12, 16, 18, 22, 24, 28, 31};

// The whole show at this mix rate (0 = mute), once per rate for this file.
const ShowRun& wholeShow(int mixRate) {
    static ShowRun runs[2];
    ShowRun& run = runs[mixRate ? 1 : 0];
    if (!run.dir.empty()) return run;
    run.dir = makeScratchDir("show");
    ToolRun tool = runRenderTool(run.dir, "--no-cache --rate " + std::to_string(mixRate) +
                                              (mixRate ? " --audio show.wav" : ""));
    run.status = tool.status;
    run.frames = tool.frames;
    return run;
}

// Every scene shows each of its orders, in scene order, and goes on to its
// end order for at most one frame; the show's last frame is at order 31.
void expectEveryScenePlaysItsOrders(const ShowRun& run) {
    ASSERT_EQ(run.status, 0);
    ASSERT_FALSE(run.frames.empty());
    std::set<uint32_t> seen[9];
    int framesAtEnd[9] = {};
    int scene = -1;
    for (const IndexFrame& f : run.frames) {
        if (f.scene < 0) continue;
        ASSERT_LE(f.scene, 8);
        ASSERT_GE(f.scene, scene) << "frame " << f.frame;
        scene = f.scene;
        ASSERT_GE(f.order, sceneStartOrder[scene]) << "frame " << f.frame;
        ASSERT_LE(f.order, sceneStartOrder[scene + 1]) << "frame " << f.frame;
        if (f.order == sceneStartOrder[scene + 1]) ++framesAtEnd[scene];
        seen[scene].insert(f.order);
    }
    for (int s = 0; s < 9; ++s) {
        for (uint32_t o = sceneStartOrder[s]; o < sceneStartOrder[s + 1]; ++o)
            EXPECT_TRUE(seen[s].count(o)) << "scene " << s << " never showed order " << o;
        EXPECT_LE(framesAtEnd[s], 1) << "scene " << s;
    }
    EXPECT_EQ(run.frames.back().scene, 8);
    EXPECT_EQ(run.frames.back().order, 31u);
}

uint32_t readLe32(const std::string& data, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(data[at + i]);
    return v;
}

}  // namespace

TEST(WholeShow, MuteEverySceneRunsOverItsOrdersAndTheShowEndsAtOrder31) {
    const ShowRun& run = wholeShow(0);
    expectEveryScenePlaysItsOrders(run);
    EXPECT_EQ(run.frames.back().clockMs, 194432u);  // 31 orders of 6272 ms
}

TEST(WholeShow, FramesAtFixedTimesMatchTheReviewedTable) {
    const ShowRun& run = wholeShow(0);
    ASSERT_EQ(run.status, 0);
    expectFrameCrcTable(run.frames, crcTablePath);
}

// With sound the clock is what the audio thread publishes from the block
// being heard: the show reaches order 31 as the recorded audio ends.
TEST(WholeShow, WithSoundAt44100HzThePictureEndsWithTheMusicHeard) {
    const ShowRun& run = wholeShow(44100);
    expectEveryScenePlaysItsOrders(run);
    std::string wav = readFile(run.dir + "/show.wav");
    ASSERT_GE(wav.size(), 44u);
    ASSERT_EQ(readLe32(wav, 24), 44100u);
    double heardMs = readLe32(wav, 40) / 4.0 / 44.1;
    EXPECT_NEAR(heardMs, double(run.frames.back().timeMs), 100.0);
    // Orders and rows only move forward, frame after frame.
    for (size_t i = 1; i < run.frames.size(); ++i) {
        const IndexFrame& a = run.frames[i - 1];
        const IndexFrame& b = run.frames[i];
        ASSERT_TRUE(b.order > a.order || (b.order == a.order && b.row >= a.row)) << "frame " << b.frame;
    }
}
