// The music start-up of the show: loadMusic with the built-in content - the
// embedded module, the 26 instrument programs and the five recorded samples -
// and "out.xm" in the current directory as the cache.
#include "music/startup.h"

#include "content/built_in_music.h"
#include "music/music_cache.h"
#include "base/settings.h"

Song* currentSong;

namespace {

// How long each built-in program takes to render, in microseconds (x86-64,
// one core): the start-up's pool takes the longest first.
const uint32_t builtInRenderCosts[synthesisedInstrumentCount] = {
    8000,  8300,  7900,  9000,  17100, 1200,  6400,  11700, 7700,  7800,  6500,  9100, 6400,
    11300, 7700,  10400, 23000, 20700, 23700, 24900, 8500,  10800, 11100, 12100, 6000, 400,
};

}  // namespace

bool beginMusic(uint8_t* workBlock, JobPool* pool) {
    // Made here rather than kept: the module's size is only known at link
    // time, so a record at file level would be filled at start-up.
    static MusicContent builtInMusic;
    builtInMusic = {
        embeddedModuleImage, embeddedModuleImageSize, instrumentPrograms, instrumentProgramSizes,
        recordedSampleDeltas, recordedSampleSizes,    "out.xm",            builtInRenderCosts,
    };
    currentSong = nullptr;
    // A failure ends the presentation with "audio..."; a stop request just
    // returns, as the worker is ending anyway.
    switch (beginMusicFrom(workBlock, builtInMusic, pool)) {
    case MusicLoadResult::loaded: return true;
    case MusicLoadResult::audioFailure: reportAudioFailure(); return false;
    default: return false;
    }
}

void finishMusic() {
    if (finishMusicFrom(&currentSong) == MusicLoadResult::audioFailure) reportAudioFailure();
}

void loadMusic(uint8_t* workBlock) {
    if (beginMusic(workBlock, nullptr)) finishMusic();
}
