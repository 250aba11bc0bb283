// kelvarin-render's options as its reader takes them: each kind of value,
// both spellings, a repeat, the options that only go together, and each
// kind of refusal in the one line said.
#include "app/render/options.h"
#include "app/render/video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The status is -1 when the command line was taken and the program may go on, 0 after --help, and
// 2 after a refusal.
struct Outcome {
    int status;
    RenderOptions options;
    std::string err;
};

// Reads one command line into fresh options and captures what goes to standard error meanwhile, so
// a test can compare that text as a whole.
Outcome readRender(std::vector<const char*> words) {
    words.insert(words.begin(), "kelvarin-render");
    Outcome o;
    testing::internal::CaptureStderr();
    o.status = readRenderCommandLine(int(words.size()), const_cast<char**>(words.data()), o.options);
    o.err = testing::internal::GetCapturedStderr();
    return o;
}

}  // namespace

TEST(RenderOptions, EachKindOfValueIsTaken) {
    // The values also have to agree with each other: --every comes with --frames, and --from-ms 0
    // lies before --until-ms 900. A row added here must keep to those rules or the whole line is
    // refused.
    Outcome o = readRender({"--mode", "640x480x16", "--rate=22050", "--interlaced", "--no-cache", "--dir", "d",
                            "--index", "-", "--frames", "f", "--every", "3", "--audio", "a.wav", "--video", "v.MKV",
                            "--video-height", "480", "--video-fps", "source", "--from-ms", "0", "--until-ms=900",
                            "--quit-at-ms", "800", "--fail", "audio-moves-at", "500", "--stats", "s.tsv", "--quiet",
                            "--dump-textures", "t"});
    ASSERT_EQ(o.status, -1) << o.err;
    const RenderOptions& r = o.options;
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 480);
    EXPECT_EQ(r.bitsPerPixel, 16);
    EXPECT_EQ(r.mixRate, 22050);
    EXPECT_TRUE(r.interlaced && r.noCache && r.quiet);
    EXPECT_EQ(r.directory, "d");
    EXPECT_EQ(r.indexPath, "-") << "a lone dash is a value";
    EXPECT_EQ(r.framesDirectory, "f");
    EXPECT_EQ(r.every, 3);
    EXPECT_EQ(r.audioPath, "a.wav");
    // The ending is matched whatever its case, yet the path keeps the spelling it was given.
    EXPECT_EQ(r.videoPath, "v.MKV");
    EXPECT_EQ(r.videoHeight, 480);
    // The word source is stored as a special value in the same field that otherwise holds a number
    // of frames per second.
    EXPECT_EQ(r.videoFps, videoSourceFps);
    EXPECT_EQ(r.fromMs, 0);
    EXPECT_EQ(r.untilMs, 900);
    EXPECT_EQ(r.quitAtMs, 800);
    // One --fail choice is spread over three fields: the time of the loss, whether the device
    // returns, and whether it dies again. audio-moves-at 500 sets the time and the return but
    // leaves the last one false.
    EXPECT_EQ(r.audioLostAtMs, 500);
    EXPECT_TRUE(r.audioReturns);
    EXPECT_FALSE(r.audioDiesAgain);
    EXPECT_EQ(r.statsPath, "s.tsv");
    EXPECT_EQ(r.dumpTexturesDirectory, "t");
    EXPECT_EQ(o.err, "");
}

// A later option overrides an earlier one, the device's fate included.
TEST(RenderOptions, TheLastOfARepeatCounts) {
    // Each later choice has to set all three fields, not just the time. In the first row
    // audio-dies-at turns both flags on, and audio-at 7 must turn them off again; otherwise the
    // device would still return after a plain loss.
    const struct {
        std::vector<const char*> words;
        int64_t lostAtMs;
        bool returns, diesAgain;
    } cases[] = {
        {{"--fail", "audio-dies-at", "5", "--fail=audio-at", "7"}, 7, false, false},
        {{"--fail=audio-at", "7", "--fail", "audio-dies-at", "5"}, 5, true, true},
        {{"--fail", "audio-dies-at", "5", "--fail", "audio-moves-at", "6"}, 6, true, false},
    };
    for (const auto& c : cases) {
        Outcome o = readRender(c.words);
        ASSERT_EQ(o.status, -1) << o.err;
        EXPECT_EQ(o.options.audioLostAtMs, c.lostAtMs) << c.lostAtMs;
        EXPECT_EQ(o.options.audioReturns, c.returns) << c.lostAtMs;
        EXPECT_EQ(o.options.audioDiesAgain, c.diesAgain) << c.lostAtMs;
    }
    // The second mode names no depth, so bitsPerPixel becomes 32 instead of keeping the 24 of the
    // mode it replaces. --rate 0 is a valid value here, overridden by 11025.
    Outcome mode = readRender({"--mode", "800x600x24", "--mode=320x240", "--rate", "0", "--rate", "11025"});
    ASSERT_EQ(mode.status, -1) << mode.err;
    EXPECT_EQ(mode.options.height, 240);
    EXPECT_EQ(mode.options.bitsPerPixel, 32);
    EXPECT_EQ(mode.options.mixRate, 11025);
}

