#include "app/render/video.h"

#include "app/render/outputs.h"
#include "app/render/video_matroska.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

// One chapter per scene, named after what it shows.
const char* const sceneChapterTitles[9] = {
    "Emblem intro",                         // 0: the baked emblem glows behind fading masks and light bands
    "Tunnel flight with spiky ball",        // 1: through the tube towards the wobbling spiky ball
    "Blob pool in a rounded room",          // 2: metaballs above a puddle, circling camera
    "Wobbling columns under falling sparks",  // 3: three additive columns inside a textured sphere
    "Glowing ball over water",              // 4: the tumbling ball, light rays and the title
    "Cube trio with greetings",             // 5: merging rounded cubes beside the greetings
    "Light tunnel",                         // 6: the fast flight through two cylinder tunnels
    "Light pillars and orbiting balls",     // 7: the pillar room, then the balls under the sky
    "Finale with blooming flare",           // 8: the flare, the title captions, the fade to black
};

VideoContainer videoContainerOf(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return VideoContainer::unknown;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == "mp4") return VideoContainer::mp4;
    if (extension == "mkv") return VideoContainer::mkv;
    return VideoContainer::unknown;
}

// 1080 lines: 1440 columns; 200 lines: 266.67, so 266.
int videoWidthFor(int lines) { return 2 * ((4 * lines + 3) / 6); }

namespace {

uint64_t greatestCommonDivisor(uint64_t a, uint64_t b) {
    while (b) {
        uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The sample aspect that shows width x height at 4:3: (4 * height) :
// (3 * width), reduced. 320x200: 800:960 = 5:6; 640x480: 1:1.
std::string sampleAspect(int width, int height) {
    uint64_t num = 4 * uint64_t(height), den = 3 * uint64_t(width);
    uint64_t g = greatestCommonDivisor(num, den);
    return std::to_string(num / g) + "/" + std::to_string(den / g);
}

// The filter chain of the encoding pass. Scaling happens in RGB (the
// format filters keep ffmpeg from converting earlier): whole multiples by
// nearest neighbour, then bilinear for the remaining factor, which lies
// between 1 and 2 on each axis when scaling up. For .mp4 the RGB picture
// then becomes BT.709 limited-range 4:2:0 with exact rounding.
std::string pictureFilter(const VideoSettings& s) {
    std::string chain;
    int width = s.width, height = s.height;
    if (s.outputHeight > 0) {
        int targetWidth = videoWidthFor(s.outputHeight), targetHeight = s.outputHeight;
        int kx = targetWidth / s.width, ky = targetHeight / s.height;
        if (kx < 1) kx = 1;
        if (ky < 1) ky = 1;
        if (kx > 1 || ky > 1)
            chain += "scale=" + std::to_string(s.width * kx) + ":" + std::to_string(s.height * ky) +
                     ":flags=neighbor,format=rgb24,";
        if (s.width * kx != targetWidth || s.height * ky != targetHeight)
            chain += "scale=" + std::to_string(targetWidth) + ":" + std::to_string(targetHeight) +
                     ":flags=bilinear+accurate_rnd,format=rgb24,";
        width = targetWidth;
        height = targetHeight;
    }
    if (s.container == VideoContainer::mp4)
        chain += "scale=out_color_matrix=bt709:out_range=tv:flags=bicubic+accurate_rnd+full_chroma_int,format=yuv420p,";
    // setsar approximates a ratio whose terms pass its "max" (100 unless
    // told); 200 lines, 266 columns need 400:399 exactly.
    chain += "setsar=sar=" + sampleAspect(width, height) + ":max=100000";
    return chain;
}

std::vector<std::string> encodeArguments(const VideoCapture& video) {
    const VideoSettings& s = video.settings;
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    if (s.fps == videoSourceFps) {
        // Each frame carries its own time; ffmpeg keeps the demuxer's
        // millisecond time base and passes the frames through as they are.
        a.insert(a.end(), {"-f", "matroska", "-i", "pipe:0", "-fps_mode", "passthrough", "-enc_time_base", "-1"});
    } else {
        a.insert(a.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size",
                           std::to_string(s.width) + "x" + std::to_string(s.height), "-framerate",
                           std::to_string(s.fps), "-i", "pipe:0"});
    }
    a.insert(a.end(), {"-map", "0:v:0", "-vf", pictureFilter(s)});
    if (s.container == VideoContainer::mp4)
        a.insert(a.end(), {"-c:v", "libx264", "-profile:v", "high", "-preset", "slow", "-crf", std::to_string(s.crf),
                           "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                           "bt709", "-color_range", "tv", "-f", "mp4"});
    else
        // FFV1 version 3, every frame a key frame, a CRC per slice; bgr0
        // keeps the three 8-bit channels as they are.
        a.insert(a.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "4", "-slicecrc", "1", "-pix_fmt",
                           "bgr0", "-f", "matroska"});
    a.push_back("file:" + video.picturePath);
    return a;
}

std::vector<std::string> muxArguments(const VideoCapture& video) {
    const VideoSettings& s = video.settings;
    bool sound = !video.soundPath.empty();
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                  "-i", "file:" + video.picturePath};
    if (sound) a.insert(a.end(), {"-i", "file:" + video.soundPath});
    std::string metadataInput = sound ? "2" : "1";
    a.insert(a.end(), {"-f", "ffmetadata", "-i", "file:" + video.metadataPath, "-map", "0:v:0"});
    if (sound) a.insert(a.end(), {"-map", "1:a:0"});
    a.insert(a.end(), {"-map_metadata", metadataInput, "-map_chapters", metadataInput, "-c", "copy"});
    if (s.container == VideoContainer::mp4) a.insert(a.end(), {"-movflags", "+faststart", "-f", "mp4"});
    else a.insert(a.end(), {"-f", "matroska"});
    a.push_back("file:" + video.partPath);
    return a;
}

// The sound is encoded while the show runs, by a second ffmpeg reading
// 16-bit stereo PCM from a pipe, into the container of the output.
std::vector<std::string> soundArguments(const VideoCapture& video) {
    const VideoSettings& s = video.settings;
    std::vector<std::string> a = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "s16le", "-ar",
                                  std::to_string(s.mixRate), "-ac", "2", "-i", "pipe:0", "-map", "0:a:0"};
    if (s.container == VideoContainer::mp4) a.insert(a.end(), {"-c:a", "aac", "-b:a", "256k", "-f", "mp4"});
    else a.insert(a.end(), {"-c:a", "flac", "-compression_level", "8", "-f", "matroska"});
    a.push_back("file:" + video.soundPath);
    return a;
}

// A value in ffmpeg's metadata file: '=', ';', '#', '\' and line ends
// are escaped with a backslash.
std::string metadataValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
        out += c;
    }
    return out;
}

