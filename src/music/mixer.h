// The software mixer: every sounding Voice resampled with linear
// interpolation into a block of the float stereo mix buffer, its gains ramped
// toward their targets so that note starts, stops and volume changes do not
// click; and the conversion of mixed floats to 16-bit PCM.
//
// Positions are 32.32 fixed point (integer value index . fraction in units of
// 2^-32); the per-frame advance is one 64-bit addition, wrapping as unsigned.
#pragma once

#include "music/song.h"

#include <cstdint>

// Voice directions.
constexpr int32_t directionForward = 1;
constexpr int32_t directionBackward = 2;

// One mixing voice. Only voices 0..63 are used: voice i and voice i + 32 both
// belong to channel i (the playback engine hands a new note to the partner so
// the old one fades out). Written by the playback engine (updateVoice) and the
// mixer, both on the thread that fills blocks.
struct Voice {
    int32_t index;
    int32_t frequency;  // Hz, informational
    int32_t volume;  // 0..127
    int32_t panning;  // 0..255
    uint32_t startOffset;  // where the next note start begins
    const Sample* sample;  // null = idle
    int32_t targetLeft, targetRight;  // wanted gains 0..127
    uint32_t position;
    uint32_t fraction;
    uint32_t stepFraction, stepInteger;  // per-frame advance, 32.32
    int32_t direction;  // directionForward or directionBackward
    int32_t rampTargetLeft, rampTargetRight;  // the targets the running ramp was set up for
    int32_t gainLeft, gainRight;  // current gains x 256 (0..32512)
    float rampStepLeft, rampStepRight;  // change of the normalised gain per frame
    int32_t rampRemaining;  // frames left in the running ramp
};

constexpr int voiceTableSize = 256;
constexpr int mixedVoiceCount = 64;
constexpr int voicePartnerDistance = 32;

// Written by playback (note starts) and the mixer, both on the thread that
// fills blocks; nothing else touches them.
extern Voice voices[voiceTableSize];

// The rate the mixer and the playback engine work at: set with setMixRate
// when the device is opened (or by an offline renderer).
struct MixSettings {
    uint32_t mixRate;  // output frames per second
    int32_t rampLength;  // R = mixRate x 128 / 44100 frames
    float rampReciprocal;  // 1 / R
};

// Written by the mixer's set-up when the audio device is opened; playback
// and the mixer only read it.
extern MixSettings mixSettings;

void setMixRate(uint32_t mixRate);
// All 256 voices cleared; voice i gets index i and direction forward.
void clearVoices();

// Adds voices 0..63, in index order, into frameCount interleaved stereo
// frames (slot 0 left, slot 1 right; full scale +-32768). Only adds: the
// caller clears the block. Nothing for frameCount <= 0.
void mixVoices(float* buffer, int32_t frameCount);
// The plain reference of mixVoices, one frame at a time; the same floats.
void mixVoicesReference(float* buffer, int32_t frameCount);

// Rounds 2 x frameCount floats to nearest (ties to even) and clamps them to
// -32768..32767. Nothing for frameCount <= 0 or a null pointer.
void convertToPcm16(int16_t* destination, const float* source, int32_t frameCount);
