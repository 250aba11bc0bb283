// kelvarin-render: the show on the headless backend's virtual clock. It
// answers the dialog with the command line's choices (as the clicks a user
// would make), then records every flip and everything the sound device
// plays.
#include "app/common/program_arguments.h"
#include "app/common/standard_streams.h"
#include "app/pictures/texture_dump.h"
#include "app/common/interrupt.h"
#include "app/render/options.h"
#include "app/render/output_names.h"
#include "app/render/outputs.h"
#include "app/render/video.h"
#include "app/common/args.h"
#include "base/dialog_ids.h"
#include "kelvarin_version.h"
#include "platform/backend.h"
#include "cache/cache_dir.h"
#include "cache/cache_files.h"
#include "platform/headless/headless.h"
#include "shell/choices.h"
#include "shell/shell.h"
#include "timeline/clock.h"
#include "scenes/driver.h"
#include "timeline/show_control.h"
#include "timeline/stats.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The progress line. On a terminal it is rewritten in place; into a log
// (standard error is not a terminal) it is one line per phase instead.
struct Progress {
    bool terminal = false;
    bool lineOpen = false;        // a terminal line waits for its end
    double lastMs = 0;            // wall time of the last update
    std::string phase;            // the phase last named
    double baseWallMs = -1;       // where the estimate of the time left counts from
    double baseFraction = 0;
};

struct Recorder {
    RenderOptions options;
    OutputFile indexOut, statsOut;  // the stats: opened before the show, written after it
    std::FILE* index = nullptr;     // indexOut's stream while the index is written
    uint64_t frames = 0;
    uint64_t framesWritten = 0;
    WavWriter wav;
    VideoCapture video;
    bool capturing = false;      // --video: the capture runs
    // The range: nothing is written before the first frame at or after
    // --from-ms on the demo clock; sound from that frame's virtual time on.
    bool inRange = false;
    uint64_t firstFrameInRange = 0;
    uint64_t audioBytesPlayed = 0;  // everything the device played, in range or not
    uint64_t audioStartMs = 0;      // virtual time at which the device began to play
    uint64_t lastFrameMs = 0, lastFrameClockMs = 0;  // the last flip: virtual time, demo clock
    uint8_t lastFrameOrder = 0;
    std::vector<uint8_t> rgb;
    bool failureShown = false;
    bool outputFailed = false;  // an output could not be written; said when it happened
    Progress progress;
};

Recorder rec;

#ifdef _WIN32
constexpr bool windowsNames = true;
#else
constexpr bool windowsNames = false;
#endif

// The path made whole from the current directory. A path that starts at a
// root is left as it is: "/x", and on Windows also "\\x", "C:\\x" and "C:x".
std::string absolute(const std::string& path) {
    bool rooted = !path.empty() && (path[0] == '/' || (windowsNames && (path[0] == '\\' || (path.size() >= 2 && path[1] == ':'))));
    if (path.empty() || rooted) return path;
    std::string here = currentDirectory();
    return here.empty() ? path : here + "/" + path;
}

// Clock milliseconds as m:ss.s.
std::string showTime(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%04.1f", ms / 60000, double(ms % 60000) / 1000.0);
    return text;
}

// The share of the run done: of the song up to order 31 (every pattern has
// 128 rows), or of the clock up to --until-ms, whichever is further.
double runFraction() {
    double fraction = (clockOrder() * 128.0 + clockRow()) / (31.0 * 128.0);
    if (rec.options.untilMs > 0) {
        double clock = double(clockElapsedMs()) / double(rec.options.untilMs);
        if (clock > fraction) fraction = clock;
    }
    return fraction > 1.0 ? 1.0 : fraction;
}

// Ends a terminal line that is still open, before anything else is said.
void endProgressLine() {
    if (rec.progress.lineOpen) std::fputc('\n', stderr);
    rec.progress.lineOpen = false;
}

