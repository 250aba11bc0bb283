// The viewer's controls on the virtual clock: after a pause or a seek the
// frames and the sound are the straight run's from the sought show time on,
// and while paused or seeking the sound is silent and no frame is shown.
// Short stretches (scene 0 into scene 1) keep the runs cheap.
#include "../support/render_tool.h"

#include <algorithm>

namespace {

std::string scratchDir() {
    static std::string dir = makeScratchDir("seek-test");
    return dir;
}

constexpr uint32_t rate = 22050;
constexpr const char* common = "--rate 22050 --until-ms 29000";

struct RecordedRun {
    ToolRun tool;
    std::string wav;  // the samples, without the header
};

RecordedRun render(const std::string& name, const std::string& controls) {
    const std::string wav = scratchDir() + "/" + name + ".wav";
    RecordedRun run{runRenderTool(scratchDir(), std::string(common) + " --audio " + wav + " " + controls), {}};
    run.wav = readFile(wav);
    if (run.wav.size() >= 44) run.wav.erase(0, 44);
    return run;
}

const RecordedRun& straightRun() {
    static RecordedRun run = render("straight", "");
    return run;
}

// The straight run's scene frames (start-up frames are left out).
std::vector<IndexFrame> sceneFrames(const std::vector<IndexFrame>& frames) {
    std::vector<IndexFrame> scene;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(scene), [](const IndexFrame& f) { return f.scene >= 0; });
    return scene;
}

// Virtual time of the first scene frame: show time 0.
uint64_t songStartMs() { return sceneFrames(straightRun().tool.frames).front().timeMs; }

bool sameFrame(const IndexFrame& a, const IndexFrame& b) {
    return a.clockMs == b.clockMs && a.order == b.order && a.row == b.row && a.scene == b.scene && a.crc == b.crc;
}

// The bytes from `at` on with the leading silence skipped.
size_t afterSilence(const std::string& samples, size_t at) {
    while (at < samples.size() && samples[at] == 0) ++at;
    return at - at % 4;
}

// One control of a run and what follows it up to the next control.
struct SeekCase {
    const char* what;
    std::string controls;
    uint64_t controlMs;     // virtual time of the control
    uint64_t quietUntilMs;  // a pause: no new frame and silence until then (0: none)
    uint32_t targetMs;      // show time from which the straight run goes on
    int firstScene;         // the scene of the first frame after the control
};

