// kelvarin-render: the show on the headless backend's virtual clock. It
// answers the dialog with the command line's choices (as the clicks a user
// would make), then records every flip and everything the sound device
// plays.
#include "app/pictures/texture_dump.h"
#include "app/render/options.h"
#include "app/render/outputs.h"
#include "kelvarin_version.h"
#include "platform/backend.h"
#include "platform/cache_dir.h"
#include "platform/headless/headless.h"
#include "shell/choices.h"
#include "shell/settings.h"
#include "timeline/clock.h"
#include "timeline/driver.h"
#include "timeline/stats.h"

#include <fcntl.h>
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
    std::FILE* stats = nullptr;  // opened before the show, written after it
    uint64_t frames = 0;
    uint64_t framesWritten = 0;
    WavWriter wav;
    std::string wavName;  // the WAV file as messages name it: --audio's, or "the sound for VIDEO"
    VideoEncoder video;
    std::string videoOnlyPath, videoWavPath;
    uint64_t videoFramesOut = 0;
    std::vector<uint8_t> rgb, shownRgb;
    bool failureShown = false;
    bool outputFailed = false;     // an output could not be written; said when it happened
    bool videoTargetMade = false;  // the check before the show created the (empty) video file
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

// An output failed during the show: says which and why, once, and presses
// Escape so that the rest of the show is not run for nothing.
void outputFailedDuringShow(const std::string& path, int error) {
    if (rec.outputFailed) return;
    rec.outputFailed = true;
    if (!rec.options.quiet) std::fputc('\n', stderr);
    std::fprintf(stderr, "kelvarin-render: cannot write %s: %s; the show is stopped\n", path.c_str(),
                 error ? std::strerror(error) : "write failed");
    postInputMessage(WM_KEYDOWN, VK_ESCAPE, 0);
}

void onFrame(const HeadlessFrame& frame) {
    double exportStart = wallClockMs();
    uint64_t number = rec.frames++;
    if (rec.index)
        std::fprintf(rec.index, "%llu\t%llu\t%u\t%u\t%u\t%d\t%08x\n", static_cast<unsigned long long>(number),
                     static_cast<unsigned long long>(frame.timeMs), clockElapsedMs(), unsigned(clockOrder()),
                     unsigned(clockRow()), int(drivenScene), frameCrc(frame));
    if (rec.index && std::ferror(rec.index)) {
        outputFailedDuringShow(rec.options.indexPath == "-" ? "the standard output" : rec.options.indexPath, errno);
        if (rec.index != stdout) std::fclose(rec.index);
        rec.index = nullptr;
    }
    bool keepPng = !rec.options.framesDirectory.empty() && number % uint64_t(rec.options.every) == 0;
    if (keepPng || rec.video.input) frameToRgb(frame, rec.rgb);
    if (keepPng) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(number));
        errno = 0;
        if (!writePng(rec.options.framesDirectory + name, rec.rgb.data(), frame.width, frame.height))
            outputFailedDuringShow(rec.options.framesDirectory + name, errno);
        ++rec.framesWritten;
    }
    if (rec.video.input) {
        if (rec.shownRgb.empty()) rec.shownRgb.assign(rec.rgb.size(), 0);
        emitVideoUpTo(frame.timeMs);
        rec.shownRgb = rec.rgb;
    }
    exportMilliseconds += wallClockMs() - exportStart;
    progress(false);
}

void onAudio(const uint8_t* bytes, uint32_t count) {
    if (!rec.wav.file) return;
    double exportStart = wallClockMs();
    uint32_t before = rec.wav.dataBytes;
    appendWav(rec.wav, bytes, count);
    if (rec.wav.dataBytes - before != count) outputFailedDuringShow(rec.wavName, errno);
    exportMilliseconds += wallClockMs() - exportStart;
}

void onMessage(const char* text, const char* caption) {
    rec.failureShown = true;
    if (!rec.options.quiet) std::fputc('\n', stderr);
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

// --dump-textures: once the texture phase is over, the whole bank goes out
// as PNG and the run ends there, with the worker still inside start-up.
void onPhaseEnd(const char* name) {
    if (rec.options.dumpTexturesDirectory.empty() || std::strcmp(name, "textures") != 0) return;
    std::string failed;
    bool ok = dumpTexturesPng(rec.options.dumpTexturesDirectory.c_str(), &failed);
    if (!rec.options.quiet) std::fputc('\n', stderr);
    if (ok)
        std::fprintf(stderr, "kelvarin-render: wrote the texture bank to %s\n", rec.options.dumpTexturesDirectory.c_str());
    else
        std::fprintf(stderr, "kelvarin-render: cannot write the texture %s\n", failed.c_str());
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 2);
}

