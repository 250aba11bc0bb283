// Helpers the music tests share: loading a module written by the XM writer
// through the memory file, and a device-free play state.
#pragma once

#include "music/audio_output.h"
#include "music/loader.h"
#include "music/mixer.h"
#include "music/module_image.h"
#include "music/playback.h"
#include "music/stream.h"

#include <algorithm>
#include <cstdint>
#include <vector>

inline void useImage(const std::vector<uint8_t>& bytes) { useModuleBytes(bytes.data(), uint32_t(bytes.size())); }

inline Song* loadBytes(const std::vector<uint8_t>& bytes, SampleLoadCallback callback = nullptr) {
    useImage(bytes);
    return loadSong("test.xm", callback);
}


// The song rendered offline as the block filler mixes it, in the show's
// blocks of 20 ms.
inline std::vector<int16_t> renderOffline(Song* song, uint32_t rate, uint32_t frames) {
    startOffline(song, rate);
    const uint32_t blockFrames = blockFramesAt(rate);
    std::vector<float> mix(2 * (size_t(frames) + blockFrames), 0.0f);
    for (uint32_t done = 0; done < frames; done += blockFrames)
        mixSongFrames(song, mix.data() + 2 * size_t(done), blockFrames, 1.0f / float(rate));
    std::vector<int16_t> pcm(2 * size_t(frames));
    convertToPcm16(pcm.data(), mix.data(), int32_t(frames));
    return pcm;
}