// The cases run one after another in one run (a run costs a start-up):
// each is checked up to the next one's control.
void expectStraightRunAfterEach(const std::vector<SeekCase>& cases) {
    const RecordedRun& straight = straightRun();
    std::string controls;
    for (const SeekCase& c : cases) controls += c.controls + " ";
    RecordedRun run = render("cases", controls);
    ASSERT_EQ(run.tool.status, 0) << run.tool.errors;
    const std::vector<IndexFrame> expected = sceneFrames(straight.tool.frames);
    const uint64_t t0 = songStartMs();
    // Where the run's sound is at a virtual time (a few frames off after
    // each control: the device restarts on whole milliseconds).
    auto byteAt = [&](uint64_t virtualMs) { return size_t((virtualMs - t0) * rate / 1000 * 4); };
    const size_t reaction = 5 * rate / 1000 * 4;  // the worker acts within a millisecond of the control
    for (size_t k = 0; k < cases.size(); ++k) {
        const SeekCase& c = cases[k];
        SCOPED_TRACE(c.what);
        const uint64_t endMs = k + 1 < cases.size() ? cases[k + 1].controlMs : UINT64_MAX;
        // After the control: no new frame while paused (a seek while paused
        // shows its target's frame only when the target falls on the first
        // music block of a scene tick; otherwise the frame before the seek
        // stays until the pause ends), then the straight run's frames from
        // the first one at the target on.
        std::vector<IndexFrame> after;
        for (const IndexFrame& f : run.tool.frames)
            if (f.timeMs >= c.controlMs && f.timeMs < endMs) after.push_back(f);
        ASSERT_FALSE(after.empty());
        auto from = std::find_if(expected.begin(), expected.end(),
                                 [&](const IndexFrame& f) { return f.clockMs >= after.front().clockMs; });
        ASSERT_NE(from, expected.end());
        EXPECT_EQ(after.front().scene, c.firstScene);
        const uint64_t targetVirtualMs = t0 + c.targetMs;
        EXPECT_LE(from->timeMs, targetVirtualMs + 40) << "the seek went past its target";
        EXPECT_GE(from->timeMs + 40, targetVirtualMs) << "the seek stopped short of its target";
        const size_t n = std::min(after.size(), size_t(expected.end() - from));
        ASSERT_GT(n, 10u);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(sameFrame(after[i], from[i]))
                << "frame " << i << " after the control: clock " << after[i].clockMs << " " << after[i].crc
                << ", straight " << from[i].clockMs << " " << from[i].crc;
            if (i > 0 && c.quietUntilMs) {
                EXPECT_GE(after[i].timeMs, c.quietUntilMs) << "a frame while paused";
            }
        }

        // The sound: silence, then the straight run's from sample
        // floor(B x rate / 1000) on, up to the next control.
        const size_t quietBytes = c.quietUntilMs ? size_t((c.quietUntilMs - c.controlMs) * rate / 1000 * 4) : 0;
        const size_t resumed = afterSilence(run.wav, byteAt(c.controlMs) + reaction + quietBytes);
        const size_t wanted = afterSilence(straight.wav, size_t(uint64_t(c.targetMs) * rate / 1000) * 4);
        size_t count = std::min(run.wav.size() - resumed, straight.wav.size() - wanted);
        if (endMs != UINT64_MAX) count = std::min(count, byteAt(endMs) - reaction - resumed);
        ASSERT_GT(count, size_t(rate));
        EXPECT_EQ(run.wav.compare(resumed, count, straight.wav, wanted, count), 0) << "the sound after the control";
    }
    // Up to the first control: the straight run itself.
    const size_t before = byteAt(cases.front().controlMs) - reaction;
    EXPECT_EQ(run.wav.compare(0, before, straight.wav, 0, before), 0) << "the sound before the first control";
}

std::string seekAt(uint64_t atMs, uint32_t showMs) {
    return "--seek-at-ms " + std::to_string(atMs) + ":" + std::to_string(showMs);
}

}  // namespace

TEST(Seek, FramesAndSoundAreTheStraightRunsFromTheTarget) {
    const std::vector<IndexFrame> scenes = sceneFrames(straightRun().tool.frames);
    auto firstOfScene1 = std::find_if(scenes.begin(), scenes.end(), [](const IndexFrame& f) { return f.scene == 1; });
    ASSERT_NE(firstOfScene1, scenes.end());
    const uint64_t t0 = songStartMs();
    // The show time at which the straight run presents a frame.
    auto showTime = [&](const IndexFrame& f) { return uint32_t(f.timeMs - t0 - 4); };
    const uint32_t scene1Start = showTime(*firstOfScene1), scene0Last = showTime(*(firstOfScene1 - 2));
    // Virtual times: each case plays at least 1.5 s before the next.
    const std::vector<SeekCase> first = {
        {"forward within a scene", seekAt(t0 + 2000, 9000), t0 + 2000, 0, 9000, 0},
        {"forward into a scene not yet seen", seekAt(t0 + 4000, 27600), t0 + 4000, 0, 27600, 1},
        {"back across scenes", seekAt(t0 + 5500, 6000), t0 + 5500, 0, 6000, 0},
        {"back within a scene", seekAt(t0 + 7500, 3000), t0 + 7500, 0, 3000, 0},
        // The last frame of scene 0 and the first of scene 1 share a clock.
        {"to the first frame of a scene", seekAt(t0 + 9500, scene1Start), t0 + 9500, 0, scene1Start, 0},
        {"to the last frames of a scene", seekAt(t0 + 11500, scene0Last), t0 + 11500, 0, scene0Last, 0},
        {"into the first tick of the song", seekAt(t0 + 13500, 25), t0 + 13500, 0, 25, 0},
        {"to the very start", seekAt(t0 + 15500, 0), t0 + 15500, 0, 0, 0},
        {"paused, then seeking while paused",
         "--pause-at-ms " + std::to_string(t0 + 17500) + ":3000 " + seekAt(t0 + 18500, 15000), t0 + 17500,
         t0 + 20500, 15000, 0},
    };
    expectStraightRunAfterEach(first);
}

