// kelvarin-render's command line.
#pragma once

#include <cstdint>
#include <string>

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
    bool quiet = false;
};

// Parses argv into options. On a bad option returns false with a one-line
// message in error.
bool parseRenderOptions(int argc, char** argv, RenderOptions& options, std::string& error);

extern const char* const renderUsage;