std::vector<int> dialogClicks(const RenderOptions& o) {
    DialogChoices choices;
    choices.width = o.width;
    choices.height = o.height;
    choices.bitsPerPixel = o.bitsPerPixel;
    choices.mixRate = o.mixRate;
    choices.interlaced = o.interlaced;
    choices.noCache = o.noCache;
    std::vector<int> clicks = dialogChoiceClicks(choices);
    clicks.push_back(1005);  // "ok"
    return clicks;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "kelvarin-render: %s\n", message.c_str());
    return 2;
}

// Makes the directory and any missing parents, as `mkdir -p` does, and
// checks that it is a directory this user can write into. False with the
// reason in problem.
bool makeDirectories(const std::string& path, std::string& problem) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
        if (!prefix.empty() && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            problem = "cannot create " + prefix + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) break;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        problem = "cannot use " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        problem = path + " is not a directory";
        return false;
    }
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        problem = "cannot write into " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Opens a text output ("-": standard output) and writes its header line
// through to the file, so that a file that takes no bytes (a full disk,
// /dev/full) is found before the show.
std::FILE* openTextOutput(const std::string& path, const char* header, std::string& problem) {
    std::FILE* file = path == "-" ? stdout : std::fopen(path.c_str(), "w");
    if (file && std::fputs(header, file) >= 0 && std::fflush(file) == 0) return file;
    problem = "cannot write " + (path == "-" ? std::string("the standard output") : path) + ": " + std::strerror(errno);
    if (file && file != stdout) std::fclose(file);
    return nullptr;
}

// The video file can be made: its directory exists and takes files, and it
// is not a directory. An existing file is left as it is (ffmpeg replaces it
// at the end); a new one stays empty until then.
bool checkVideoTarget(const std::string& path, std::string& problem) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        rec.videoTargetMade = true;
    } else if (errno == EEXIST) {
        fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        problem = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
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
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    return file == stdout ? ok : std::fclose(file) == 0 && ok;
}