TEST(RenderOptions, ARefusedCommandLineIsOneLineAndStatusTwo) {
    // Several rows sit just past a limit: 52 where 51 is the highest, 241 after 240, an odd 121,
    // and 2147483648, one more than a signed 32-bit number holds. Zero is refused for --until-ms
    // but accepted for --from-ms, and equal times are refused because the start must lie before
    // the end.
    const struct {
        std::vector<const char*> words;
        const char* said;  // between "kelvarin-render: " and "; try kelvarin-render --help"
    } cases[] = {
        // unknown
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--frobnicate=1"}, "unknown option --frobnicate"},
        {{"extra"}, "unknown option extra"},
        // bad values
        {{"--mode", "320x200x8"},
         "bad value for --mode: '320x200x8' (320x200, 320x240, 640x480 or 800x600, optionally x32, x24 or x16)"},
        {{"--rate", "48000"}, "bad value for --rate: '48000' (44100, 22050, 11025 or 0)"},
        {{"--every", "0", "--frames", "f"}, "bad value for --every: '0' (a whole number of at least 1)"},
        {{"--until-ms", "0"}, "bad value for --until-ms: '0' (milliseconds, at least 1)"},
        {{"--quit-at-ms", "1.5"}, "bad value for --quit-at-ms: '1.5' (milliseconds)"},
        {{"--from-ms", "-1"}, "bad value for --from-ms: '-1' (milliseconds)"},
        {{"--from-ms", "2147483648"}, "bad value for --from-ms: '2147483648' (milliseconds)"},
        {{"--video-height", "121"}, "bad value for --video-height: '121' (an even number of lines from 120 to 4320)"},
        {{"--video-fps", "241"}, "bad value for --video-fps: '241' (frames per second from 1 to 240, or source)"},
        {{"--crf", "52"}, "bad value for --crf: '52' (1 to 51; lower is better)"},
        {{"--fail", "sometimes"},
         "bad value for --fail: 'sometimes' (display, audio, audio-at MS, audio-moves-at MS or audio-dies-at MS)"},
        {{"--fail", "audio-at", "soon"}, "bad value for --fail audio-at: 'soon' (milliseconds)"},
        // missing and empty values, flags with one
        {{"--index"}, "missing value for --index (FILE)"},
        {{"--index", "--quiet"}, "missing value for --index (FILE)"},
        {{"--fail=audio-dies-at"}, "missing value for --fail audio-dies-at (milliseconds)"},
        {{"--dir="}, "empty value for --dir"},
        {{"--quiet=yes"}, "option --quiet takes no value"},
        // options that only go together
        {{"--every", "2"}, "option --every needs --frames DIR: it chooses which frames are written"},
        {{"--from-ms", "5", "--until-ms", "5"}, "--from-ms 5 is not before --until-ms 5"},
        {{"--crf", "20"}, "--crf needs --video FILE"},
        {{"--video", "v.mkv", "--crf", "20"}, "--crf applies to .mp4 only: .mkv is lossless"},
        {{"--video", "v.avi"},
         "--video v.avi: the name must end in .mp4 (H.264 and AAC) or .mkv (lossless FFV1 and FLAC)"},
    };
    for (const auto& c : cases) {
        Outcome o = readRender(c.words);
        EXPECT_EQ(o.status, 2) << c.said;
        // The whole captured text is compared, so a second line, a missing newline or any other
        // output on standard error fails the case.
        EXPECT_EQ(o.err, std::string("kelvarin-render: ") + c.said + "; try kelvarin-render --help\n");
    }
}

// --help describes the build it comes from: the cache's place on this
// system, and the video options only where the build can make a video
// (the Windows build cannot: it writes frames and sound for an encoder).
TEST(RenderOptions, HelpDescribesThisBuild) {
    // The help goes to standard output, which readRender does not capture. The two streams are
    // captured separately, so one capture can run inside the other.
    testing::internal::CaptureStdout();
    Outcome o = readRender({"--help"});
    const std::string help = testing::internal::GetCapturedStdout();
    ASSERT_EQ(o.status, 0);
#ifdef _WIN32
    // The place must appear in the help and elsewhere must not, so text meant for the other system
    // is caught as well.
    const char* place = "%LOCALAPPDATA%\\kelvarin\\";
    const char* elsewhere = "XDG_CACHE_HOME";
    const bool video = false;
#else
    const char* place = "$XDG_CACHE_HOME/kelvarin/";
    const char* elsewhere = "LOCALAPPDATA";
    const bool video = true;
#endif
    EXPECT_NE(help.find(place), std::string::npos) << help;
    EXPECT_EQ(help.find(elsewhere), std::string::npos) << help;
    // Comparing the search result with video checks both directions: the options must be listed
    // where video is true and absent where it is false.
    for (const char* option : {"--video", "--crf", "--video-height", "--video-fps"})
        EXPECT_EQ(help.find(option) != std::string::npos, video) << option << " in:\n" << help;
    // These are expected on both systems, whatever video says.
    for (const char* option : {"--dir", "--index", "--frames", "--audio", "--dump-textures", "--fail audio-at"})
        EXPECT_NE(help.find(option), std::string::npos) << option << " in:\n" << help;
}
