// kelvarin-render end to end on the virtual clock: the frame index's timing,
// orders and scenes, determinism, every exit path and the option errors.
// The mute clock is used where the music does not matter: it is the fastest.
#include "../support/render_tool.h"

#ifndef _WIN32
#include <png.h>
#endif
#include <sys/stat.h>

#include <filesystem>

namespace {

// The static local is made on the first call and then kept, so all tests in this file write into
// one directory. That is why output names differ from test to test.
std::string scratchDir() {
    static std::string dir = makeScratchDir("render-test");
    return dir;
}

// Tests that look at run.frames leave withIndex at true. The two callers that pass false check
// only the status and the error text.
ToolRun render(const std::string& arguments, bool withIndex = true) {
    return runRenderTool(scratchDir(), arguments, withIndex);
}

// A 256 x 256 PNG's pixels as grey bytes (RGB pictures: their red), read
// with libpng, or in the Windows build (which has none) from the stored
// blocks its own writer makes. Empty when the file cannot be read.
std::vector<uint8_t> readTexturePng(const std::string& path) {
#ifdef _WIN32
    std::string png = readFile(path);
    // The least that can be a picture here: 8 signature bytes, the 25-byte IHDR chunk and one
    // empty 12-byte chunk. A chunk's type follows its 4-byte length, which puts IHDR's at 12.
    if (png.size() < 33 + 12 || png.compare(12, 4, "IHDR") != 0) return {};
    // Byte 25 is the colour type, after the width at 16, the height at 20 and the bit depth at 24.
    // Zero is greyscale; any other value is read as three bytes a pixel.
    const bool grey = png[25] == 0;
    const size_t pixelBytes = grey ? 1 : 3;
    std::string idat;
    // Walks the chunks after the signature. Each has 12 bytes around its data: length, type and
    // checksum, 4 bytes each.
    for (size_t at = 8; at + 12 <= png.size();) {
        // PNG lengths are big-endian. Without the uint8_t casts a byte of 128 or more could be
        // sign-extended where char is signed and spoil the sum.
        size_t length = (size_t(uint8_t(png[at])) << 24) | (size_t(uint8_t(png[at + 1])) << 16) |
                        (size_t(uint8_t(png[at + 2])) << 8) | size_t(uint8_t(png[at + 3]));
        // The compressed stream may be split over several IDAT chunks, even in the middle of a
        // block, so it is joined before any block is parsed.
        if (png.compare(at + 4, 4, "IDAT") == 0) idat += png.substr(at + 8, length);
        at += 12 + length;
    }
    std::string raw;
    for (size_t at = 2; at + 5 <= idat.size();) {  // stored blocks after the two-byte zlib header
        // A stored block starts with a flag byte, a little-endian 16-bit length and that length's
        // complement, hence the 5 bytes skipped before the data.
        size_t count = size_t(uint8_t(idat[at + 1])) | (size_t(uint8_t(idat[at + 2])) << 8);
        // The lowest bit marks the final block. What follows it is the zlib checksum, not another
        // block header.
        bool last = idat[at] & 1;
        raw += idat.substr(at + 5, count);
        at += 5 + count;
        if (last) break;
    }
    // Each row carries a filter byte before its pixels, so a grey picture unpacks to 256 x 257 =
    // 65,792 bytes and an RGB one to 256 x 769 = 196,864. The loop below steps over the filter
    // byte without undoing a filter, so it suits rows stored with filter 0.
    if (raw.size() != 256 * (1 + 256 * pixelBytes)) return {};
    std::vector<uint8_t> out;
    for (size_t y = 0; y < 256; ++y)
        for (size_t x = 0; x < 256; ++x) out.push_back(uint8_t(raw[y * (1 + 256 * pixelBytes) + 1 + x * pixelBytes]));
    return out;
#else
    png_image image{};
    // libpng refuses the structure unless the version is set before the read begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()) || image.width != 256 || image.height != 256) return {};
    // The format has to be chosen before PNG_IMAGE_SIZE, which works out the buffer from it: one
    // byte a pixel, 65,536 in all.
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) return {};
    return grey;
#endif
}

}  // namespace

