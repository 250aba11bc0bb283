// The playback engine: a Song interpreted tick by tick. It walks the order
// list and the rows, keeps one Channel per pattern channel, and after every
// tick hands each channel's pitch, volume, panning and note starts to the
// channel's mixer Voice (music/mixer.h). The block filler calls the Song's
// tickRoutine (songTick) each time samplesPerTick frames have been mixed.
#pragma once

#include "music/mixer.h"
#include "music/song.h"

#include <cstdint>

// changeFlags bits: what updateVoice does this tick.
constexpr uint8_t changeFrequency = 0x01;
constexpr uint8_t changeVolume = 0x02;
constexpr uint8_t changePanning = 0x04;
constexpr uint8_t changeStartNote = 0x08;
constexpr uint8_t changeRestartPosition = 0x20;

struct Channel {
    uint8_t noteIndex;  // last latched note - 1 (0..95)
    uint8_t changeFlags;
    Voice* voice;  // the voice the channel owns now (voice i or i + 32)
    int32_t period;  // linear period
    int32_t volume;  // 0..64
    int32_t panning;  // nominally 0..255, clamped only when given to the voice
    int32_t periodOffset;  // arpeggio offset for one tick
    int32_t envelopeTick;
    int32_t envelopePoint;  // next envelope point
    int32_t envelopeValue;  // 16.16
    int32_t envelopeVolume;  // 0..64
    int32_t envelopeSlope;  // 16.16 per tick
    uint8_t envelopeDone;
    int32_t fadeoutVolume;  // 65536 down to 0 after key off
    uint8_t keyOff;
    uint8_t instrumentIndex;  // last latched instrument - 1
    int32_t notePeriod;  // period of the last note given in a cell
    int32_t sampleOffset;  // last non-zero sample-offset parameter
    uint8_t portaDownSpeed;
    uint8_t portaUpSpeed;
    int32_t tonePortaTarget;
    uint8_t tonePortaSpeed;
};

constexpr int channelTableSize = 32;

// Channel i of the playing song uses channels[i]; touched only on the thread
// that fills blocks.
extern Channel channels[channelTableSize];

// One tick; installed as every Song's tickRoutine by the loader.
void songTick(Song* song);
// samplesPerTick = trunc(mixRate x (1000 / (bpm x 2 / 5)) / 1000) in single
// precision: 781 frames at 44,100 Hz and BPM 141.
void setBpm(Song* song, int32_t bpm);
// Playback from the start: the play state reset, setBpm with defaultBpm, the
// first channelCount channels cleared and channel i given voice i.
void resetPlayState(Song* song);
// Playback from the start at a mix rate without a sound device, for offline
// renders: the mixer's rate set, every voice cleared, the play state reset.
void startOffline(Song* song, uint32_t mixRate = 44100);