// phase overrides the show's own (for the video's last pass); final says
// the run is over.
void progress(bool final, const char* phase = nullptr) {
    Progress& p = rec.progress;
    if (rec.options.quiet) return;
    double now = wallClockMs();
    if (!phase) phase = currentPhase();
    if (!phase) phase = drivenScene >= 0 ? "scenes" : "dialog";
    if (final) phase = "done";
    bool newPhase = p.phase != phase;
    if (newPhase) p.phase = phase;
    if (!p.terminal) {
        if (newPhase) std::fprintf(stderr, "kelvarin-render: %s\n", phase);
        return;
    }
    if (!final && !newPhase && now - p.lastMs < 200) return;
    p.lastMs = now;
    double fraction = runFraction();
    // The estimate counts from the first scene frame, and again from the
    // start of the range, where writing (and encoding) begins.
    if (drivenScene >= 0 && p.baseWallMs < 0) {
        p.baseWallMs = now;
        p.baseFraction = fraction;
    }
    char left[32] = "";
    double done = fraction - p.baseFraction, spent = now - p.baseWallMs;
    if (!final && fraction < 1.0 && p.baseWallMs >= 0 && done > 0.005 && spent > 500) {
        double seconds = spent / done * (1.0 - fraction) / 1000.0;
        std::snprintf(left, sizeof left, "about %d:%02d left", int(seconds) / 60, int(seconds) % 60);
    }
    std::fprintf(stderr, "\r%-12s show %s  %3d%%  frames %llu  %-18s", phase, showTime(clockElapsedMs()).c_str(),
                 int(fraction * 100.0), static_cast<unsigned long long>(rec.frames), left);
    p.lineOpen = true;
    if (final) endProgressLine();
    std::fflush(stderr);
}

// An output failed during the show: says so, once, and presses Escape so
// that the rest of the show is not run for nothing.
void stopShowFor(const std::string& message) {
    if (rec.outputFailed) return;
    rec.outputFailed = true;
    endProgressLine();
    std::fprintf(stderr, "kelvarin-render: %s; the show is stopped\n", message.c_str());
    postInputMessage(WM_KEYDOWN, VK_ESCAPE, 0);
}

void outputFailedDuringShow(const std::string& path, int error) {
    stopShowFor("cannot write " + path + ": " + (error ? std::strerror(error) : "write failed"));
}

// The video stops the show at the first write that failed or the first
// encoder that ended.
void checkVideo() {
    std::string failure = videoFailure(rec.video);
    if (!failure.empty()) stopShowFor(failure);
}

void onFrame(const HeadlessFrame& frame) {
    double exportStart = wallClockMs();
    uint64_t number = rec.frames++;
    rec.lastFrameMs = frame.timeMs;
    rec.lastFrameClockMs = clockElapsedMs();
    rec.lastFrameOrder = clockOrder();
    if (rec.index)
        std::fprintf(rec.index, "%llu\t%llu\t%u\t%u\t%u\t%d\t%08x\n", static_cast<unsigned long long>(number),
                     static_cast<unsigned long long>(frame.timeMs), clockElapsedMs(), unsigned(clockOrder()),
                     unsigned(clockRow()), int(drivenScene), frameCrc(frame));
    if (rec.index && std::ferror(rec.index)) {
        outputFailedDuringShow(rec.options.indexPath == "-" ? "the standard output" : rec.options.indexPath, errno);
        abandonOutputFile(rec.indexOut);
        rec.index = nullptr;
    }
    if (!rec.inRange) {
        if (rec.options.fromMs > 0 && clockElapsedMs() < uint64_t(rec.options.fromMs)) {
            exportMilliseconds += wallClockMs() - exportStart;
            progress(false);
            return;
        }
        rec.inRange = true;
        rec.firstFrameInRange = number;
        if (rec.options.fromMs > 0) rec.progress.baseWallMs = -1;  // the estimate starts again
    }
    bool keepPng = !rec.options.framesDirectory.empty() &&
                   (number - rec.firstFrameInRange) % uint64_t(rec.options.every) == 0;
    if (keepPng || rec.capturing) frameToRgb(frame, rec.rgb);
    if (keepPng) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(number));
        errno = 0;
        if (!writePng(rec.options.framesDirectory + name, rec.rgb.data(), frame.width, frame.height))
            outputFailedDuringShow(rec.options.framesDirectory + name, errno);
        ++rec.framesWritten;
    }
    if (rec.capturing) {
        captureFrame(rec.video, rec.rgb, frame.timeMs, drivenScene);
        checkVideo();
    }
    exportMilliseconds += wallClockMs() - exportStart;
    progress(false);
}

