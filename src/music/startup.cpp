// The music start-up of the show: loadMusic with the built-in content - the
// embedded module, the 26 instrument programs and the five recorded samples -
// and "out.xm" in the current directory as the cache.
#include "music/startup.h"

#include "content/built_in_music.h"
#include "music/music_cache.h"
#include "base/settings.h"

Song* currentSong;

void loadMusic(uint8_t* workBlock) {
    // Made here rather than kept: the module's size is only known at link
    // time, so a record at file level would be filled at start-up.
    const MusicContent builtInMusic = {
        embeddedModuleImage, embeddedModuleImageSize, instrumentPrograms, instrumentProgramSizes,
        recordedSampleDeltas, recordedSampleSizes,    "out.xm",
    };
    // A failure ends the presentation with "audio..."; a stop request just
    // returns, as the worker is ending anyway.
    if (loadMusicFrom(workBlock, builtInMusic, &currentSong) == MusicLoadResult::audioFailure) reportAudioFailure();
}
