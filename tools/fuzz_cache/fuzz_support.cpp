// What music/music_cache.cpp needs beyond the module image when only its
// cache check runs: the synthesising load, the sound device and the
// settings are never reached by readMusicCache.
#include "base/job_pool.h"
#include "music/audio_output.h"
#include "music/loader.h"
#include "music/stream.h"
#include "base/settings.h"
#include "synth/synth.h"

#include <cstdlib>

Settings settings;
bool openAudioDevice(uint32_t) { std::abort(); }
void initSynth(uint8_t*) { std::abort(); }
uint32_t renderInstrument(const uint8_t*, uint32_t, int16_t*, const char*) { std::abort(); }
uint32_t renderInstrumentAlone(uint8_t*, const uint8_t*, uint32_t, int16_t*, const char*) { std::abort(); }
int32_t addPoolJob(JobPool&, void (*)(void*), void*, uint32_t) { std::abort(); }
void waitForPoolJob(JobPool&, int32_t) { std::abort(); }
Song* loadSong(const char*, SampleLoadCallback) { std::abort(); }
bool threadStopRequested() { return false; }