// The device plays from the virtual time at which its loop started. The
// first bytes come one virtual millisecond (or more) later, all of them
// since that start, and n stereo frames are floor(d * rate / 1000) for d
// milliseconds: with more than one frame per millisecond d is
// ceil(1000 * n / rate).
void onAudio(const uint8_t* bytes, uint32_t count) {
    double exportStart = wallClockMs();
    if (rec.audioBytesPlayed == 0 && rec.options.mixRate > 0) {
        uint64_t frames = count / 4, rate = uint64_t(rec.options.mixRate);
        rec.audioStartMs = headlessNowMs() - (frames * 1000 + rate - 1) / rate;
    }
    rec.audioBytesPlayed += count;
    // Without --from-ms the WAV holds everything played, as it always has.
    if (rec.inRange || rec.options.fromMs <= 0) {
        if (outputOpen(rec.wav.out)) {
            uint32_t before = rec.wav.dataBytes;
            appendWav(rec.wav, bytes, count);
            if (rec.wav.dataBytes - before != count) outputFailedDuringShow(rec.options.audioPath, errno);
        }
        if (rec.capturing && rec.inRange) {
            captureSound(rec.video, bytes, count, rec.audioStartMs);
            checkVideo();
        }
    }
    exportMilliseconds += wallClockMs() - exportStart;
}

void onMessage(const char* text, const char* caption) {
    rec.failureShown = true;
    endProgressLine();
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

// Every start-up phase is named in the progress, also one that shows no
// frame (the music's); "startup" only encloses them.
// --dump-textures: once the texture phase is over, the whole bank goes out
// as PNG and the run ends there, with the worker still inside start-up.
void onPhaseEnd(const char* name) {
    if (std::strcmp(name, "startup") != 0) progress(false, name);
    if (rec.options.dumpTexturesDirectory.empty() || std::strcmp(name, "textures") != 0) return;
    std::string failed;
    bool ok = dumpTexturesPng(rec.options.dumpTexturesDirectory.c_str(), &failed);
    endProgressLine();
    if (rec.capturing) abandonVideoCapture(rec.video);  // no show follows to capture
    // The other outputs end here as they are.
    finishOutputFile(rec.indexOut);
    closeWav(rec.wav);
    finishOutputFile(rec.statsOut);
    if (ok) {
        if (!rec.options.quiet)
            std::fprintf(stderr, "kelvarin-render: wrote the texture bank to %s\n",
                         rec.options.dumpTexturesDirectory.c_str());
    } else
        std::fprintf(stderr, "kelvarin-render: cannot write the texture %s\n", failed.c_str());
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 2);
}

// The headless backend as the options set it up: the device faults, the
// dialog answered with their choices (with "save`em all" off when the cache
// directory cannot be had), and the observers that record the show.
HeadlessConfig headlessConfig(const RenderOptions& o, bool cacheLost) {
    HeadlessConfig config;
    config.failDisplay = o.failDisplay;
    config.failAudio = o.failAudio;
    config.audioLostAtMs = o.audioLostAtMs;
    config.audioReturns = o.audioReturns;
    config.audioDiesAgain = o.audioDiesAgain;
    config.quitAtMs = o.quitAtMs;
    // The controls as the window's messages, in the order of their times
    // (a pause is its start and its end).
    for (const TimedControl& c : o.controls) {
        switch (c.kind) {
        case TimedControlKind::pause:
            config.inputs.push_back({uint64_t(c.atMs), WM_SHOWCONTROL, showPauseControl, 1});
            config.inputs.push_back({uint64_t(c.atMs + c.value), WM_SHOWCONTROL, showPauseControl, 0});
            break;
        case TimedControlKind::seek:
            config.inputs.push_back(
                {uint64_t(c.atMs), WM_SHOWCONTROL, WPARAM(ShowRequest::seekToMs), intptr_t(c.value)});
            break;
        case TimedControlKind::key: config.inputs.push_back({uint64_t(c.atMs), WM_KEYDOWN, WPARAM(c.value), 0}); break;
        }
    }
    std::stable_sort(config.inputs.begin(), config.inputs.end(),
                     [](const HeadlessInput& a, const HeadlessInput& b) { return a.atMs < b.atMs; });
    DialogChoices choices;
    choices.width = o.width;
    choices.height = o.height;
    choices.bitsPerPixel = o.bitsPerPixel;
    // The render's rate is always its own (44100 unless --rate says
    // otherwise), even where the dialog finds no sound device: the run
    // depends on its command line alone.
    choices.mixRate = o.mixRate;
    choices.rateChosen = true;
    choices.interlaced = o.interlaced;
    choices.noCache = o.noCache || cacheLost;
    config.dialogClicks = dialogChoiceClicks(choices);
    config.dialogClicks.push_back(dialogOk);
    config.frameObserver = onFrame;
    config.audioObserver = onAudio;
    config.messageObserver = onMessage;
    return config;
}

