// kelvarin-render --video end to end, checked with ffmpeg and ffprobe: the
// lossless clip decodes to the very frames of the run at their own times,
// with the sound in step; the sizes, aspect, chapters and duration players
// see; and bad values refused before any file is made. The tests skip when
// ffmpeg or ffprobe is missing.
#include "../support/render_tool.h"

#include "kelvarin_version.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

std::string scratchDir() {
    static std::string dir = makeScratchDir("video-test");
    return dir;
}

bool haveFfmpeg() {
    return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

// Standard output of a command run in the scratch directory.
std::string output(const std::string& command) {
    static int counter;
    std::string path = scratchDir() + "/out" + std::to_string(++counter) + ".txt";
    EXPECT_EQ(std::system(("cd " + scratchDir() + " && " + command + " >" + path + " 2>&1").c_str()), 0) << command;
    return readFile(path);
}

// ffprobe's "key=value" lines of the entries asked for.
std::multimap<std::string, std::string> probe(const std::string& file, const std::string& entries) {
    std::istringstream lines(output("ffprobe -v error -show_entries " + entries + " -of default=nw=1 " + file));
    std::multimap<std::string, std::string> values;
    std::string line;
    while (std::getline(lines, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) values.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return values;
}

std::string first(const std::multimap<std::string, std::string>& values, const std::string& key) {
    auto it = values.find(key);
    return it == values.end() ? "(none)" : it->second;
}

std::vector<uint8_t> pngRgb(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    return rgb;
}

std::string pngName(uint64_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(frame));
    return name;
}

}  // namespace

// A 4-second clip inside scene 1 with sound. Every video frame equals the
// PNG of the same presented frame, at that frame's own time; the frame that
// reached --until-ms ends the clip. The FLAC track is the WAV of the same
// run, and both are the whole capture's sound from the clip's first frame
// on: the sound starts with the picture.
TEST(VideoTool, LosslessClipIsTheRunsFramesAtTheirTimesWithItsSound) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const uint32_t fromMs = 30000, untilMs = 34000, rate = 22050;
    std::string dir = scratchDir();
    ToolRun clip = runRenderTool(dir, "--rate 22050 --from-ms 30000 --until-ms 34000 --video-fps source "
                                      "--video clip.mkv --frames clip-frames --audio clip.wav");
    ASSERT_EQ(clip.status, 0) << clip.errors;
    auto start = std::find_if(clip.frames.begin(), clip.frames.end(),
                              [&](const IndexFrame& f) { return f.clockMs >= fromMs; });
    ASSERT_NE(start, clip.frames.end());
    EXPECT_EQ(start->scene, 1) << "the clip starts inside scene 1";
    ASSERT_GE(clip.frames.back().clockMs, untilMs);
    std::vector<IndexFrame> kept(start, clip.frames.end() - 1);  // the last frame is the clip's end
    const uint64_t t0 = kept.front().timeMs, endMs = clip.frames.back().timeMs;

    std::string frameNames = output("ffprobe -v error -select_streams v -show_entries packet=pts -of csv=p=0 clip.mkv");
    std::istringstream times(frameNames);
    std::vector<uint64_t> pts;
    for (uint64_t t; times >> t;) pts.push_back(t);
    ASSERT_EQ(pts.size(), kept.size());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(pts[i], kept[i].timeMs - t0) << "frame " << i;

    output("ffmpeg -v error -i clip.mkv -map 0:v -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y clip.rgb");
    std::string raw = readFile(dir + "/clip.rgb");
    const size_t frameBytes = 320 * 200 * 3;
    ASSERT_EQ(raw.size(), kept.size() * frameBytes);
    ASSERT_GE(kept.size(), 5u);
    for (size_t i = 0; i < kept.size(); ++i) {
        std::vector<uint8_t> png = pngRgb(dir + "/clip-frames" + pngName(kept[i].frame));
        ASSERT_EQ(png.size(), frameBytes) << "frame " << kept[i].frame;
        ASSERT_EQ(std::memcmp(png.data(), raw.data() + i * frameBytes, frameBytes), 0) << "video frame " << i;
    }

    output("ffmpeg -v error -i clip.mkv -map 0:a -f s16le -y clip.pcm");
    std::string sound = readFile(dir + "/clip.pcm"), wav = readFile(dir + "/clip.wav");
    EXPECT_EQ(sound.size(), (endMs - t0) * rate / 1000 * 4) << "the sound ends with the picture";
    ASSERT_GE(wav.size(), 44 + sound.size());
    EXPECT_TRUE(sound == wav.substr(44, sound.size())) << "the FLAC track is the heard sound";

    // The whole capture up to the same end: the clip's sound is its sound
    // from the clip's first frame, give or take the one sample that the
    // millisecond grid rounds.
    ToolRun whole = runRenderTool(dir, "--rate 22050 --until-ms 34000 --video-fps source --video whole.mkv");
    ASSERT_EQ(whole.status, 0) << whole.errors;
    output("ffmpeg -v error -i whole.mkv -map 0:a -f s16le -y whole.pcm");
    std::string wholeSound = readFile(dir + "/whole.pcm");
    const std::string opening = sound.substr(0, 4096);
    size_t expected = t0 * rate / 1000 * 4;
    size_t found = wholeSound.find(opening, expected >= 8 ? expected - 8 : 0);
    ASSERT_NE(found, std::string::npos);
    EXPECT_LE(found > expected ? found - expected : expected - found, 4u) << "at byte " << found << ", not " << expected;
}

