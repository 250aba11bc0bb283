// The user's choices. Settings is written only by configDialogProc while the
// dialog runs, read-only afterwards; every layer of the show reads it.
#pragma once

#include <cstdint>

struct Settings {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t saveAll;  // non-zero: read and write the cache files
    int32_t mixRate;  // 0: no sound
    int32_t interlaced;
    int32_t quitRequested;  // 1 when the dialog was left with "nop"
};

extern Settings settings;

// Called by the music start-up and startClock when sound or the timer cannot
// be set up: releases the display, shows "audio...", closes the window. The
// worker carries out no further step after it. Defined by the shell.
void reportAudioFailure();