// The metadata file of the mux pass: title, comment, and the chapters in
// video frames (fixed rate: a chapter starts on the first video frame that
// shows its scene) or in milliseconds (source rate).
bool writeMetadata(const VideoCapture& video, uint64_t endMs) {
    std::FILE* file = std::fopen(video.metadataPath.c_str(), "w");
    if (!file) return false;
    const VideoSettings& s = video.settings;
    uint64_t durationMs = endMs - video.startMs;
    std::string timebase = s.fps == videoSourceFps ? "1/1000" : "1/" + std::to_string(s.fps);
    auto ticks = [&](uint64_t ms) {
        return s.fps == videoSourceFps ? ms : (ms * uint64_t(s.fps) + 999) / 1000;
    };
    uint64_t end = s.fps == videoSourceFps ? durationMs : video.framesOut;
    std::fprintf(file, ";FFMETADATA1\ntitle=kelvarin\ncomment=%s\n", metadataValue(s.comment).c_str());
    for (size_t i = 0; i < video.chapters.size(); ++i) {
        uint64_t start = ticks(video.chapters[i].startMs);
        uint64_t next = i + 1 < video.chapters.size() ? ticks(video.chapters[i + 1].startMs) : end;
        if (next <= start) continue;  // a scene of one frame between two video frames
        std::fprintf(file, "[CHAPTER]\nTIMEBASE=%s\nSTART=%llu\nEND=%llu\ntitle=%s\n", timebase.c_str(),
                     static_cast<unsigned long long>(start), static_cast<unsigned long long>(next),
                     metadataValue(sceneChapterTitles[video.chapters[i].scene]).c_str());
    }
    return std::fclose(file) == 0;
}

void writePicture(VideoCapture& video, const uint8_t* bytes, size_t count) {
    if (video.failed || !video.input) return;
    if (std::fwrite(bytes, 1, count, video.input) != count) video.failed = true;
}

