// A small independent reader of the stored module and of the XM bytes it
// expands to, for checking the built image against its figures.
#pragma once

#include <cstdint>
#include <vector>

#include "score.h"

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }

struct XmPattern {
    uint32_t headerLength;
    int rows;
    uint32_t packedSize;
    std::vector<ScoreCell> cells;  // rows x channels
};

struct XmInstrument {
    uint32_t headerSize;
    int sampleCount;
    uint32_t sampleHeaderSize;
    uint8_t noteMap[96];
    uint16_t volumePoints[12][2];
    int volumePointCount, volumeSustain, volumeLoopStart, volumeLoopEnd, volumeType;
    int fadeout;
    uint32_t length, loopStart, loopLength;
    int volume, finetune, loopType, bits, panning, relativeNote;
    uint32_t sampleDataOffset;
};

struct XmView {
    int channels;
    std::vector<XmPattern> patterns;
    uint32_t instrumentStart;  // file offset just past the pattern data
    std::vector<XmInstrument> instruments;
};

// Expands the stored form: the size word after the instruments' offsets,
// then the chunks, whose patterns hold their cells channel by channel.
std::vector<uint8_t> expandStoredModule(const uint8_t* stored, int instrumentCount = 31);

// Reads patterns (unpacking cells; key off stays 97) and single-sample
// instruments of an XM file held in memory.
XmView viewModule(const std::vector<uint8_t>& file);