// Scaled .mp4 of a range on the mute clock (its milliseconds are the
// virtual clock's): 640x480 at 4:3, the two scenes it covers as chapters,
// the range's length, and the metadata.
TEST(VideoTool, ScaledMp4HasTheSizeAspectChaptersAndLengthOfTheRange) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ToolRun run = runRenderTool(scratchDir(), "--rate 0 --from-ms 20000 --until-ms 30000 --video-height 480 --video "
                                              "scaled.mp4");
    ASSERT_EQ(run.status, 0) << run.errors;
    auto v = probe("scaled.mp4", "stream=codec_type,codec_name,profile,width,height,display_aspect_ratio,pix_fmt");
    EXPECT_EQ(first(v, "codec_name"), "h264");
    EXPECT_EQ(first(v, "profile"), "High");
    EXPECT_EQ(first(v, "width"), "640");
    EXPECT_EQ(first(v, "height"), "480");
    EXPECT_EQ(first(v, "display_aspect_ratio"), "4:3");
    EXPECT_EQ(first(v, "pix_fmt"), "yuv420p");
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](auto& e) { return e.first == "codec_type" && e.second == "audio"; }),
              0)
        << "the mute show has no sound track";

    auto f = probe("scaled.mp4", "format=duration:format_tags=title,comment");
    EXPECT_NEAR(std::stod(first(f, "duration")), 10.0, 0.032) << "within one frame of the range";
    EXPECT_EQ(first(f, "TAG:title"), "kelvarin");
    std::string comment = first(f, "TAG:comment");
    for (const char* part : {"320x200x32", "no sound", KELVARIN_VERSION})
        EXPECT_NE(comment.find(part), std::string::npos) << comment;

    auto scene1 = std::find_if(run.frames.begin(), run.frames.end(), [](const IndexFrame& l) { return l.scene == 1; });
    auto start = std::find_if(run.frames.begin(), run.frames.end(), [](const IndexFrame& l) { return l.clockMs >= 20000; });
    ASSERT_NE(scene1, run.frames.end());
    double scene1At = double(scene1->timeMs - start->timeMs) / 1000.0;
    auto c = probe("scaled.mp4", "chapter=start_time:chapter_tags=title");
    std::vector<std::string> titles, starts;
    for (auto& e : c) (e.first == "TAG:title" ? titles : starts).push_back(e.second);
    ASSERT_EQ(titles.size(), 2u) << output("ffprobe -v error -show_chapters scaled.mp4");
    EXPECT_EQ(titles[0], "Emblem intro");
    EXPECT_EQ(titles[1], "Tunnel flight with spiky ball");
    EXPECT_EQ(std::stod(starts[0]), 0.0);
    EXPECT_NEAR(std::stod(starts[1]), scene1At, 1.0 / 60) << "on the first video frame of scene 1";
}