void writeTimedFrame(VideoCapture& video) {
    std::vector<uint8_t> head = matroskaFrameHead(video.shownMs - video.startMs, video.shown.size());
    writePicture(video, head.data(), head.size());
    writePicture(video, video.shown.data(), video.shown.size());
}

// Fixed rate: video frame k shows the picture on screen at video time
// k / fps; this writes every frame whose moment lies before timeMs.
void emitFixedUpTo(VideoCapture& video, uint64_t timeMs) {
    uint64_t videoMs = timeMs - video.startMs;
    while (video.framesOut * 1000 < videoMs * uint64_t(video.settings.fps) && !video.failed) {
        writePicture(video, video.shown.data(), video.shown.size());
        ++video.framesOut;
    }
}

// Sound waits in soundHeld for a second before it goes to the encoder,
// so that the track can still be cut where the picture ends.
constexpr uint64_t soundHoldMs = 1000;

void sendHeldSound(VideoCapture& video, size_t bytes) {
    if (!video.failed && video.soundInput && bytes &&
        std::fwrite(video.soundHeld.data(), 1, bytes, video.soundInput) != bytes)
        video.failed = true;
    video.soundHeld.erase(video.soundHeld.begin(), video.soundHeld.begin() + ptrdiff_t(bytes));
}

void appendSound(VideoCapture& video, const uint8_t* bytes, uint32_t count) {
    video.soundHeld.insert(video.soundHeld.end(), bytes, bytes + count);
    video.soundFrames += count / 4;
    size_t hold = size_t(video.settings.mixRate * soundHoldMs / 1000 * 4);
    if (video.soundHeld.size() > 2 * hold) sendHeldSound(video, video.soundHeld.size() - hold);
}

void appendSilence(VideoCapture& video, uint64_t frames) {
    video.soundHeld.insert(video.soundHeld.end(), size_t(frames * 4), 0);
    video.soundFrames += frames;
}

void removeFiles(const VideoCapture& video) {
    for (const std::string* path : {&video.picturePath, &video.soundPath, &video.metadataPath, &video.partPath})
        if (!path->empty()) std::remove(path->c_str());
}

// An interrupted run (Ctrl-C, a kill) takes its temporary files with it:
// the handler stops the encoders, which would otherwise still make their
// files once this program's end closes their input, and removes the
// names. It only calls async-signal-safe routines on records set up
// before it was installed.
const VideoCapture* interruptible = nullptr;

void onInterrupt(int signal) {
    if (const VideoCapture* video = interruptible) {
        for (int pid : {video->pid, video->soundPid, video->muxPid})
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        for (const std::string* path : {&video->picturePath, &video->soundPath, &video->metadataPath, &video->partPath})
            if (!path->empty()) unlink(path->c_str());
    }
    _exit(128 + signal);
}

}  // namespace