TEST(RenderTool, MuteShowPlaysTheScenesInOrderAndEndsAtOrder31) {
    ToolRun run = render("--rate 0 --no-cache");
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_FALSE(run.frames.empty());
    const IndexFrame& last = run.frames.back();
    // 31 x 6272: under the mute clock an order lasts 6272 ms, so this is the very start of order
    // 31.
    EXPECT_EQ(last.clockMs, 194432u);
    EXPECT_EQ(last.order, 31u);
    EXPECT_EQ(last.scene, 8);
    const uint32_t startOrder[9] = {0, 4, 8, 12, 16, 18, 22, 24, 28};
    // Starting below every real scene makes the first scene frame count as a change, so its order
    // is checked too.
    int scene = -1;
    for (size_t i = 0; i < run.frames.size(); ++i) {
        const IndexFrame& l = run.frames[i];
        ASSERT_EQ(l.frame, i);
        if (l.scene < 0) continue;  // start-up frames
        ASSERT_GE(l.scene, scene) << "scenes never go back";
        if (l.scene != scene) {
            scene = l.scene;
            EXPECT_EQ(l.order, startOrder[scene]) << "first frame of scene " << scene;
        }
        EXPECT_GE(l.order, startOrder[scene]);
        // The upper bound is inclusive because the last frame of a scene may already carry the
        // next scene's first order. Scene 8 has no following entry in startOrder, so it is left
        // out.
        if (scene < 8) {
            EXPECT_LE(l.order, startOrder[scene + 1]) << "frame " << i;
        }
    }
    EXPECT_EQ(scene, 8);
}

// Runs each option set twice, once mute and once with sound, and compares the frames one by one
// and the audio files byte for byte. Equal frame counts are asserted first, since the loop indexes
// both lists with one counter.
TEST(RenderTool, SameOptionsGiveTheSameIndexAndAudio) {
    for (const char* options : {"--rate 0 --no-cache --until-ms 15000", "--rate 22050 --no-cache --until-ms 6000"}) {
        std::string a = scratchDir() + "/same-a.wav", b = scratchDir() + "/same-b.wav";
        ToolRun first = render(std::string(options) + " --audio " + a);
        ToolRun second = render(std::string(options) + " --audio " + b);
        ASSERT_EQ(first.status, 0) << first.errors;
        ASSERT_EQ(first.frames.size(), second.frames.size()) << options;
        for (size_t i = 0; i < first.frames.size(); ++i) {
            EXPECT_EQ(first.frames[i].timeMs, second.frames[i].timeMs);
            EXPECT_EQ(first.frames[i].clockMs, second.frames[i].clockMs);
            EXPECT_EQ(first.frames[i].crc, second.frames[i].crc) << options << " frame " << i;
        }
        EXPECT_EQ(readFile(a), readFile(b)) << options;
    }
}

TEST(RenderTool, UntilEndsTheShowNormallyAtThatClockTime) {
    ToolRun run = render("--rate 0 --until-ms 7000");
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_FALSE(run.frames.empty());
    EXPECT_GE(run.frames.back().clockMs, 7000u);
    // The show can only stop on a frame, so the last clock may overshoot a little: 7063 passes,
    // 7064 does not.
    EXPECT_LT(run.frames.back().clockMs, 7000u + 64);
}

TEST(RenderTool, EscapeAtAnyMomentEndsWithStatusZero) {
    // During start-up, in the first frames, inside a scene, right at a scene
    // change (order 4 under the mute clock), and with sound on.
    const struct {
        const char* options;
        int64_t quitAtMs;
    } cases[] = {{"--rate 0", 0},     {"--rate 0", 1},        {"--rate 0", 2},     {"--rate 0", 40},
                 {"--rate 0", 10001}, {"--rate 0", 4 * 6272}, {"--rate 0", 25089}, {"--rate 44100", 3000},
                 {"--rate 11025", 1}};
    for (const auto& c : cases) {
        ToolRun run = render(std::string(c.options) + " --quit-at-ms " + std::to_string(c.quitAtMs));
        EXPECT_EQ(run.status, 0) << c.options << " quit at " << c.quitAtMs << ": " << run.errors;
        // One millisecond of grace: for a quit at 3000 a frame at 3001 passes and one at 3002
        // fails. A run that quits before its first frame has nothing to check here and rests on
        // its status.
        for (const IndexFrame& l : run.frames) EXPECT_LE(l.timeMs, uint64_t(c.quitAtMs) + 1) << "a frame after Escape";
    }
}

