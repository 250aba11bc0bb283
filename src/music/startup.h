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

// loadMusic in two halves around the start-up's pool (music_cache.h,
// beginMusicFrom): beginMusic adds the instruments still to be made to the
// pool (not yet started) and is true when finishMusic is to follow; a
// failure has then been reported already. finishMusic loads the song.
struct JobPool;
bool beginMusic(uint8_t* workBlock, JobPool* pool);
void finishMusic();
