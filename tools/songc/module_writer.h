// Laying out the module: the score becomes a complete XM file of version
// 0x0104 whose sample data is left zero, and that file becomes the stored
// form the program embeds.
//
// Stored form (little-endian 32-bit words): one sample offset per instrument,
// the file size, then chunks {destination, length, bytes} ended by a zero
// destination. The first chunk holds the file from offset 0 up to the first
// sample's data (header, patterns, instrument 1's headers); every later
// instrument gets one chunk of instrumentChunkSize bytes ending where its
// sample data begins, so it covers its headers and the zero tail of the
// sample before it. Each pattern's cells are stored channel by channel
// (music/module_image.h), which the program's expansion puts back in row
// order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score.h"

constexpr uint32_t moduleHeaderSize = 276;  // the header-size field, counted from offset 60
constexpr uint32_t patternHeaderSize = 9;
constexpr uint32_t instrumentHeaderSize = 263;
constexpr uint32_t sampleHeaderSize = 40;
constexpr uint32_t instrumentChunkSize = 384;

struct ModuleLayout {
    std::vector<uint8_t> file;             // the expanded module, sample data zero
    std::vector<uint32_t> sampleOffsets;   // per instrument: where its sample data begins
    std::vector<uint32_t> patternSizes;    // packed data bytes per pattern
    uint32_t paddingBytes;                 // bytes added to reach the first sample offset
};

// Packs every pattern and pads the packing (longer encodings of the same
// cells) so that instrument 1's sample data begins at score.firstSampleOffset.
bool layOutModule(const Score& score, ModuleLayout& layout, std::string& error);

// The stored form of a laid-out module. Fails if a non-zero byte of the file
// would fall outside the chunks.
bool storeModule(const ModuleLayout& layout, std::vector<uint8_t>& stored, std::string& error);

// The generated C++ source defining embeddedModuleImage and its size.
std::string moduleImageSource(const std::vector<uint8_t>& stored);