// Every video shows at 4:3: at native size through the stream's sample
// aspect, and scaled to a height whose 4/3 is no whole number through the
// one that corrects the rounded width.
TEST(VideoTool, VideosShowAtFourToThree) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const struct {
        const char* options;
        const char* file;
        const char* size;
        const char* sampleAspect;
        bool sound;
    } cases[] = {{"--mode 320x200 --rate 22050", "native.mp4", "320x200", "5:6", true},
                 {"--mode 320x240x16 --rate 0", "native.mp4", "320x240", "1:1", false},
                 {"--mode 320x200 --rate 0 --video-height 200", "short.mkv", "266x200", "400:399", false}};
    for (const auto& c : cases) {
        ToolRun run =
            runRenderTool(scratchDir(), std::string(c.options) + " --until-ms 1500 --video " + c.file, false);
        ASSERT_EQ(run.status, 0) << c.options << ": " << run.errors;
        auto v = probe(c.file, "stream=codec_type,width,height,sample_aspect_ratio,display_aspect_ratio");
        EXPECT_EQ(first(v, "width") + "x" + first(v, "height"), c.size) << c.options;
        EXPECT_EQ(first(v, "sample_aspect_ratio"), c.sampleAspect) << c.options;
        EXPECT_EQ(first(v, "display_aspect_ratio"), "4:3") << c.options;
        bool audio = false;
        for (auto& e : v) audio = audio || (e.first == "codec_type" && e.second == "audio");
        EXPECT_EQ(audio, c.sound) << c.options;
    }
}

// Values that cannot make a video: one line naming the option, status 2,
// and nothing written (not even a cache file: the show never starts).
TEST(VideoTool, BadValuesAreRefusedBeforeAnyFileIsMade) {
    const struct {
        const char* options;
        const char* named;
    } cases[] = {
        {"--video-height 7 --video v.mp4", "--video-height"},
        {"--video-height 1081 --video v.mp4", "--video-height"},
        {"--crf 99 --video v.mp4", "--crf"},
        {"--crf 20 --video v.mkv", "--crf"},
        {"--from-ms 5000 --until-ms 3000 --video v.mp4", "--from-ms"},
        {"--video v.avi", "--video"},
        {"--video v", "--video"},
        {"--video-fps 0 --video v.mp4", "--video-fps"},
        {"--video-height 480", "--video-height"},
    };
    for (const auto& c : cases) {
        std::string dir = makeScratchDir("video-bad");
        std::string errors = dir + ".err";
        std::string command = "cd " + dir + " && " + KLV_RENDER_TOOL + " --quiet " + c.options + " 2>" + errors;
        int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << c.options;
        std::string said = readFile(errors);
        std::remove(errors.c_str());
        std::string line = said.substr(0, said.find('\n'));
        EXPECT_EQ(line.rfind("kelvarin-render: ", 0), 0u) << c.options << ": " << said;
        EXPECT_NE(line.find(c.named), std::string::npos) << c.options << ": " << line;
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << c.options << " left a file behind";
    }
}

// A run that fails, or whose range holds no frame, leaves neither the
// video nor any of its temporary files.
TEST(VideoTool, FailedRunLeavesNoVideoBehind) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    for (const char* options : {"--fail display", "--rate 0 --from-ms 300000"}) {
        std::string dir = makeScratchDir("video-failed");
        ToolRun run = runRenderTool(dir, std::string(options) + " --no-cache --video gone.mkv", false);
        EXPECT_EQ(run.status, 2) << options;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find("gone"), std::string::npos) << options << " left " << name;
        }
    }
}

// Into a log the progress is one line per phase, never a carriage return;
// --quiet says nothing at all.
TEST(VideoTool, ProgressIntoALogIsOneLinePerPhase) {
    std::string dir = scratchDir();
    std::string command = "cd " + dir + " && " + KLV_RENDER_TOOL + " --rate 0 --until-ms 700 2>progress.log";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string log = readFile(dir + "/progress.log");
    EXPECT_EQ(log.find('\r'), std::string::npos);
    std::istringstream lines(log);
    std::vector<std::string> phases;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_EQ(line.rfind("kelvarin-render: ", 0), 0u) << line;
        phases.push_back(line.substr(17));
    }
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(std::count(phases.begin(), phases.end(), "scenes"), 1) << log;
    EXPECT_EQ(phases.back(), "done") << log;

    ASSERT_EQ(std::system((command + " --quiet").c_str()), 0);
    EXPECT_EQ(readFile(dir + "/progress.log"), "");
}