TEST(RenderTool, FailuresShowTheirMessageAndExitWithStatusTwo) {
    const struct {
        const char* options;
        const char* message;
    } cases[] = {
        {"--fail display", "error: video..."},
        {"--fail display --rate 0", "error: video..."},
        {"--fail audio", "error: audio..."},
        {"--fail audio --rate 0", "error: audio..."},  // the 1 ms timer cannot start
    };
    for (const auto& c : cases) {
        ToolRun run = render(c.options);
        EXPECT_EQ(run.status, 2) << c.options;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.options << ": " << run.errors;
        EXPECT_EQ(run.errors.find("released"), std::string::npos) << run.errors;
        // Start-up frames carry scene -1 and are allowed; an empty index passes as well.
        for (const IndexFrame& l : run.frames) EXPECT_EQ(l.scene, -1) << "no scene after a failure";
    }
}

TEST(RenderTool, BadOptionsAreNamedInOneLine) {
    for (const char* options : {"--bogus", "--mode 1024x768", "--mode 320x200x8", "--rate 48000", "--every 0",
                                "--fail network", "--until-ms", "--quit-at-ms -5", "--index", "--index --quiet",
                                "--every 4", "-x"}) {
        ToolRun run = render(options, false);
        EXPECT_EQ(run.status, 2) << options;
        // The first newline must also be the last character. For empty output both sides equal
        // npos, so it is the prefix check below that rejects a silent failure.
        EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
        EXPECT_EQ(run.errors.find("kelvarin-render:"), 0u) << run.errors;
        EXPECT_NE(run.errors.find("try kelvarin-render --help"), std::string::npos) << run.errors;
        // Keeps the option without its value: "--rate 48000" gives "--rate". Without a space find
        // returns npos and the whole text is kept.
        std::string name = std::string(options).substr(0, std::string(options).find(' '));
        EXPECT_NE(run.errors.find(name), std::string::npos) << options << ": " << run.errors;
    }
}