// The cache directory: --dir or the per-user one, made when missing, and
// made the current directory, where the show reads and writes its cache
// files. When that fails the show runs as with --no-cache, and says why.
bool useCacheDirectory(const RenderOptions& o) {
    std::string problem;
    std::string path = cacheDirectoryPath(o.directory, problem);
    bool ok = !path.empty() && prepareCacheDirectory(path, problem);
    if (ok && chdir(path.c_str()) != 0) {
        problem = "cannot use " + path + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok)
        std::fprintf(stderr, "kelvarin-render: the cache files are neither read nor saved: %s\n", problem.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!parseRenderOptions(argc, argv, rec.options, error)) {
        std::fprintf(stderr, "kelvarin-render: %s; try kelvarin-render --help\n", error.c_str());
        return 2;
    }
    RenderOptions& o = rec.options;
    if (o.help) {
        std::printf("%s\n%s", renderUsage, renderHelp);
        return 0;
    }
    if (o.version) {
        std::printf("kelvarin-render %s\n", KELVARIN_VERSION);
        return 0;
    }
    // "-" is standard output for the index and the figures.
    if (o.indexPath != "-") o.indexPath = absolute(o.indexPath);
    o.framesDirectory = absolute(o.framesDirectory);
    o.audioPath = absolute(o.audioPath);
    o.videoPath = absolute(o.videoPath);
    if (o.statsPath != "-") o.statsPath = absolute(o.statsPath);
    o.dumpTexturesDirectory = absolute(o.dumpTexturesDirectory);

    // Every output is made and checked before the show starts: a path that
    // cannot be written costs one line, not a whole show.
    std::string problem;
    if (o.indexPath == "-" && o.statsPath == "-")
        return fail("--index - and --stats - cannot both go to the standard output");
    if (!o.videoPath.empty() && !findOnPath("ffmpeg")) return fail("--video needs ffmpeg on PATH, and none was found");
    if (!o.framesDirectory.empty() && !makeDirectories(o.framesDirectory, problem))
        return fail("the frames directory: " + problem);
    if (!o.dumpTexturesDirectory.empty() && !makeDirectories(o.dumpTexturesDirectory, problem))
        return fail("the textures directory: " + problem);
    if (!o.indexPath.empty()) {
        rec.index = openTextOutput(o.indexPath, "frame\ttime_ms\tclock_ms\torder\trow\tscene\tcrc32\n", problem);
        if (!rec.index) return fail(problem);
    }
    if (!o.statsPath.empty()) {
        rec.stats = openTextOutput(o.statsPath, statsHeader, problem);
        if (!rec.stats) return fail(problem);
    }
    if (!o.videoPath.empty() && !checkVideoTarget(o.videoPath, problem)) return fail(problem);
    uint32_t wavRate = o.mixRate ? uint32_t(o.mixRate) : 44100;
    std::string wavPath = o.audioPath;
    rec.wavName = o.audioPath;
    if (!o.videoPath.empty()) {
        rec.videoOnlyPath = o.videoPath + ".video.tmp";
        if (wavPath.empty()) {
            wavPath = rec.videoWavPath = o.videoPath + ".audio.tmp";
            rec.wavName = "the sound for " + o.videoPath;
        }
        int w = o.width, h = o.height;
        if (!startVideo(rec.video, rec.videoOnlyPath, w, h)) {
            if (rec.videoTargetMade) std::remove(o.videoPath.c_str());
            return fail("cannot start ffmpeg");
        }
    }
    if (!wavPath.empty() &&
        (!openWav(rec.wav, wavPath, wavRate) || std::fflush(rec.wav.file) != 0 || std::ferror(rec.wav.file))) {
        problem = "cannot write " + rec.wavName + ": " + std::strerror(errno);
        if (rec.video.input) {
            finishVideo(rec.video);
            std::remove(rec.videoOnlyPath.c_str());
        }
        if (!rec.videoWavPath.empty()) std::remove(rec.videoWavPath.c_str());
        if (rec.videoTargetMade) std::remove(o.videoPath.c_str());
        return fail(problem);
    }
    // Without --no-cache the show runs inside the cache directory; when
    // that cannot be used it runs as if --no-cache had been given.
    bool cacheUnusable = !o.noCache && !useCacheDirectory(o);

    HeadlessConfig config;
    config.failDisplay = o.failDisplay;
    config.failAudio = o.failAudio;
    config.quitAtMs = o.quitAtMs;
    config.dialogClicks = dialogClicks(o);
    if (cacheUnusable) config.dialogClicks.insert(config.dialogClicks.end() - 1, 1003);  // "save`em all" off
    config.frameObserver = onFrame;
    config.audioObserver = onAudio;
    config.messageObserver = onMessage;
    installHeadlessBackend(config);
    if (o.untilMs > 0) showEndMs = uint32_t(o.untilMs);
    phaseEndObserver = onPhaseEnd;

    int result = WinMain(nullptr, nullptr, "", 0);
    progress(true);

    double exportStart = wallClockMs();
    if (rec.video.input) emitVideoUpTo(headlessNowMs());
    // Each output that fails now is named; an output failure during the
    // show has been named already.
    bool written = !rec.outputFailed;
    auto failed = [&](const std::string& path) {
        if (written) fail("cannot write " + (path == "-" ? std::string("the standard output") : path) + ": " +
                          std::strerror(errno));
        written = false;
    };
    if (rec.index) {
        bool ok = std::fflush(rec.index) == 0 && !std::ferror(rec.index);
        if (rec.index != stdout) ok = std::fclose(rec.index) == 0 && ok;
        if (!ok) failed(o.indexPath);
    }
    if (!closeWav(rec.wav)) failed(rec.wavName);
    if (!o.videoPath.empty()) {
        bool encoded = finishVideo(rec.video);
        bool ok = written && encoded && muxVideo(rec.videoOnlyPath, wavPath, o.videoPath);
        std::remove(rec.videoOnlyPath.c_str());
        if (!rec.videoWavPath.empty()) std::remove(rec.videoWavPath.c_str());
        if (!ok && rec.videoTargetMade) std::remove(o.videoPath.c_str());
        if (!ok && written) fail("ffmpeg could not make " + o.videoPath);
        written = written && ok;
    }
    exportMilliseconds += wallClockMs() - exportStart;
    if (rec.stats && !writeStats(rec.stats)) failed(o.statsPath);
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
