// The song as the show's player renders it, offline: the embedded module
// loaded with the built-in instruments synthesised, then the playback
// engine and the mixer run tick by tick at 44,100 Hz until the order the
// show ends at.
#pragma once

#include <cstdint>
#include <vector>

struct RenderedSong {
    std::vector<int16_t> frames;        // interleaved stereo
    std::vector<uint32_t> orderStarts;  // first frame of each order reached
    std::vector<std::vector<int16_t>> samples;  // each instrument's sample as loaded
    std::vector<double> sampleRates;            // the rate each plays at for C-4
};

// False if the module does not load. channelMask selects the channels that
// play (bit c: channel c + 1); the others are emptied after loading.
bool renderSong(uint32_t endOrder, RenderedSong& song, uint32_t channelMask = ~0u);
