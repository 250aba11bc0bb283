// kelvarin-render: the show on the headless backend's virtual clock. It
// answers the dialog with the command line's choices (as the clicks a user
// would make), then records every flip and everything the sound device
// plays.
#include "app/render/options.h"
#include "app/render/outputs.h"
#include "texdump/texture_dump.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "shell/settings.h"
#include "timeline/clock.h"
#include "timeline/driver.h"
#include "timeline/stats.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Recorder {
    RenderOptions options;
    std::FILE* index = nullptr;
    uint64_t frames = 0;
    uint64_t framesWritten = 0;
    WavWriter wav;
    VideoEncoder video;
    std::string videoOnlyPath, videoWavPath;
    uint64_t videoFramesOut = 0;
    std::vector<uint8_t> rgb, shownRgb;
    bool failureShown = false;
    bool outputFailed = false;
    double lastProgress = 0;
};

Recorder rec;

std::string absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) return path;
    return std::string(buffer) + "/" + path;
}

void progress(bool final) {
    if (rec.options.quiet) return;
    double now = wallClockMs();
    if (!final && now - rec.lastProgress < 200) return;
    rec.lastProgress = now;
    const char* phase = currentPhase();
    if (!phase) phase = drivenScene >= 0 ? "scenes" : "dialog";
    if (final) phase = "done";
    std::fprintf(stderr, "\r%-20s order %2u row %3u  frames %llu  ", phase, unsigned(clockOrder()),
                 unsigned(clockRow()), static_cast<unsigned long long>(rec.frames));
    if (final) std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Video frames are at 60 per second of virtual time; each shows the
// picture that was on screen at its moment.
void emitVideoUpTo(uint64_t timeMs) {
    if (!rec.video.input || rec.shownRgb.empty()) return;
    while (rec.videoFramesOut * 1000 / 60 < timeMs) {
        writeVideoFrame(rec.video, rec.shownRgb);
        ++rec.videoFramesOut;
    }
}

void onFrame(const HeadlessFrame& frame) {
    uint64_t number = rec.frames++;
    if (rec.index)
        std::fprintf(rec.index, "%llu\t%llu\t%u\t%u\t%u\t%d\t%08x\n", static_cast<unsigned long long>(number),
                     static_cast<unsigned long long>(frame.timeMs), clockElapsedMs(), unsigned(clockOrder()),
                     unsigned(clockRow()), int(drivenScene), frameCrc(frame));
    bool keepPng = !rec.options.framesDirectory.empty() && number % uint64_t(rec.options.every) == 0;
    if (keepPng || rec.video.input) frameToRgb(frame, rec.rgb);
    if (keepPng) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(number));
        if (!writePng(rec.options.framesDirectory + name, rec.rgb.data(), frame.width, frame.height))
            rec.outputFailed = true;
        ++rec.framesWritten;
    }
    if (rec.video.input) {
        if (rec.shownRgb.empty()) rec.shownRgb.assign(rec.rgb.size(), 0);
        emitVideoUpTo(frame.timeMs);
        rec.shownRgb = rec.rgb;
    }
    progress(false);
}

void onAudio(const uint8_t* bytes, uint32_t count) { appendWav(rec.wav, bytes, count); }

void onMessage(const char* text, const char* caption) {
    rec.failureShown = true;
    if (!rec.options.quiet) std::fputc('\n', stderr);
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

// --dump-textures: once the texture phase is over, the whole bank goes out
// as PNG and the run ends there, with the worker still inside start-up.
void onPhaseEnd(const char* name) {
    if (rec.options.dumpTexturesDirectory.empty() || std::strcmp(name, "textures") != 0) return;
    bool ok = dumpTexturesPng(rec.options.dumpTexturesDirectory.c_str());
    if (!rec.options.quiet) std::fputc('\n', stderr);
    if (ok)
        std::fprintf(stderr, "kelvarin-render: wrote the texture bank to %s\n", rec.options.dumpTexturesDirectory.c_str());
    else
        std::fprintf(stderr, "kelvarin-render: cannot write the textures into %s\n",
                     rec.options.dumpTexturesDirectory.c_str());
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 2);
}

std::vector<int> dialogClicks(const RenderOptions& o) {
    std::vector<int> clicks;
    if (o.height == 240) clicks.push_back(1002);
    if (o.height == 480) clicks.push_back(1008);
    if (o.height == 600) clicks.push_back(1009);
    if (o.mixRate == 22050) clicks.push_back(1011);
    if (o.mixRate == 11025) clicks.push_back(1012);
    if (o.mixRate == 0) clicks.push_back(1013);
    if (o.bitsPerPixel == 24) clicks.push_back(1015);
    if (o.bitsPerPixel == 16) clicks.push_back(1016);
    if (o.interlaced) clicks.push_back(1004);
    if (o.noCache) clicks.push_back(1003);
    clicks.push_back(1005);
    return clicks;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "kelvarin-render: %s\n", message.c_str());
    return 2;
}

bool makeDirectory(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return mkdir(path.c_str(), 0777) == 0;
}

