// The music start-up: the module expanded, the sound device opened, the
// instruments synthesised (or read from "out.xm"), the song loaded.
#pragma once

#include <cstdint>

struct Song;

extern Song* currentSong;  // the loaded song, or null; owned for the whole run

// Called once by the worker. With mixRate 0 it does nothing. On failure it
// calls reportAudioFailure (base/settings.h) and returns.
void loadMusic(uint8_t* workBlock);
