#include "app/render/video.h"

#include "app/common/interrupt.h"
#include "app/common/run_program.h"
#include "app/render/video_matroska.h"
#include "cache/cache_files.h"
#include "cache/run_temporary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstring>

bool videoEncoderAvailable(std::string& problem) {
    if (programOnPath("ffmpeg")) return true;
    problem = "--video needs ffmpeg on PATH, and none was found";
    return false;
}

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
    a.push_back("file:" + handedOverPath(0));  // the picture's temporary
    return a;
}

// The mux pass is handed picture, sound (when there is sound), chapters
// and the part file, in this order.
std::vector<std::string> muxArguments(const VideoCapture& video) {
    const VideoSettings& s = video.settings;
    bool sound = !video.soundPath.empty();
    size_t n = 0;
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                  "-i", "file:" + handedOverPath(n++)};
    if (sound) a.insert(a.end(), {"-i", "file:" + handedOverPath(n++)});
    std::string metadataInput = sound ? "2" : "1";
    a.insert(a.end(), {"-f", "ffmetadata", "-i", "file:" + handedOverPath(n++), "-map", "0:v:0"});
    if (sound) a.insert(a.end(), {"-map", "1:a:0"});
    a.insert(a.end(), {"-map_metadata", metadataInput, "-map_chapters", metadataInput, "-c", "copy"});
    if (s.container == VideoContainer::mp4) a.insert(a.end(), {"-movflags", "+faststart", "-f", "mp4"});
    else a.insert(a.end(), {"-f", "matroska"});
    a.push_back("file:" + handedOverPath(n));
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
    a.push_back("file:" + handedOverPath(0));  // the sound's temporary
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
    int descriptor = dup(video.metadataFile);
    std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "w") : nullptr;
    if (!file) {
        if (descriptor >= 0) close(descriptor);
        return false;
    }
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

void failStream(VideoCapture& video, const char* stream) {
    if (video.failed) return;
    video.failed = true;
    video.failedStream = stream;
}

