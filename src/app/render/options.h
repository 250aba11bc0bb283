// kelvarin-render's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// --seek-at-ms A:B, --pause-at-ms A:D and --key-at-ms A:KEY: at virtual
// time A a seek to show time B, a pause of D ms, or a viewer's key pressed.
enum class TimedControlKind { seek, pause, key };
struct TimedControl {
    int64_t atMs;
    TimedControlKind kind;
    int64_t value;  // B, D, or the key's virtual key code
};

struct RenderOptions {
    int width = 320, height = 200, bitsPerPixel = 32;
    int mixRate = 44100;
    bool interlaced = false;
    bool noCache = false;
    std::string directory;  // where cache files are read and written; empty: the current one
    std::string indexPath, framesDirectory, audioPath, videoPath, statsPath;
    std::string dumpTexturesDirectory;  // --dump-textures: write the bank as PNG and stop
    int every = 1;
    int64_t untilMs = -1, quitAtMs = -1;
    bool failDisplay = false, failAudio = false;
    int64_t audioLostAtMs = -1;  // --fail audio-at MS / audio-moves-at MS
    bool audioReturns = false;   // audio-moves-at: another sound device opens after the loss
    bool audioDiesAgain = false; // audio-dies-at: every device opened after the loss dies at once
    bool quiet = false;
    // The range to write and the video's form (video.h).
    int64_t fromMs = -1;  // frames and sound before this clock time are not written; -1: from the start
    int videoHeight = 0;  // 0: native size
    int videoFps = 60;    // 0: each presented frame at its own time
    int videoCrf = -1;    // -1: the default
    std::vector<TimedControl> controls;  // in the order given
};

// Reads argv into options (app/common/command_line.h), then checks the
// options that go together. Returns -1 when the show is to run, otherwise
// the status to end with at once: 0 after --help or --version, said on
// standard output; 2 after a refused command line, said in one line on
// standard error.
int readRenderCommandLine(int argc, char** argv, RenderOptions& options);

extern const char* const renderUsage;
// --help: the usage, what each option does, where the cache files go and
// the exit statuses.
extern const char* const renderHelp;