void writeStats(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        rec.outputFailed = true;
        return;
    }
    std::fprintf(file, "kind\tname\tcount\tmean_ms\tworst_ms\n");
    for (int i = 0; i < runFigures.phaseCount; ++i) {
        const PhaseFigure& p = runFigures.phases[i];
        std::fprintf(file, "phase\t%s\t1\t%.3f\t%.3f\n", p.name, p.milliseconds, p.milliseconds);
    }
    for (int i = 0; i < 9; ++i) {
        const SceneFigure& s = runFigures.scenes[i];
        double mean = s.frames ? s.totalMilliseconds / s.frames : 0.0;
        std::fprintf(file, "scene\t%d\t%u\t%.3f\t%.3f\n", i, s.frames, mean, s.worstMilliseconds);
    }
    if (std::fclose(file) != 0) rec.outputFailed = true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!parseRenderOptions(argc, argv, rec.options, error)) {
        std::fprintf(stderr, "kelvarin-render: %s\n%s", error.c_str(), renderUsage);
        return 2;
    }
    RenderOptions& o = rec.options;
    o.indexPath = absolute(o.indexPath);
    o.framesDirectory = absolute(o.framesDirectory);
    o.audioPath = absolute(o.audioPath);
    o.videoPath = absolute(o.videoPath);
    o.statsPath = absolute(o.statsPath);
    o.dumpTexturesDirectory = absolute(o.dumpTexturesDirectory);

    if (!o.videoPath.empty() && !findOnPath("ffmpeg")) return fail("--video needs ffmpeg on PATH, and none was found");
    if (!o.framesDirectory.empty() && !makeDirectory(o.framesDirectory))
        return fail("cannot create the frames directory " + o.framesDirectory + ": " + std::strerror(errno));
    if (!o.dumpTexturesDirectory.empty() && !makeDirectory(o.dumpTexturesDirectory))
        return fail("cannot create the textures directory " + o.dumpTexturesDirectory + ": " + std::strerror(errno));
    if (!o.indexPath.empty()) {
        rec.index = std::fopen(o.indexPath.c_str(), "w");
        if (!rec.index) return fail("cannot write " + o.indexPath + ": " + std::strerror(errno));
        std::fprintf(rec.index, "frame\ttime_ms\tclock_ms\torder\trow\tscene\tcrc32\n");
    }
    uint32_t wavRate = o.mixRate ? uint32_t(o.mixRate) : 44100;
    std::string wavPath = o.audioPath;
    if (!o.videoPath.empty()) {
        rec.videoOnlyPath = o.videoPath + ".video.tmp";
        if (wavPath.empty()) wavPath = rec.videoWavPath = o.videoPath + ".audio.tmp";
        int w = o.width, h = o.height;
        if (!startVideo(rec.video, rec.videoOnlyPath, w, h)) return fail("cannot start ffmpeg");
    }
    if (!wavPath.empty() && !openWav(rec.wav, wavPath, wavRate))
        return fail("cannot write " + wavPath + ": " + std::strerror(errno));
    if (!o.directory.empty() && chdir(o.directory.c_str()) != 0)
        return fail("cannot use the directory " + o.directory + ": " + std::strerror(errno));

    HeadlessConfig config;
    config.failDisplay = o.failDisplay;
    config.failAudio = o.failAudio;
    config.audioLostAtMs = o.audioLostAtMs;
    config.audioReturns = o.audioReturns;
    config.quitAtMs = o.quitAtMs;
    config.dialogClicks = dialogClicks(o);
    config.frameObserver = onFrame;
    config.audioObserver = onAudio;
    config.messageObserver = onMessage;
    installHeadlessBackend(config);
    if (o.untilMs > 0) showEndMs = uint32_t(o.untilMs);
    phaseEndObserver = onPhaseEnd;

    int result = WinMain(nullptr, nullptr, "", 0);
    progress(true);

    if (rec.video.input) emitVideoUpTo(headlessNowMs());
    if (rec.index && std::fclose(rec.index) != 0) rec.outputFailed = true;
    if (!closeWav(rec.wav)) rec.outputFailed = true;
    if (!o.videoPath.empty()) {
        bool ok = finishVideo(rec.video) && muxVideo(rec.videoOnlyPath, wavPath, o.videoPath);
        std::remove(rec.videoOnlyPath.c_str());
        if (!rec.videoWavPath.empty()) std::remove(rec.videoWavPath.c_str());
        if (!ok) return fail("ffmpeg could not make " + o.videoPath);
    }
    if (!o.statsPath.empty()) writeStats(o.statsPath);
    if (rec.outputFailed) return fail("an output file could not be written completely");
    // The desktop must have been given back exactly once if a mode was set.
    int expectedCloses = platformCounters.displayModesSet.load() ? 1 : 0;
    if (platformCounters.displaysClosed.load() != expectedCloses) {
        std::fprintf(stderr, "kelvarin-render: the display was released %d times\n",
                     platformCounters.displaysClosed.load());
        return 3;
    }
    if (rec.failureShown) return 2;
    return result;
}
