// kelvarin-render's video capture (--video): the presented frames and the
// heard sound go to ffmpeg, which does all encoding and scaling, started
// with an argument vector (never through a shell).
//
// The file's extension picks container and codecs:
//   .mp4  H.264 High, yuv420p (BT.709), x264 preset "slow", CRF 16 by
//         default; AAC at 256 kb/s.
//   .mkv  lossless: FFV1 in RGB (no chroma subsampling, every decoded frame
//         equals the rendered frame bit for bit); FLAC.
// The picture always shows at 4:3, the display aspect of every mode: at
// native size the stream carries the sample aspect that makes it so
// (320x200: 5:6), and --video-height N scales to N lines, N*4/3 columns
// (rounded to even), first nearest-neighbour by the largest whole multiple
// of the mode on each axis, then bilinear for what remains (at most 2x),
// so pixel edges stay crisp and every source row is about as tall as the
// next.
//
// Time 0 of the video is the first captured frame (the first frame of the
// run, or the first at or after --from-ms). Frames go out either at a fixed
// rate (--video-fps N, 60 by default: each video frame shows the picture on
// screen at its moment) or each presented frame once at its own virtual
// time (--video-fps source: variable timestamps, see video.cpp).
//
// Three runs of ffmpeg: while the show runs, one encodes the picture and
// one the sound (each fed down a pipe) into temporary files next to the
// output; at the end a third copies the two, with the chapters and the
// metadata, into "<file>.PID.part", which is renamed over the output only
// when everything worked and it is not empty. Every temporary file is
// removed on every way out. The temporaries are this run's own
// ("<file>.PID.picture.tmp" and so on, cache/run_temporary.h), so two runs
// writing the same video never touch each other's and the later rename
// wins. They are made by this program before ffmpeg starts, each created
// exclusively and without following a link (the stale ones of runs that
// are gone, and a file or link under a name without an id, are removed
// first), and ffmpeg reaches them only through the descriptors it is
// handed, so nothing is ever written through a link and no name can be
// swapped under ffmpeg. The encoders see the end of their input when this
// program dies, and end too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class VideoContainer { unknown, mp4, mkv };

// The temporaries' suffixes after "<file>.PID": picture, sound, chapters
// and the last pass's part file. A file or link under "<file>" + suffix
// (no id) is a leftover of an older run and is removed.
extern const char* const videoTemporarySuffixes[4];

// .mp4 or .mkv, upper or lower case; anything else is unknown.
VideoContainer videoContainerOf(const std::string& path);

constexpr int videoSourceFps = 0;  // --video-fps source
constexpr int defaultVideoFps = 60;
constexpr int defaultVideoCrf = 16;
constexpr int minVideoHeight = 120, maxVideoHeight = 4320;
constexpr int minVideoCrf = 1, maxVideoCrf = 51;  // CRF 0 would need a lossless profile: use .mkv

struct VideoSettings {
    std::string path;  // the finished file
    VideoContainer container = VideoContainer::unknown;
    int width = 320, height = 200;  // the display mode
    int outputHeight = 0;           // --video-height; 0: native size
    int fps = defaultVideoFps;      // videoSourceFps: each presented frame at its own time
    int crf = defaultVideoCrf;      // .mp4 only
    uint32_t mixRate = 0;           // 0: the video has no sound track
    std::string comment;            // container comment: mode, rate, version
};

struct VideoChapter {
    int scene;
    uint64_t startMs;  // video time of the scene's first captured frame (0 for the first chapter)
};

// One capture in progress. captureFrame and captureSound are called in
// virtual-time order from the headless backend's observers.
struct VideoCapture {
    VideoSettings settings;
    int pid = -1;                 // the encoding ffmpeg
    std::FILE* input = nullptr;   // its standard input
    std::string picturePath, soundPath, metadataPath, partPath;
    int soundPid = -1;            // the sound's encoding ffmpeg, when there is sound
    int muxPid = -1;              // the last pass, while it runs
    std::FILE* soundInput = nullptr;
    std::vector<uint8_t> soundHeld;  // the last second of sound, not yet sent
    bool started = false;         // the first frame is in
    uint64_t startMs = 0;         // its virtual time: video time 0
    uint64_t framesOut = 0;       // fixed rate: video frames written so far
    std::vector<uint8_t> shown;   // the picture on screen (source rate: not yet written)
    uint64_t shownMs = 0;         // source rate: its virtual time
    bool soundStarted = false;
    uint64_t soundFrames = 0;     // stereo frames in the sound track, sent or held
    std::vector<VideoChapter> chapters;
    bool failed = false;          // a write to an encoder failed, or an encoder ended early
    const char* failedStream = nullptr;  // which: "picture" or "sound"
    // The temporaries, open from the start: picture, sound, chapters, part.
    int pictureFile = -1, soundFile = -1, metadataFile = -1, partFile = -1;
};

// The title of each scene's chapter, by scene index.
extern const char* const sceneChapterTitles[9];

// Width of the picture for --video-height lines: lines * 4/3, to the
// nearest even number.
int videoWidthFor(int lines);

// Whether this build can make a video here: true, or false with the one
// line that says why.
bool videoEncoderAvailable(std::string& problem);
// Starts the encoding ffmpeg. On failure says why in error and leaves no file.
bool startVideoCapture(VideoCapture& video, const VideoSettings& settings, std::string& error);
// A presented frame (RGB24 at the mode's size) at virtual time timeMs,
// shown while the driver runs scene (-1: start-up).
void captureFrame(VideoCapture& video, const std::vector<uint8_t>& rgb, uint64_t timeMs, int scene);
// Sound the device played after the capture's first frame (16-bit stereo).
// deviceStartMs is the virtual time at which the device began to play:
// should that be after the first frame, the track begins with as much
// silence, so that sound and picture keep the times they had in the show.
void captureSound(VideoCapture& video, const uint8_t* bytes, uint32_t count, uint64_t deviceStartMs);
// After a failed write or an encoder that ended during the show: the
// message to stop the show with, naming the stream; empty while all is well.
std::string videoFailure(const VideoCapture& video);
// Ends the capture at virtual time endMs (a frame shown at endMs itself is
// left out) and makes the file. On failure
// says why in error and leaves no file.
bool finishVideoCapture(VideoCapture& video, uint64_t endMs, std::string& error);
// Stops ffmpeg and removes every file the capture made.
void abandonVideoCapture(VideoCapture& video);
