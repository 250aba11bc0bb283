// Fuzz target: any byte sequence as a module, read through the memory file
// by the loader, then played for a while by the playback engine and mixer.
// The loader must refuse it or load it within bounds, and the song must play
// without reading or writing outside its data.
#include "music/loader.h"
#include "music/mixer.h"
#include "music/module_image.h"
#include "music/playback.h"
#include "music/stream.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int playedTicks = 96;
constexpr int32_t framesPerRunLimit = 2048;
float mix[2 * framesPerRunLimit];

// The synthesising load's path: plain values from a callback.
void supplySample(uint8_t* buffer, uint32_t byteCount, uint32_t, uint32_t instrument, uint32_t) {
    for (uint32_t i = 0; i < byteCount; ++i) buffer[i] = uint8_t(i * 37 + instrument);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (64u << 20)) return 0;
    // The image is copied so that a read past its end is a detected overflow.
    std::vector<uint8_t> image(data, data + size);
    useModuleBytes(image.data(), uint32_t(size));
    // Inputs of odd length take their samples from the callback.
    Song* song = loadSong("fuzz.xm", size % 2 ? supplySample : nullptr);
    if (!song) return 0;
    startOffline(song, 44100);
    for (int t = 0; t < playedTicks; ++t) {
        song->tickRoutine(song);
        int32_t frames = song->samplesPerTick < framesPerRunLimit ? song->samplesPerTick : framesPerRunLimit;
        std::memset(mix, 0, sizeof mix);
        mixVoices(mix, frames);
    }
    freeSong(song);
    return 0;
}