TEST(RenderTool, VideoWithoutFfmpegIsAnError) {
    // The PATH override hides an installed ffmpeg from the tool. The relative names out.mp4 and
    // video.err are looked up in the scratch directory afterwards, so the command has to run
    // there.
    std::string command =
        renderToolCommand(scratchDir(), "PATH=/nonexistent") + " --quiet --rate 0 --video out.mp4 2>video.err";
    EXPECT_EQ(commandStatus(std::system(command.c_str())), 2);
    std::string errors = readFile(scratchDir() + "/video.err");
    EXPECT_NE(errors.find("ffmpeg"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(scratchDir() + "/out.mp4")) << "nothing is written";
}

TEST(RenderTool, FramesAreWrittenAtTheDisplayResolution) {
    const struct {
        const char* mode;
        int width, height;
    } modes[] = {{"320x200", 320, 200}, {"320x240x16", 320, 240}, {"640x480x24", 640, 480}, {"800x600", 800, 600}};
    for (const auto& m : modes) {
        // A directory for each mode, so that a picture left by one mode cannot pass for another's.
        std::string dir = scratchDir() + "/frames-" + m.mode;
        ToolRun run = render(std::string("--rate 0 --until-ms 300 --every 4 --mode ") + m.mode + " --frames " + dir);
        ASSERT_EQ(run.status, 0) << run.errors;
        std::string png = readFile(dir + "/000004.png");
        // The height field ends at byte 23, so more than 24 bytes keeps both be32 reads inside the
        // string.
        ASSERT_GT(png.size(), 24u) << m.mode;
        auto be32 = [&](size_t at) {
            return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
                   (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
        };
        // Width and height are the first two fields of IHDR's data, at bytes 16 and 20.
        EXPECT_EQ(be32(16), uint32_t(m.width)) << m.mode;
        EXPECT_EQ(be32(20), uint32_t(m.height)) << m.mode;
        struct stat st;
        EXPECT_NE(stat((dir + "/000005.png").c_str(), &st), 0) << "--every 4 keeps only every fourth frame";
    }
}

// The bank right after the texture phase: every slot as a 256 x 256 PNG,
// row 0 at the top (the first text texture's lines start in its top rows),
// and the run ends there without a scene frame.
TEST(RenderTool, DumpTexturesWritesEverySlotAndStops) {
    std::string dir = scratchDir() + "/textures";
    ToolRun run = render("--rate 0 --no-cache --dump-textures " + dir);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "") << "--quiet says nothing";
    for (const IndexFrame& l : run.frames) EXPECT_EQ(l.scene, -1);
    std::vector<uint8_t> text;
    for (int slot = 0; slot < 32; ++slot) {
        char name[16];
        std::snprintf(name, sizeof name, "/%02d.png", slot);
        std::vector<uint8_t> grey = readTexturePng(dir + name);
        ASSERT_EQ(grey.size(), 256u * 256u) << name << ": a 256 x 256 picture";
        // Slot 17 is the text texture whose rows are examined below.
        if (slot == 17) text = grey;
    }
    // Counts pixels brighter than 128 in a band of rows. The two checks tell up from down: the top
    // 32 rows must hold more than 200 of their 8192, the bottom 32 none, so a picture written
    // upside down fails.
    auto brightIn = [&](int firstRow, int rows) {
        int bright = 0;
        for (int i = firstRow * 256; i < (firstRow + rows) * 256; ++i) bright += text[i] > 128;
        return bright;
    };
    EXPECT_GT(brightIn(0, 32), 200);
    EXPECT_EQ(brightIn(224, 32), 0);

    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool meets it.
    std::ofstream(scratchDir() + "/a-file") << "not a directory";
    ToolRun refused = render("--rate 0 --dump-textures " + scratchDir() + "/a-file", false);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.errors.find("textures directory"), std::string::npos) << refused.errors;
}

TEST(RenderTool, AudioFileHoldsWhatWasPlayedAtTheMixRate) {
    std::string wav = scratchDir() + "/heard.wav";
    ToolRun run = render("--rate 22050 --until-ms 4000 --audio " + wav);
    ASSERT_EQ(run.status, 0) << run.errors;
    std::string data = readFile(wav);
    // 44 bytes is the plain WAV header; the reads at 24 and 40 below rely on it being there.
    ASSERT_GE(data.size(), 44u);
    auto le32 = [&](size_t at) {
        return uint32_t(uint8_t(data[at])) | (uint32_t(uint8_t(data[at + 1])) << 8) |
               (uint32_t(uint8_t(data[at + 2])) << 16) | (uint32_t(uint8_t(data[at + 3])) << 24);
    };
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(24), 22050u);
    // Byte 40 holds the size of the sample data. It must cover everything after the header, so it
    // has to match the finished file's length.
    EXPECT_EQ(le32(40), data.size() - 44);
    // At least the four seconds of music that were heard.
    EXPECT_GE(le32(40), 4u * 22050 * 4);
}

TEST(RenderTool, VideoIsSixtyFramesPerSecondWithSound) {
    // The shell returns non-zero if either program is missing, and the test is then skipped, not
    // failed.
    if (std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string video = scratchDir() + "/show.mp4";
    ToolRun run = render("--rate 22050 --until-ms 2000 --video " + video);
    ASSERT_EQ(run.status, 0) << run.errors;
    std::string probe = scratchDir() + "/probe.txt";
    std::string command = "ffprobe -v error -show_entries stream=codec_type,r_frame_rate -of csv=p=0 " + video + " >" +
                          probe;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string streams = readFile(probe);
    // ffprobe prints one line for each stream, with the frame rate as a fraction, so 60 frames a
    // second reads 60/1.
    EXPECT_NE(streams.find("video,60/1"), std::string::npos) << streams;
    EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
}