void writePicture(VideoCapture& video, const uint8_t* bytes, size_t count) {
    if (video.failed || !video.input) return;
    if (std::fwrite(bytes, 1, count, video.input) != count) failStream(video, "picture");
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
        failStream(video, "sound");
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

// The slots that an interrupt's handler reads (app/common/interrupt.h):
// the encoders' pids and the temporaries' names.
enum { picturePid, soundPid, muxPid };
int heldPrograms[3] = {-1, -1, -1};
int heldTemporaries[4] = {-1, -1, -1, -1};

std::string* temporaryPath(VideoCapture& video, int i) {
    std::string* paths[4] = {&video.picturePath, &video.soundPath, &video.metadataPath, &video.partPath};
    return paths[i];
}

int* temporaryFile(VideoCapture& video, int i) {
    int* files[4] = {&video.pictureFile, &video.soundFile, &video.metadataFile, &video.partFile};
    return files[i];
}

// Closes and removes the temporaries: unlink, never remove, so that a
// directory under a name (which was never ours) stays.
void removeFiles(VideoCapture& video) {
    for (int i = 0; i < 4; ++i) {
        int* file = temporaryFile(video, i);
        if (*file < 0) continue;
        close(*file);
        *file = -1;
        unlink(temporaryPath(video, i)->c_str());
        releaseTemporary(heldTemporaries[i]);
        heldTemporaries[i] = -1;
    }
}

// An interrupted run (Ctrl-C, a kill) takes its temporary files with it:
// the interrupt's handler (app/common/interrupt.h) stops the encoders,
// which would otherwise still make their files once this program's end
// closes their input, and removes the names. The encoders run in a process
// group of their own, so that a Ctrl-C reaches this program alone (or is
// ignored by it alone, as it was told) and never ends an encoder first.
std::string interruptLine;

pid_t startTracked(int slot, const std::vector<std::string>& arguments, ProgramIo io, int* input) {
    io.ownGroup = true;
    pid_t pid = startProgram(arguments, io, input);
    heldPrograms[slot] = holdProgram(pid);
    return pid;
}

// Waits for a program of the capture and reaps it; its pid is forgotten
// (by the record and by the handler) before the reap, while no other
// process can have it. True when it exited with status 0.
bool reapTracked(int slot, int* pid) {
    if (*pid <= 0) return false;
    awaitProgramEnd(*pid);
    releaseProgram(heldPrograms[slot]);
    heldPrograms[slot] = -1;
    int reaped = *pid;
    *pid = -1;
    return waitForProgram(reaped) == 0;
}

// Makes this run's temporary for the capture (path.PID + suffix, see
// cache/run_temporary.h): created exclusively without following a link,
// after the stale ones of killed runs (and a file or link under the name
// without an id) are gone.
bool makeTemporary(const VideoSettings& settings, const char* suffix, std::string* path, int* file,
                   std::string& error) {
    *file = createRunTemporary(settings.path.c_str(), suffix, true, path);
    if (*file < 0) {
        error = "cannot write " + settings.path + ": " + std::strerror(errno);
        path->clear();
        return false;
    }
    return true;
}

// Whether the name path still leads to the file open as file.
bool sameFile(const std::string& path, int file) {
    struct stat named, opened;
    return lstat(path.c_str(), &named) == 0 && fstat(file, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

std::FILE* pipeStream(int descriptor) {
    std::FILE* stream = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (!stream && descriptor >= 0) close(descriptor);
    return stream;
}

}  // namespace

namespace {
std::string videoFailure(const VideoCapture& video, bool atTheEnd);
}

bool startVideoCapture(VideoCapture& video, const VideoSettings& settings, std::string& error) {
    video = VideoCapture{};
    video.settings = settings;
    // A broken pipe (ffmpeg gave up) must come back as a failed write, not
    // end this program before it can clean up.
    std::signal(SIGPIPE, SIG_IGN);
    // The name must not be a directory (the finished file is renamed onto
    // it), and the output's folder must take files before the show starts:
    // every temporary is made now. Messages name the file asked for.
    struct stat target;
    if (stat(settings.path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        error = "cannot write " + settings.path + ": it is a directory";
        return false;
    }
    // A mute video makes no sound temporary, but one left by a run that
    // was killed goes all the same.
    if (!settings.mixRate) removeStaleCacheTemporaries(settings.path.c_str(), videoTemporarySuffixes[1]);
    for (int i = 0; i < 4; ++i) {
        if (i == 1 && !settings.mixRate) continue;
        std::string* path = temporaryPath(video, i);
        if (!makeTemporary(settings, videoTemporarySuffixes[i], path, temporaryFile(video, i), error)) {
            removeFiles(video);
            return false;
        }
        heldTemporaries[i] = holdTemporary(path->c_str());
    }
    interruptLine = "kelvarin-render: the capture of " + settings.path + " was interrupted; nothing was written\n";
    setInterruptLine(interruptLine.c_str());
    int input = -1;
    ProgramIo io;
    io.pipeInput = true;
    io.output = programOutputInherited;
    if (settings.mixRate) {
        io.handOver = {video.soundFile};
        video.soundPid = startTracked(soundPid, soundArguments(video), io, &input);
        video.soundInput = pipeStream(input);
    }
    io.handOver = {video.pictureFile};
    video.pid = startTracked(picturePid, encodeArguments(video), io, &input);
    video.input = pipeStream(input);
    if (video.pid <= 0 || !video.input || (settings.mixRate && (video.soundPid <= 0 || !video.soundInput))) {
        abandonVideoCapture(video);
        error = "cannot start ffmpeg";
        return false;
    }
    if (settings.fps == videoSourceFps) {
        std::vector<uint8_t> head = matroskaRawHeader(settings.width, settings.height);
        writePicture(video, head.data(), head.size());
    }
    return true;
}

namespace {
// The message for a failed stream; at the end also for one whose encoder
// failed at its close.
std::string videoFailure(const VideoCapture& video, bool atTheEnd) {
    if (!video.failed && !atTheEnd) return "";
    // An encoder that ended with this program's interrupt did not fail.
    if (interruptArrived()) return "the capture of " + video.settings.path + " was interrupted";
    return std::string("ffmpeg could not encode the ") + (video.failedStream ? video.failedStream : "video") +
           " for " + video.settings.path;
}
}  // namespace

std::string videoFailure(const VideoCapture& video) { return videoFailure(video, false); }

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
    // An encoder reads until its input ends: one that ended during the show
    // has failed, and the show need not go on for it.
    if (video.pid > 0 && programEnded(video.pid)) failStream(video, "picture");
    if (video.soundPid > 0 && programEnded(video.soundPid)) failStream(video, "sound");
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
        // silent or had already stopped, and ends with the picture. What
        // the device played past the end is less than the second held back.
        uint64_t frames = (endMs - video.startMs) * s.mixRate / 1000;
        if (video.soundFrames < frames) appendSilence(video, frames - video.soundFrames);
        uint64_t excess = video.soundFrames > frames ? (video.soundFrames - frames) * 4 : 0;
        assert(excess <= video.soundHeld.size());
        video.soundHeld.resize(video.soundHeld.size() - size_t(excess));
        sendHeldSound(video, video.soundHeld.size());
        bool ok = !video.failed;
        if (video.soundInput && std::fclose(video.soundInput) != 0) ok = false;
        video.soundInput = nullptr;
        ok = reapTracked(soundPid, &video.soundPid) && ok;
        if (!ok) {
            if (!video.failedStream) video.failedStream = "sound";
            error = videoFailure(video, true);
            abandonVideoCapture(video);
            return false;
        }
    }
    bool ok = !video.failed;
    if (video.input && std::fclose(video.input) != 0) ok = false;
    video.input = nullptr;
    ok = reapTracked(picturePid, &video.pid) && ok;
    if (!ok) {
        if (!video.failedStream) video.failedStream = "picture";
        error = videoFailure(video, true);
        abandonVideoCapture(video);
        return false;
    }
    if (!writeMetadata(video, endMs)) {
        error = "cannot write " + s.path + ": the chapters: " + std::strerror(errno);
        abandonVideoCapture(video);
        return false;
    }
    ProgramIo io;
    io.output = programOutputInherited;
    io.handOver = {video.pictureFile};
    if (video.soundFile >= 0) io.handOver.push_back(video.soundFile);
    io.handOver.push_back(video.metadataFile);
    io.handOver.push_back(video.partFile);
    video.muxPid = startTracked(muxPid, muxArguments(video), io, nullptr);
    bool muxed = reapTracked(muxPid, &video.muxPid);
    // The part file is renamed only while its name still leads to it, and
    // only when the last pass put something into it (an encoder may exit
    // with 0 and write nothing).
    struct stat made;
    if (muxed && (fstat(video.partFile, &made) != 0 || made.st_size == 0)) {
        abandonVideoCapture(video);
        error = "ffmpeg made an empty file for " + s.path;
        return false;
    }
    if (!muxed || !sameFile(video.partPath, video.partFile) ||
        std::rename(video.partPath.c_str(), s.path.c_str()) != 0) {
        abandonVideoCapture(video);
        error = "ffmpeg could not make " + s.path;
        return false;
    }
    close(video.partFile);
    video.partFile = -1;
    removeFiles(video);
    setInterruptLine(nullptr);
    return true;
}

void abandonVideoCapture(VideoCapture& video) {
    for (std::FILE** input : {&video.input, &video.soundInput}) {
        if (*input) std::fclose(*input);
        *input = nullptr;
    }
    const int slots[2] = {picturePid, soundPid};
    int* pids[2] = {&video.pid, &video.soundPid};
    for (int i = 0; i < 2; ++i) {
        if (*pids[i] > 0) kill(*pids[i], SIGTERM);
        reapTracked(slots[i], pids[i]);
    }
    removeFiles(video);
    setInterruptLine(nullptr);
}
