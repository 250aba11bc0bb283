// The music start-up until the instruments can be synthesised: the sound
// device is opened (so the "audio..." path is real) and a silent song of the
// real one's shape - 32 orders of 128 rows at 3 ticks per row and BPM 141 -
// is loaded through the module loader from a small module built here. It is
// played by the real output thread, so the clock published from the heard
// blocks runs exactly as it will with the song.
#include "music/audio_output.h"
#include "music/loader.h"
#include "music/module_image.h"
#include "music/startup.h"
#include "shell/settings.h"

#include <cstring>

Song* currentSong;

namespace {

// XM header fields of the silent module, after the 60-byte preamble.
constexpr uint32_t headerSize = 276;
constexpr uint16_t orderCount = 32;
constexpr uint16_t rowCount = 128;

uint8_t silentModule[60 + headerSize + 9];

void putWord16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void buildSilentModule() {
    uint8_t* m = silentModule;
    memcpy(m, "Extended Module: ", 17);
    m[60] = uint8_t(headerSize);
    m[61] = uint8_t(headerSize >> 8);
    putWord16(m + 64, orderCount);  // song length
    putWord16(m + 66, 0);  // restart position
    putWord16(m + 68, 1);  // channels
    putWord16(m + 70, 1);  // patterns
    putWord16(m + 72, 0);  // instruments
    putWord16(m + 74, 1);  // linear frequency table
    putWord16(m + 76, 3);  // ticks per row
    putWord16(m + 78, 141);  // BPM
    // Every order plays pattern 0: an empty pattern of 128 rows, no packed data.
    uint8_t* pattern = m + 60 + headerSize;
    pattern[0] = 9;
    putWord16(pattern + 5, rowCount);
}

}  // namespace

void loadMusic(uint8_t*) {
    if (settings.mixRate == 0) return;
    installStreamCallbacks(memoryFileOpen, memoryFileClose, memoryFileRead, memoryFileSeek, memoryFileTell);
    buildSilentModule();
    moduleImage.base = silentModule;
    moduleImage.size = sizeof silentModule;
    if (!openAudioDevice(uint32_t(settings.mixRate))) {
        reportAudioFailure();
        return;
    }
    currentSong = loadSong("silent", nullptr);
    if (!currentSong) reportAudioFailure();
}