TEST(SeekClock, APauseHoldsThePictureAndTheSoundAndLosesNothing) {
    const RecordedRun& straight = straightRun();
    const uint64_t at = songStartMs() + 8000, length = 2500;
    RecordedRun run = render("pause", "--pause-at-ms " + std::to_string(at) + ":" + std::to_string(length));
    ASSERT_EQ(run.tool.status, 0) << run.tool.errors;
    const std::vector<IndexFrame>& frames = run.tool.frames;
    ASSERT_EQ(frames.size(), straight.tool.frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(sameFrame(frames[i], straight.tool.frames[i])) << "frame " << i;
        EXPECT_FALSE(frames[i].timeMs >= at && frames[i].timeMs < at + length) << "a frame while paused";
    }
    // The straight run's sound with length ms of silence in it.
    const size_t silence = size_t(length * rate / 1000 * 4);
    ASSERT_EQ(run.wav.size(), straight.wav.size() + silence);
    size_t start = 0;
    while (start < straight.wav.size() && run.wav[start] == straight.wav[start]) ++start;
    start -= start % 4;
    EXPECT_EQ(run.wav.compare(start, silence, std::string(silence, '\0')), 0);
    EXPECT_EQ(run.wav.compare(start + silence, std::string::npos, straight.wav, start, std::string::npos), 0);
}

TEST(SeekClock, MuteClockSeeksToTheMillisecond) {
    const std::string mute = "--rate 0 --until-ms 29000";
    ToolRun straight = runRenderTool(scratchDir(), mute);
    // Back within scene 0 at 12 s, then ahead into scene 1 at 16 s.
    ToolRun run = runRenderTool(scratchDir(), mute + " " + seekAt(12000, 4000) + " " + seekAt(16000, 27000));
    ASSERT_EQ(straight.status, 0) << straight.errors;
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<IndexFrame> expected = sceneFrames(straight.frames);
    const struct {
        uint64_t fromMs, untilMs;
        uint32_t targetMs;
    } stretches[] = {{12000, 16000, 4000}, {16000, UINT64_MAX, 27000}};
    for (const auto& stretch : stretches) {
        std::vector<IndexFrame> after;
        for (const IndexFrame& f : run.frames)
            if (f.timeMs >= stretch.fromMs && f.timeMs < stretch.untilMs) after.push_back(f);
        auto from = std::find_if(expected.begin(), expected.end(),
                                 [&](const IndexFrame& f) { return f.clockMs >= stretch.targetMs; });
        ASSERT_NE(from, expected.end());
        ASSERT_GT(after.size(), 10u);
        ASSERT_LE(after.size(), size_t(expected.end() - from));
        if (stretch.untilMs == UINT64_MAX) {
            EXPECT_EQ(after.size(), size_t(expected.end() - from));
        }
        for (size_t i = 0; i < after.size(); ++i) ASSERT_TRUE(sameFrame(after[i], from[i])) << "frame " << i;
    }
}

