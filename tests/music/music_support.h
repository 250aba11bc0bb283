// Helpers the music tests share: loading a module written by the XM writer
// through the memory file, and a device-free play state.
#pragma once

#include "music/loader.h"
#include "music/mixer.h"
#include "music/module_image.h"
#include "music/playback.h"
#include "music/stream.h"

#include <cstdint>
#include <vector>

inline void useImage(const std::vector<uint8_t>& bytes) {
    installStreamCallbacks(memoryFileOpen, memoryFileClose, memoryFileRead, memoryFileSeek, memoryFileTell);
    moduleImage.base = const_cast<uint8_t*>(bytes.data());
    moduleImage.size = uint32_t(bytes.size());
}

inline Song* loadBytes(const std::vector<uint8_t>& bytes, SampleLoadCallback callback = nullptr) {
    useImage(bytes);
    return loadSong("test.xm", callback);
}

// Playback from the start at a mix rate, without a sound device.
inline void startOffline(Song* song, uint32_t mixRate = 44100) {
    setMixRate(mixRate);
    clearVoices();
    resetPlayState(song);
}
