// The music start-up: the module expanded, the sound device opened, the
// instruments synthesised (or read from "out.xm"), the song loaded.
#pragma once

#include <cstdint>

struct Song;

// The loaded song, or null; owned for the whole run. Written once by
// loadMusic on the worker; the clock only reads it to start the song.
extern Song* currentSong;

// Called once by the worker. With mixRate 0 it does nothing. On failure it
// calls reportAudioFailure (base/settings.h) and returns.
void loadMusic(uint8_t* workBlock);