bool startVideoCapture(VideoCapture& video, const VideoSettings& settings, std::string& error) {
    video = VideoCapture{};
    video.settings = settings;
    video.picturePath = settings.path + ".picture.tmp";
    video.metadataPath = settings.path + ".chapters.tmp";
    video.partPath = settings.path + ".part";
    // A broken pipe (ffmpeg gave up) must come back as a failed write, not
    // end this program before it can clean up.
    std::signal(SIGPIPE, SIG_IGN);
    // The output's folder must take files before the show starts, and the
    // name must not be a directory (the finished file is renamed onto it).
    // Messages name the file asked for, never the temporary.
    struct stat target;
    if (stat(settings.path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        error = "cannot write " + settings.path + ": it is a directory";
        return false;
    }
    std::FILE* probe = std::fopen(video.partPath.c_str(), "wb");
    if (!probe) {
        error = "cannot write " + settings.path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(probe);
    std::remove(video.partPath.c_str());
    if (settings.mixRate) {
        video.soundPath = settings.path + ".sound.tmp";
        video.soundPid = spawnProgram(soundArguments(video), &video.soundInput);
    }
    video.pid = spawnProgram(encodeArguments(video), &video.input);
    if (video.pid <= 0 || !video.input || (settings.mixRate && (video.soundPid <= 0 || !video.soundInput))) {
        abandonVideoCapture(video);
        error = "cannot start ffmpeg";
        return false;
    }
    if (settings.fps == videoSourceFps) {
        std::vector<uint8_t> head = matroskaRawHeader(settings.width, settings.height);
        writePicture(video, head.data(), head.size());
    }
    interruptible = &video;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    std::signal(SIGHUP, onInterrupt);
    return true;
}

void captureFrame(VideoCapture& video, const std::vector<uint8_t>& rgb, uint64_t timeMs, int scene) {
    if (!video.started) {
        video.started = true;
        video.startMs = timeMs;
    }
    if (scene >= 0 && scene < 9 && (video.chapters.empty() || video.chapters.back().scene != scene))
        video.chapters.push_back(VideoChapter{scene, video.chapters.empty() ? 0 : timeMs - video.startMs});
    if (video.settings.fps == videoSourceFps) {
        // Each frame goes out when the next one comes, so that the last can
        // be left out when the video ends at its moment.
        if (!video.shown.empty()) writeTimedFrame(video);
        video.shown = rgb;
        video.shownMs = timeMs;
    } else {
        if (video.shown.empty()) video.shown = rgb;
        emitFixedUpTo(video, timeMs);
        video.shown = rgb;
    }
}

void captureSound(VideoCapture& video, const uint8_t* bytes, uint32_t count, uint64_t deviceStartMs) {
    if (!video.started || video.soundPath.empty()) return;
    if (!video.soundStarted) {
        video.soundStarted = true;
        if (deviceStartMs > video.startMs)
            appendSilence(video, ((deviceStartMs - video.startMs) * video.settings.mixRate + 500) / 1000);
    }
    appendSound(video, bytes, count);
}

bool finishVideoCapture(VideoCapture& video, uint64_t endMs, std::string& error) {
    const VideoSettings& s = video.settings;
    if (!video.started) {
        abandonVideoCapture(video);
        error = "no frame was shown in the range to capture";
        return false;
    }
    if (endMs < video.startMs) endMs = video.startMs;
    if (s.fps == videoSourceFps) {
        if (video.shownMs < endMs || video.shownMs == video.startMs) writeTimedFrame(video);
    } else {
        emitFixedUpTo(video, endMs);
        if (video.framesOut == 0) {
            writePicture(video, video.shown.data(), video.shown.size());
            ++video.framesOut;
        }
    }
    if (!video.soundPath.empty()) {
        // The sound track spans the whole video, also where the device was
        // silent or had already stopped,
        // and ends with the picture.
        uint64_t frames = (endMs - video.startMs) * s.mixRate / 1000;
        if (video.soundFrames < frames) appendSilence(video, frames - video.soundFrames);
        uint64_t excess = video.soundFrames > frames ? (video.soundFrames - frames) * 4 : 0;
        if (excess > video.soundHeld.size()) video.failed = true;  // more than the held second: cannot be
        else video.soundHeld.resize(video.soundHeld.size() - size_t(excess));
        sendHeldSound(video, video.soundHeld.size());
        bool ok = !video.failed;
        if (video.soundInput && std::fclose(video.soundInput) != 0) ok = false;
        video.soundInput = nullptr;
        ok = video.soundPid > 0 && waitForProgram(video.soundPid) && ok;
        video.soundPid = -1;
        if (!ok) {
            abandonVideoCapture(video);
            error = "ffmpeg could not encode the sound for " + s.path;
            return false;
        }
    }
    bool ok = !video.failed;
    if (video.input && std::fclose(video.input) != 0) ok = false;
    video.input = nullptr;
    ok = video.pid > 0 && waitForProgram(video.pid) && ok;
    video.pid = -1;
    if (!ok) {
        abandonVideoCapture(video);
        error = "ffmpeg could not encode the picture for " + s.path;
        return false;
    }
    if (!writeMetadata(video, endMs)) {
        abandonVideoCapture(video);
        error = "cannot write " + video.metadataPath;
        return false;
    }
    video.muxPid = spawnProgram(muxArguments(video), nullptr);
    bool muxed = video.muxPid > 0 && waitForProgram(video.muxPid);
    video.muxPid = -1;
    if (!muxed || std::rename(video.partPath.c_str(), s.path.c_str()) != 0) {
        abandonVideoCapture(video);
        error = "ffmpeg could not make " + s.path;
        return false;
    }
    removeFiles(video);
    return true;
}

void abandonVideoCapture(VideoCapture& video) {
    for (std::FILE** input : {&video.input, &video.soundInput}) {
        if (*input) std::fclose(*input);
        *input = nullptr;
    }
    for (int* pid : {&video.pid, &video.soundPid}) {
        if (*pid > 0) {
            kill(*pid, SIGTERM);
            waitForProgram(*pid);
        }
        *pid = -1;
    }
    removeFiles(video);
}