// Every scene's kept entry puts back all that its frames depend on: a
// stretch reached from the entry of the scene before it (on the way
// forward) and the same stretch reached again from its own entry (on the
// way back) show the same frames. Without sound, to keep it quick.
TEST(SeekReplay, EveryScenesEntryRestoresItsWholeState) {
    const uint32_t sceneStartOrders[9] = {0, 4, 8, 12, 16, 18, 22, 24, 28};
    constexpr uint64_t stretchMs = 800, firstMs = 2000;
    std::string controls;
    for (int pass = 0; pass < 2; ++pass)
        for (int scene = 1; scene < 9; ++scene) {
            const uint64_t at = firstMs + (uint64_t(pass) * 8 + uint64_t(scene - 1)) * stretchMs;
            controls += " " + seekAt(at, sceneStartOrders[scene] * 128 * 49 + 5000);
        }
    const uint64_t endMs = firstMs + 16 * stretchMs;
    ToolRun run = runRenderTool(scratchDir(), "--rate 0 --quit-at-ms " + std::to_string(endMs) + controls);
    ASSERT_EQ(run.status, 0) << run.errors;
    auto stretch = [&](uint64_t from) {
        std::vector<IndexFrame> frames;
        for (const IndexFrame& f : run.frames)
            if (f.timeMs >= from && f.timeMs < from + stretchMs - 100) frames.push_back(f);
        return frames;
    };
    for (int scene = 1; scene < 9; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const std::vector<IndexFrame> ahead = stretch(firstMs + uint64_t(scene - 1) * stretchMs);
        const std::vector<IndexFrame> back = stretch(firstMs + uint64_t(scene + 7) * stretchMs);
        ASSERT_GT(ahead.size(), 10u);
        ASSERT_EQ(ahead.front().scene, scene);
        ASSERT_EQ(ahead.size(), back.size());
        for (size_t i = 0; i < ahead.size(); ++i) ASSERT_TRUE(sameFrame(ahead[i], back[i])) << "frame " << i;
    }
}

// The window's keys, without sound (show time is then the clock's
// milliseconds): where each one goes, and the straight run's frames after.
TEST(SeekReplay, TheWindowsKeysGoWhereTheySay) {
    const std::string mute = "--rate 0 --until-ms 40000";
    ToolRun straight = runRenderTool(scratchDir(), mute);
    ASSERT_EQ(straight.status, 0) << straight.errors;
    // Scene 1 is entered at order 4 (clock 25,088 ms) and shows its first
    // frame a millisecond later; a seek to a scene's start shows that frame.
    const uint32_t scene1 = 4 * 128 * 49 + 1;
    const struct {
        const char* key;
        uint64_t atMs;
        uint32_t targetMs;  // the first frame after the key: the straight run's first at or after it,
        int firstScene;     // in this scene
    } cases[] = {
        {"2", 3000, scene1, 1},  // a scene not seen yet
        {"right", 5000, scene1 + 2000 + 10000, 1},
        {"left", 7000, scene1 + 12000 + 2000 - 10000, 1},
        {"pageup", 9000, scene1, 1},  // more than 2 s into the scene: its own start
        {"pageup", 9500, 0, 0},       // in its first 2 s: the scene before
        {"pagedown", 11000, scene1, 1},
        {"home", 13000, 0, 0},
        {"1", 15000, 0, 0},
    };
    std::string keys;
    for (const auto& c : cases) keys += std::string(" --key-at-ms ") + std::to_string(c.atMs) + ":" + c.key;
    ToolRun run = runRenderTool(scratchDir(), mute + keys);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<IndexFrame> expected = sceneFrames(straight.frames);
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(std::string(c.key) + " at " + std::to_string(c.atMs));
        const uint64_t endMs = k + 1 < sizeof cases / sizeof cases[0] ? cases[k + 1].atMs : UINT64_MAX;
        std::vector<IndexFrame> after;
        for (const IndexFrame& f : run.frames)
            if (f.timeMs >= c.atMs && f.timeMs < endMs) after.push_back(f);
        ASSERT_FALSE(after.empty());
        auto from = std::find_if(expected.begin(), expected.end(), [&](const IndexFrame& f) {
            return f.clockMs >= c.targetMs && f.scene == c.firstScene;
        });
        ASSERT_NE(from, expected.end());
        ASSERT_LE(after.size(), size_t(expected.end() - from));
        for (size_t i = 0; i < after.size(); ++i) ASSERT_TRUE(sameFrame(after[i], from[i])) << "frame " << i;
    }
}
