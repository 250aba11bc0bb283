// The loaded module: patterns unpacked into 5-byte cells, instruments with
// their envelopes, and every sample as signed 16-bit values ready for the
// mixer. The loader (music/loader.h) builds a Song; the playback engine
// (music/playback.h) and the block filler (music/audio_output.h) own its
// playback fields while it plays.
#pragma once

#include <cstdint>

// One cell of a pattern row. The file's note 97 (key off) is stored as
// noteKeyOff; instruments above 128 are stored as 0.
struct PatternCell {
    uint8_t note;  // 0 none, 1..96 C-0..B-7, noteKeyOff
    uint8_t instrument;  // 0 none, 1..128
    uint8_t volume;  // the volume-column byte
    uint8_t effect;
    uint8_t effectParam;
};
static_assert(sizeof(PatternCell) == 5);

constexpr uint8_t noteKeyOff = 0xFF;

struct Pattern {
    int32_t rowCount;
    PatternCell* cells;  // rowCount x channelCount, row by row; zero-filled
};

struct EnvelopePoint {
    uint16_t x;  // tick
    uint16_t y;  // value 0..64
};

// Sample loop modes as the loader stores them.
constexpr uint8_t loopNone = 1;
constexpr uint8_t loopForward = 2;
constexpr uint8_t loopPingPong = 4;

// Every sample's data holds `length` values plus 8 spare zero values, so the
// mixer may read one value past the loop end (the guard value the loader
// writes there) without a test; 8 zero values also lie before data[0]. Lengths and loop points count values, not
// bytes; loopStart + loopLength never exceeds length once loaded.
struct Sample {
    int16_t* data;
    uint32_t length;
    uint32_t loopStart;
    uint32_t loopLength;  // never 0 after loading
    uint8_t volume;  // 0..64
    int8_t finetune;
    uint32_t panning;  // 0..255
    uint8_t bits;  // always 16 once loaded
    uint8_t loopMode;  // loopNone, loopForward or loopPingPong
    int8_t relativeNote;
};

// Envelope type bits.
constexpr uint8_t envelopeOn = 1;
constexpr uint8_t envelopeSustain = 2;
constexpr uint8_t envelopeLoop = 4;

constexpr int maxSamplesPerInstrument = 16;
constexpr int maxEnvelopePoints = 12;
constexpr int noteCount = 96;

struct Instrument {
    int32_t sampleCount;
    Sample* samples[maxSamplesPerInstrument];  // slots from sampleCount on point at emptySample
    uint8_t noteSampleMap[noteCount];  // sample slot per note
    EnvelopePoint volumeEnvelope[maxEnvelopePoints];
    EnvelopePoint panningEnvelope[maxEnvelopePoints];  // loaded, never stepped
    uint8_t volumePointCount, panningPointCount;  // at most maxEnvelopePoints
    uint8_t volumeSustainPoint, volumeLoopStart, volumeLoopEnd;
    uint8_t panningSustainPoint, panningLoopStart, panningLoopEnd;
    uint8_t volumeType, panningType;  // envelopeOn | envelopeSustain | envelopeLoop
    uint8_t vibratoType, vibratoSweep, vibratoDepth, vibratoRate;  // kept, not used
    uint16_t fadeout;  // twice the file's value
};

struct Song;
using TickRoutine = void (*)(Song* song);
// Supplies one sample's data while the module is loaded, in place of the
// file's bytes: fills byteCount bytes of buffer (zero-filled, at least
// 2 x length + 16 bytes) with plain, not delta-coded, values of the given
// width (8 or 16 bits). Indices count from 0.
using SampleLoadCallback = void (*)(uint8_t* buffer, uint32_t byteCount, uint32_t bits,
                                    uint32_t instrumentIndex, uint32_t sampleIndex);

constexpr uint16_t songFlagLinear = 1;  // linear frequency table

struct Song {
    Pattern* patterns;  // patternCount entries
    Instrument* instruments;  // instrumentCount entries
    int32_t samplesUntilTick;  // output frames left before the next tick (block filler)
    int32_t samplesPerTick;  // output frames per tick (setBpm)
    uint16_t songLength;  // used entries of orderList, 1..256
    uint16_t restartPosition;  // below songLength
    uint16_t channelCount;  // 1..32
    int32_t referencedPatternCount;  // 1 + highest pattern among the first songLength orders
    int32_t patternCount;  // max(referencedPatternCount, the file's pattern count)
    uint16_t instrumentCount;
    uint16_t flags;  // songFlagLinear
    uint16_t defaultTempo;  // ticks per row at start
    uint16_t defaultBpm;
    uint8_t orderList[256];
    uint8_t initialGlobalVolume;  // 64
    // Playback state (playback engine and block filler).
    int32_t globalVolume, tick, speed, bpm, row, orderPosition, nextRow, nextOrder, mixedMs;
    TickRoutine tickRoutine;  // songTick
    SampleLoadCallback sampleLoadCallback;  // or null: data from the file
};

// Shared all-zero records: data null, length 0. A channel whose instrument or
// note selects nothing plays these. Never written: the loader and playback
// only point at them (and freeSong never frees them).
extern Sample emptySample;
extern Instrument emptyInstrument;
