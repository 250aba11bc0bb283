// The module loader: an XM file read through a ModuleStream (music/stream.h)
// becomes a Song (music/song.h). A module is outside input (the "out.xm"
// cache is read with it): every count and length is bounded by what the file
// can hold, and a module that cannot be played is refused (null / false),
// which the music start-up turns into regenerating the cache.
#pragma once

#include "music/song.h"
#include "music/stream.h"

// Opens `name` through the installed stream operations, parses it and closes
// the stream. With a callback, every sample's data comes from the callback
// (plain values) and the file's bytes are skipped; without one the file's
// delta-coded data is read. Returns null when the stream does not open or the
// module is refused; nothing stays allocated then.
Song* loadSong(const char* name, SampleLoadCallback callback);

// Fills a zeroed Song from the stream. False when the module is refused; the
// caller then frees it with freeSong.
bool parseModule(Song* song, ModuleStream* stream);

// Stops playback (music/audio_output.h) once the output thread is outside a
// block fill - stopping ends and joins that thread, also when the caller is
// itself being stopped - then frees every sample, instrument, pattern and
// the Song. False for null.
bool freeSong(Song* song);
