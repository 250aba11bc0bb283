// The sound device going away in the middle of the show (--fail audio-at:
// no device opens afterwards, so the 1 ms timer stands in; --fail
// audio-moves-at: another default device takes over; --fail audio-dies-at:
// every device opened after it dies at once). The show must go on
// in step to its normal end, or to Escape, and what is heard on the new
// device must carry on from the song position that was being heard.
#include "../support/render_tool.h"

#include <algorithm>

namespace {

std::string scratchDir() {
    static std::string dir = makeScratchDir("device-loss");
    return dir;
}

ToolRun render(const std::string& arguments) { return runRenderTool(scratchDir(), arguments); }

// The frames presented after the loss follow each other within 100 virtual
// ms, and the clock never goes back.
void expectSteadyAfter(const std::vector<IndexFrame>& frames, uint64_t lostAtMs, const std::string& what) {
    const IndexFrame* previous = nullptr;
    size_t after = 0;
    for (const IndexFrame& f : frames) {
        if (previous && f.timeMs > lostAtMs) {
            ++after;
            EXPECT_LE(f.timeMs - previous->timeMs, 100u) << what << ": frame " << f.frame << " at " << f.timeMs;
            EXPECT_GE(f.clockMs, previous->clockMs) << what << ": frame " << f.frame;
        }
        previous = &f;
    }
    EXPECT_GT(after, 100u) << what << ": the show went on after the loss";
}

std::string pcmOf(const std::string& wavPath) {
    std::string data = readFile(wavPath);
    return data.size() >= 44 ? data.substr(44) : std::string();
}

}  // namespace

TEST(DeviceLost, TheShowGoesOnInStepToOrder31) {
    // In step: the show ends when it would have without the loss, give or
    // take the 20 ms block heard again (and a poll's 5 ms).
    ToolRun unbroken = render("--rate 11025");
    ASSERT_EQ(unbroken.status, 0) << unbroken.errors;
    ASSERT_FALSE(unbroken.frames.empty());
    // audio-dies-at: every device opened after the loss dies at once, which
    // used to be reopened without end while the song stood still.
    for (const char* fault : {"audio-at", "audio-moves-at", "audio-dies-at"}) {
        const std::string options = std::string("--rate 11025 --fail ") + fault + " 20000";
        ToolRun run = render(options);
        ASSERT_EQ(run.status, 0) << options << ": " << run.errors;
        ASSERT_FALSE(run.frames.empty()) << options;
        EXPECT_EQ(run.frames.back().order, 31u) << options;
        EXPECT_EQ(run.frames.back().scene, 8) << options;
        EXPECT_GE(run.frames.back().timeMs, unbroken.frames.back().timeMs) << options;
        EXPECT_LE(run.frames.back().timeMs, unbroken.frames.back().timeMs + 50) << options;
        expectSteadyAfter(run.frames, 20000, options);
    }
}

TEST(DeviceLost, EscapeStillEndsTheShowAfterTheLoss) {
    for (const char* fault : {"audio-at", "audio-moves-at"}) {
        const std::string options = std::string("--rate 11025 --quit-at-ms 12000 --fail ") + fault + " 5000";
        ToolRun run = render(options);
        ASSERT_EQ(run.status, 0) << options << ": " << run.errors;
        ASSERT_FALSE(run.frames.empty()) << options;
        for (const IndexFrame& f : run.frames) EXPECT_LE(f.timeMs, 12001u) << options << ": a frame after Escape";
        EXPECT_GE(run.frames.back().timeMs + 100, 12000u) << options << ": frames until Escape";
        expectSteadyAfter(run.frames, 5000, options);
    }
}

TEST(DeviceLost, ANewDeviceHearsTheSongOnFromTheBlockBeingHeard) {
    // Heard until the loss as without it; then, from the start of the 20 ms
    // block that was playing, exactly what the unbroken run heard.
    const std::string normal = scratchDir() + "/normal.wav", moved = scratchDir() + "/moved.wav";
    ToolRun first = render("--rate 22050 --until-ms 9000 --audio " + normal);
    ToolRun second = render("--rate 22050 --until-ms 9000 --fail audio-moves-at 6000 --audio " + moved);
    ASSERT_EQ(first.status, 0) << first.errors;
    ASSERT_EQ(second.status, 0) << second.errors;
    const std::string a = pcmOf(normal), b = pcmOf(moved);
    size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    ASSERT_GT(common, 22050u * 4 * 3) << "the first seconds are heard as without the loss";
    ASSERT_LT(common, b.size()) << "something was heard after the loss";
    const size_t blockBytes = 444 * 4;  // 20 ms at 22,050 Hz
    const size_t resumedAt = common / blockBytes * blockBytes;
    // The broken run ends a little later: the block heard twice.
    const size_t length = std::min(b.size() - common, a.size() - resumedAt);
    ASSERT_GT(length, 22050u * 4) << "at least a second heard on the new device";
    EXPECT_TRUE(b.compare(common, length, a, resumedAt, length) == 0)
        << "after the loss at byte " << common << " the new device does not play on from byte " << resumedAt;
}

TEST(DeviceLost, AMissingOrBadLossTimeIsNamedInOneLine) {
    for (const char* options : {"--fail audio-at", "--fail audio-at soon", "--fail audio-moves-at -5"}) {
        ToolRun run = runRenderTool(scratchDir(), options, false);
        EXPECT_EQ(run.status, 2) << options;
        const std::string first = run.errors.substr(0, run.errors.find('\n'));
        EXPECT_NE(first.find("--fail audio-"), std::string::npos) << options << ": " << first;
    }
}