int fail(const std::string& message) {
    endProgressLine();
    std::fprintf(stderr, "kelvarin-render: %s\n", message.c_str());
    return 2;
}

// Opens a text output ("-": standard output) and writes its header line
// through to the file, so that a file that takes no bytes (a full disk,
// /dev/full) is found before the show.
std::FILE* openTextOutput(OutputFile& out, const std::string& path, const char* header, std::string& problem) {
    if (openOutputFile(out, path) && std::fputs(header, out.stream) >= 0 && std::fflush(out.stream) == 0)
        return out.stream;
    problem = "cannot write " + (path == "-" ? std::string("the standard output") : path) + ": " + std::strerror(errno);
    abandonOutputFile(out);
    return nullptr;
}

const char* const statsHeader = "kind\tname\tcount\tmean_ms\tworst_ms\n";

// The figures after the show. The phase "export" is the time spent writing
// frames, sound and video, which the other lines leave out.
bool writeStats(std::FILE* file) {
    for (int i = 0; i < runFigures.phaseCount; ++i) {
        const PhaseFigure& p = runFigures.phases[i];
        std::fprintf(file, "phase\t%s\t1\t%.3f\t%.3f\n", p.name, p.milliseconds, p.milliseconds);
    }
    std::fprintf(file, "phase\texport\t1\t%.3f\t%.3f\n", exportMilliseconds, exportMilliseconds);
    for (int i = 0; i < 9; ++i) {
        const SceneFigure& s = runFigures.scenes[i];
        double mean = s.frames ? s.totalMilliseconds / s.frames : 0.0;
        std::fprintf(file, "scene\t%d\t%u\t%.3f\t%.3f\n", i, s.frames, mean, s.worstMilliseconds);
    }
    return std::fflush(file) == 0 && !std::ferror(file);
}

}  // namespace

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    RenderOptions& o = rec.options;
    std::vector<std::string> words = programArguments(argc, argv);
    std::vector<char*> wordPointers = argumentPointers(words);
    if (int status = readRenderCommandLine(int(words.size()), wordPointers.data(), o); status >= 0) return status;
    rec.progress.terminal = isatty(2);
    // Ctrl-C and its kin take the outputs' temporaries with them.
    catchInterrupts();
    setCacheReportProgram("kelvarin-render");
    // "-" is standard output for the index and the figures.
    if (o.indexPath != "-") o.indexPath = absolute(o.indexPath);
    o.framesDirectory = absolute(o.framesDirectory);
    o.audioPath = absolute(o.audioPath);
    o.videoPath = absolute(o.videoPath);
    if (o.statsPath != "-") o.statsPath = absolute(o.statsPath);
    o.dumpTexturesDirectory = absolute(o.dumpTexturesDirectory);

    // Every output is made and checked before the show starts: a path that
    // cannot be written costs one line, not a whole show.
    std::string problem, error;
    if (o.indexPath == "-" && o.statsPath == "-")
        return fail("--index - and --stats - cannot both go to the standard output");
    // No output may be written over another.
    const struct {
        const char* option;
        const std::string& path;
    } outputs[] = {{"--index", o.indexPath}, {"--stats", o.statsPath}, {"--audio", o.audioPath}, {"--video", o.videoPath}};
    for (size_t a = 0; a < 4; ++a)
        for (size_t b = a + 1; b < 4; ++b)
            if (!outputs[a].path.empty() && !outputs[b].path.empty() && outputs[a].path != "-" &&
                outputs[b].path != "-" && namesSameFile(outputs[a].path, outputs[b].path))
                return fail(std::string(outputs[a].option) + " and " + outputs[b].option + " name the same file " +
                            outputs[a].path);
    std::string clash = outputNameClash(o);
    if (!clash.empty()) return fail(clash);
    if (!o.videoPath.empty() && !videoEncoderAvailable(problem)) return fail(problem);
    if (!o.framesDirectory.empty() && !makeDirectories(o.framesDirectory, 0777, problem))
        return fail("the frames directory: " + problem);
    if (!o.dumpTexturesDirectory.empty() && !makeDirectories(o.dumpTexturesDirectory, 0777, problem))
        return fail("the textures directory: " + problem);
    if (!o.framesDirectory.empty()) removeStaleFrameTemporaries(o.framesDirectory);
    if (!o.indexPath.empty()) {
        rec.index = openTextOutput(rec.indexOut, o.indexPath, "frame\ttime_ms\tclock_ms\torder\trow\tscene\tcrc32\n", problem);
        if (!rec.index) return fail(problem);
    }
    if (!o.statsPath.empty()) {
        if (!openTextOutput(rec.statsOut, o.statsPath, statsHeader, problem)) return fail(problem);
    }
    uint32_t wavRate = o.mixRate ? uint32_t(o.mixRate) : 44100;
    if (!o.audioPath.empty() &&
        (!openWav(rec.wav, o.audioPath, wavRate) || std::fflush(rec.wav.out.stream) != 0 ||
         std::ferror(rec.wav.out.stream)))
        return fail("cannot write " + o.audioPath + ": " + std::strerror(errno));
    if (!o.videoPath.empty()) {
        VideoSettings video;
        video.path = o.videoPath;
        video.container = videoContainerOf(o.videoPath);
        video.width = o.width;
        video.height = o.height;
        video.outputHeight = o.videoHeight;
        video.fps = o.videoFps;
        if (o.videoCrf >= 0) video.crf = o.videoCrf;
        video.mixRate = uint32_t(o.mixRate);
        video.comment = std::string("kelvarin ") + KELVARIN_VERSION + ", " + std::to_string(o.width) + "x" +
                        std::to_string(o.height) + "x" + std::to_string(o.bitsPerPixel) +
                        (o.interlaced ? " interlaced" : "") + ", " +
                        (o.mixRate ? std::to_string(o.mixRate) + " Hz" : std::string("no sound"));
        if (o.fromMs > 0 || o.untilMs > 0)
            video.comment += ", show time " + std::to_string(o.fromMs > 0 ? o.fromMs : 0) + " ms to " +
                             (o.untilMs > 0 ? std::to_string(o.untilMs) + " ms" : std::string("the end"));
        if (!startVideoCapture(rec.video, video, error)) return fail(error);
        rec.capturing = true;
    }

    // Without --no-cache the show runs inside the cache directory; when
    // that cannot be used it runs as if --no-cache had been given.
    bool cacheLost = !o.noCache && !enterCacheDirectory(o.directory, "kelvarin-render", false);
    installHeadlessBackend(headlessConfig(o, cacheLost));
    if (o.untilMs > 0) showEndMs = uint32_t(o.untilMs);
    phaseEndObserver = onPhaseEnd;

    int result = WinMain(nullptr, nullptr, "", 0);

    double exportStart = wallClockMs();
    // Each output that fails now is named; an output failure during the
    // show has been named already.
    bool written = !rec.outputFailed;
    auto failed = [&](const std::string& path) {
        if (written) fail("cannot write " + (path == "-" ? std::string("the standard output") : path) + ": " +
                          std::strerror(errno));
        written = false;
    };
    if (rec.index && !finishOutputFile(rec.indexOut)) failed(o.indexPath);
    if (!closeWav(rec.wav)) failed(o.audioPath);
    if (rec.capturing) {
        // After a "video..." or "audio..." failure, or an output that could
        // not be written, there is no show to keep.
        if (rec.failureShown || !written) {
            abandonVideoCapture(rec.video);
        } else {
            progress(false, "video");
            // A show that ran to its end (the song's, or --until-ms) ends
            // at the moment of the frame that reached it, the first at or
            // after the end just as the first frame is the first at or
            // after --from-ms; what follows is the program closing. After
            // Escape the last picture stays until the end of the run.
            uint64_t endMs = headlessNowMs();
            bool showRanOut = rec.lastFrameOrder == lastOrder ||
                              (o.untilMs > 0 && rec.lastFrameClockMs >= uint64_t(o.untilMs));
            if (showRanOut && rec.frames > 0) endMs = rec.lastFrameMs;
            if (!finishVideoCapture(rec.video, endMs, error)) {
                fail(error);
                written = false;
            }
        }
    }
    progress(true);
    exportMilliseconds += wallClockMs() - exportStart;
    if (written && o.fromMs > 0 && !rec.inRange && !rec.failureShown) {
        fail("the show ended before --from-ms " + std::to_string(o.fromMs) + ": nothing was written");
        written = false;
    }
    if (outputOpen(rec.statsOut)) {
        bool ok = writeStats(rec.statsOut.stream) && finishOutputFile(rec.statsOut);
        int reason = errno;
        abandonOutputFile(rec.statsOut);  // after a failed write: the temporary goes
        errno = reason;
        if (!ok) failed(o.statsPath);
    }
    if (!written) return 2;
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
