// The playback engine: rows and ticks of the song, the channel state, and the
// hand-over of each channel's changes to its mixer voice.
//
// Quantities that a damaged module could drive without bound (a period under
// endless portamento down, a panning slide, an envelope that never reaches
// its next point) are advanced in unsigned 32-bit wrap-around arithmetic:
// signed overflow would be undefined behaviour, and a well-formed module never
// comes near the limits.
#include "music/playback.h"

#include "music/mixer.h"

#include <cmath>

Channel channels[channelTableSize];

namespace {

int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

struct Lookup {
    const Instrument* instrument;
    const Sample* sample;
};

// The channel's latched instrument and note select the sample.
Lookup lookUp(const Song* song, const Channel& channel) {
    if (channel.instrumentIndex >= song->instrumentCount) return {&emptyInstrument, &emptySample};
    const Instrument* instrument = &song->instruments[channel.instrumentIndex];
    if (channel.noteIndex >= noteCount) return {instrument, &emptySample};
    uint8_t slot = instrument->noteSampleMap[channel.noteIndex];
    if (slot >= maxSamplesPerInstrument) return {instrument, &emptySample};
    return {instrument, instrument->samples[slot] ? instrument->samples[slot] : &emptySample};
}

const PatternCell* rowCells(const Song* song) {
    const Pattern& pattern = song->patterns[song->orderList[song->orderPosition]];
    if (!pattern.cells || song->row >= pattern.rowCount) return nullptr;
    return pattern.cells + size_t(song->row) * song->channelCount;
}

void stepEnvelope(Channel& channel, const Instrument& instrument) {
    const EnvelopePoint* points = instrument.volumeEnvelope;
    const int32_t count = instrument.volumePointCount;
    channel.changeFlags |= changeVolume;
    int32_t i = channel.envelopePoint;
    if (i >= count) {
        channel.envelopeVolume = channel.envelopeValue >> 16;
        channel.envelopeTick = wrapAdd(channel.envelopeTick, 1);
        return;
    }
    if (points[i].x != channel.envelopeTick) {
        channel.envelopeValue = wrapAdd(channel.envelopeValue, channel.envelopeSlope);
        channel.envelopeVolume = channel.envelopeValue >> 16;
        channel.envelopeTick = wrapAdd(channel.envelopeTick, 1);
        return;
    }
    // A point is reached.
    if ((instrument.volumeType & envelopeLoop) && i == instrument.volumeLoopEnd) {
        i = channel.envelopePoint = instrument.volumeLoopStart;
        channel.envelopeTick = points[i].x;
    }
    if (i == count - 1) {
        channel.envelopeVolume = points[i].y;
        channel.envelopeDone = 1;
        return;
    }
    if ((instrument.volumeType & envelopeSustain) && i == instrument.volumeSustainPoint && !channel.keyOff) {
        channel.envelopeVolume = points[i].y;  // held here until key off
        return;
    }
    const int32_t dx = int32_t(points[i + 1].x) - int32_t(points[i].x);
    const int64_t dy = int64_t(points[i + 1].y) - int64_t(points[i].y);
    channel.envelopeSlope = dx == 0 ? 0 : int32_t(dy * 65536 / dx);
    channel.envelopeValue = int32_t(uint32_t(points[i].y) << 16);
    channel.envelopePoint = i + 1;
    channel.envelopeVolume = points[i].y;
    channel.envelopeTick = wrapAdd(channel.envelopeTick, 1);
}

// Envelope step and fade-out, on every tick. Only the row's pass silences a
// released note of an instrument without envelope.
void stepEnvelopeAndFade(Channel& channel, const Instrument& instrument, bool onRow) {
    if (instrument.volumeType & envelopeOn) {
        if (!channel.envelopeDone) stepEnvelope(channel, instrument);
    } else if (onRow && channel.keyOff) {
        channel.envelopeVolume = 0;
    }
    if (channel.keyOff) {
        channel.fadeoutVolume -= instrument.fadeout;
        if (channel.fadeoutVolume < 0) channel.fadeoutVolume = 0;
        channel.changeFlags |= changeVolume;
    }
}

void stepTonePortamento(Channel& channel) {
    const int64_t speed = 4 * channel.tonePortaSpeed;
    const int64_t period = channel.period, target = channel.tonePortaTarget;
    if (period < target) channel.period = int32_t(period + speed > target ? target : period + speed);
    else if (period > target) channel.period = int32_t(period - speed < target ? target : period - speed);
    channel.changeFlags |= changeFrequency;
}

void resetChannelInstrument(Channel& channel, const Sample& sample) {
    channel.volume = sample.volume;
    channel.panning = int32_t(sample.panning);
    channel.envelopeVolume = 64;
    channel.envelopePoint = channel.envelopeTick = channel.envelopeSlope = 0;
    channel.envelopeDone = 0;
    channel.keyOff = 0;
    channel.fadeoutVolume = 65536;
    channel.changeFlags |= changeVolume | changePanning;
}

void volumeDown(Channel& channel, int32_t x) {
    channel.volume -= x;
    if (channel.volume < 0) channel.volume = 0;
    channel.changeFlags |= changeVolume;
}

void volumeUp(Channel& channel, int32_t x) {
    channel.volume += x;
    if (channel.volume > 64) channel.volume = 64;
    channel.changeFlags |= changeVolume;
}

void panLeft(Channel& channel, int32_t x) {
    channel.panning = wrapAdd(channel.panning, -x);
    channel.changeFlags |= changePanning;
}

void panRight(Channel& channel, int32_t x) {
    channel.panning = wrapAdd(channel.panning, x);
    channel.changeFlags |= changePanning;
}

// The volume column on a row, chosen by the byte's high nibble (x = low nibble).
void columnNothing(Channel&, uint8_t) {}
void columnSetVolume(Channel& channel, uint8_t v) {
    if (v > 0x50) return;  // 0x51..0x5F: nothing
    channel.volume = v - 0x10;
    channel.changeFlags |= changeVolume;
}
void columnVolumeDown(Channel& channel, uint8_t v) { volumeDown(channel, v & 15); }
void columnVolumeUp(Channel& channel, uint8_t v) { volumeUp(channel, v & 15); }
void columnSetPanning(Channel& channel, uint8_t v) {
    channel.panning = (v & 15) * 16;
    channel.changeFlags |= changePanning;
}
void columnPanLeft(Channel& channel, uint8_t v) { panLeft(channel, v & 15); }
void columnPanRight(Channel& channel, uint8_t v) { panRight(channel, v & 15); }
void columnTonePortamento(Channel& channel, uint8_t v) {
    if (v & 15) channel.tonePortaSpeed = uint8_t((v & 15) * 16);
    channel.tonePortaTarget = channel.notePeriod;
    channel.changeFlags &= uint8_t(~changeStartNote);
}

using ColumnRoutine = void (*)(Channel& channel, uint8_t v);
const ColumnRoutine rowColumnRoutines[16] = {
    columnNothing,  // 0x0x
    columnSetVolume,  // 0x1x..0x5x set volume (0x51..0x5F nothing)
    columnSetVolume,
    columnSetVolume,
    columnSetVolume,
    columnSetVolume,
    columnVolumeDown,  // 0x6x volume slide down
    columnVolumeUp,  // 0x7x volume slide up
    columnVolumeDown,  // 0x8x fine volume down
    columnVolumeUp,  // 0x9x fine volume up
    columnNothing,  // 0xAx vibrato speed: accepted, no effect
    columnNothing,  // 0xBx vibrato: accepted, no effect
    columnSetPanning,  // 0xCx
    columnPanLeft,  // 0xDx panning slide left
    columnPanRight,  // 0xEx panning slide right
    columnTonePortamento,  // 0xFx
};

// The volume column on the ticks after the row: only the slides and tone
// portamento continue.
void tickColumnTonePortamento(Channel& channel, uint8_t) { stepTonePortamento(channel); }
const ColumnRoutine tickColumnRoutines[16] = {
    columnNothing, columnNothing, columnNothing, columnNothing,  // 0x0x..0x3x
    columnNothing, columnNothing,  // 0x4x, 0x5x
    columnVolumeDown,  // 0x6x
    columnVolumeUp,  // 0x7x
    columnNothing, columnNothing, columnNothing, columnNothing, columnNothing,  // 0x8x..0xCx
    columnPanLeft,  // 0xDx
    columnPanRight,  // 0xEx
    tickColumnTonePortamento,  // 0xFx
};

constexpr uint8_t effectArpeggio = 0x00;
constexpr uint8_t effectPortaUp = 0x01;
constexpr uint8_t effectPortaDown = 0x02;
constexpr uint8_t effectTonePorta = 0x03;
constexpr uint8_t effectTonePortaVolumeSlide = 0x05;
constexpr uint8_t effectSetPanning = 0x08;
constexpr uint8_t effectSampleOffset = 0x09;
constexpr uint8_t effectKeyOff = 0x14;
constexpr int32_t minimumPeriod = 56;

// The largest step the mixer's 8.24 boundary arithmetic holds is just below
// 256 values per frame; no note of a well-formed module comes near it.
constexpr int64_t maximumStepValues = 255;

void updateVoice(Channel& channel, const Sample& sample, const Song* song) {
    const int64_t effectivePeriod = int64_t(channel.period) + channel.periodOffset;
    if (effectivePeriod == 0) channel.changeFlags &= uint8_t(~changeFrequency);
    Voice* v = channel.voice;

    if (channel.changeFlags & changeStartNote) {
        if (v->sample) {
            // The new note goes to the partner voice; the old one fades out
            // within one ramp at zero target.
            Voice* partner = &voices[v->index < voicePartnerDistance ? v->index + voicePartnerDistance
                                                                     : v->index - voicePartnerDistance];
            const int32_t partnerIndex = partner->index;
            *partner = *v;
            partner->index = partnerIndex;
            v->volume = v->targetLeft = v->targetRight = 0;
            channel.voice = v = partner;
        }
        v->sample = &sample;
        if (uint64_t(v->startOffset) >= uint64_t(sample.loopStart) + sample.loopLength) v->startOffset = 0;
        v->position = v->startOffset;
        v->fraction = 0;
        v->direction = directionForward;
        v->startOffset = 0;
        v->gainLeft = v->gainRight = 0;
        v->rampRemaining = 0;  // fades in from silence
    }

    if (channel.changeFlags & changeVolume) {
        float product = float(channel.volume) * float(channel.envelopeVolume);
        product = product * float(channel.fadeoutVolume);
        product = product * float(song->globalVolume);
        product = product * 255.0f;
        product = product / 34359738368.0f;  // 2^35
        // 127 at full scale; a damaged module's envelope or sample volume
        // cannot push it outside the voice's range.
        int32_t vol = product >= 127.0f ? 127 : product > 0.0f ? int32_t(product) : 0;
        v->volume = vol;
        v->targetLeft = (255 - v->panning) * vol / 255;
        v->targetRight = v->panning * vol / 255;
    }

    if (channel.changeFlags & changePanning) {
        int32_t p = channel.panning < 0 ? 0 : channel.panning > 255 ? 255 : channel.panning;
        v->panning = p;
        v->targetLeft = (255 - p) * v->volume / 255;
        v->targetRight = v->volume * p / 255;
    }

    if (channel.changeFlags & changeFrequency) {
        int64_t f;
        if (song->flags & songFlagLinear) {
            double exponent = double(4608 - int64_t(channel.period) + channel.periodOffset) / 768.0;
            double hz = 8363.0 * std::exp2(exponent);
            f = hz < 2147483647.0 ? int64_t(hz) : 2147483647;
        } else {
            f = 14317056 / effectivePeriod;
        }
        v->frequency = int32_t(f);
        const int64_t rate = mixSettings.mixRate;
        if (f < 100) f = 100;
        if (f >= (maximumStepValues + 1) * rate) f = (maximumStepValues + 1) * rate - 1;
        v->stepInteger = uint32_t(f / rate);
        v->stepFraction = uint32_t((uint64_t(f % rate) << 32) / uint64_t(rate));
    }

    if (channel.changeFlags & changeRestartPosition) v->position = v->fraction = v->startOffset = 0;
}

// One channel's cell on the row's first tick.
void rowChannel(Song* song, const PatternCell& cell, Channel& channel) {
    const bool linear = song->flags & songFlagLinear;
    const bool portamentoRow = cell.effect == effectTonePorta || cell.effect == effectTonePortaVolumeSlide;
    const bool hasNote = cell.note != 0 && cell.note != noteKeyOff;
    if (cell.instrument && !portamentoRow) channel.instrumentIndex = uint8_t(cell.instrument - 1);
    if (hasNote && !portamentoRow) channel.noteIndex = uint8_t(cell.note - 1);
    const Lookup found = lookUp(song, channel);
    const Sample& sample = *found.sample;

    channel.changeFlags = 0;
    if (hasNote) {
        const int32_t realNote = uint8_t(cell.note + sample.relativeNote - 1);
        if (linear) channel.notePeriod = 7680 - 64 * realNote - sample.finetune / 2;
        if (!portamentoRow) channel.period = channel.notePeriod;
        channel.changeFlags = changeStartNote;
    }
    channel.periodOffset = 0;
    channel.changeFlags |= changeFrequency | changeVolume;
    if (cell.instrument) resetChannelInstrument(channel, sample);
    if (cell.volume) rowColumnRoutines[cell.volume >> 4](channel, cell.volume);
    if (cell.note == noteKeyOff || cell.effect == effectKeyOff) channel.keyOff = 1;
    stepEnvelopeAndFade(channel, *found.instrument, true);

    const uint8_t param = cell.effectParam;
    switch (cell.effect) {
    case effectPortaUp:
        if (param) channel.portaUpSpeed = param;
        break;
    case effectPortaDown:
        if (param) channel.portaDownSpeed = param;
        break;
    case effectTonePorta:
        if (param) channel.tonePortaSpeed = param;
        channel.tonePortaTarget = channel.notePeriod;
        channel.changeFlags &= uint8_t(~(changeStartNote | changeFrequency));
        break;
    case effectSetPanning:
        channel.panning = param;
        channel.changeFlags |= changePanning;
        break;
    case effectSampleOffset: {
        if (param) channel.sampleOffset = param;
        const uint32_t offset = uint32_t(channel.sampleOffset) * 256;
        if (uint64_t(offset) < uint64_t(sample.loopStart) + sample.loopLength) {
            channel.voice->startOffset = offset;
        } else {
            channel.changeFlags &= uint8_t(~changeStartNote);
            channel.changeFlags |= changeRestartPosition;
        }
        break;
    }
    default: break;  // 0x14 is the key off above; 5 only marks the portamento row
    }
    updateVoice(channel, sample, song);
}

// One channel's cell on the row's later ticks.
void tickChannel(Song* song, const PatternCell& cell, Channel& channel) {
    const bool linear = song->flags & songFlagLinear;
    const Lookup found = lookUp(song, channel);
    channel.periodOffset = 0;
    channel.changeFlags = 0;
    stepEnvelopeAndFade(channel, *found.instrument, false);
    tickColumnRoutines[cell.volume >> 4](channel, cell.volume);

    const uint8_t param = cell.effectParam;
    switch (cell.effect) {
    case effectArpeggio:
        if (!param) break;
        if (linear && song->tick % 3 == 1) channel.periodOffset = (param >> 4) * 64;
        if (linear && song->tick % 3 == 2) channel.periodOffset = (param & 15) * 64;
        channel.changeFlags |= changeFrequency;
        break;
    case effectPortaUp: {
        const int64_t period = int64_t(channel.period) - 4 * channel.portaUpSpeed;
        channel.period = period < minimumPeriod ? minimumPeriod : int32_t(period);
        channel.changeFlags |= changeFrequency;
        break;
    }
    case effectPortaDown:
        channel.period = wrapAdd(channel.period, 4 * channel.portaDownSpeed);  // no upper bound
        channel.changeFlags |= changeFrequency;
        break;
    case effectTonePorta: stepTonePortamento(channel); break;
    default: break;
    }
    updateVoice(channel, *found.sample, song);
}

using ChannelRoutine = void (*)(Song* song, const PatternCell& cell, Channel& channel);

// The routine for each channel with its cell of the current row; nothing
// when the pattern has no cells.
void forEachChannel(Song* song, ChannelRoutine routine) {
    const PatternCell* cells = rowCells(song);
    if (!cells) return;
    for (int c = 0; c < song->channelCount; ++c) routine(song, cells[c], channels[c]);
}

void processRow(Song* song) {
    song->nextRow = song->nextOrder = -1;
    forEachChannel(song, rowChannel);
}

void processTickEffects(Song* song) { forEachChannel(song, tickChannel); }

}  // namespace

void songTick(Song* song) {
    if (song->tick == 0) {
        if (song->nextOrder >= 0) song->orderPosition = song->nextOrder;
        if (song->nextRow >= 0) song->row = song->nextRow;
        processRow(song);
        if (song->nextRow == -1) {
            song->nextRow = song->row + 1;
            const Pattern& pattern = song->patterns[song->orderList[song->orderPosition]];
            if (song->nextRow >= pattern.rowCount) {
                song->nextOrder = song->orderPosition + 1;
                if (song->nextOrder >= song->songLength) song->nextOrder = song->restartPosition;
                song->nextRow = 0;
            }
        }
    } else {
        processTickEffects(song);
    }
    song->tick += 1;
    if (song->tick >= song->speed) song->tick = 0;
}

void setBpm(Song* song, int32_t bpm) {
    song->bpm = bpm;
    // bpm 0 would divide by zero: a damaged module's tempo is taken as 1.
    const float beatsPerSecondTimes = float(bpm > 0 ? bpm : 1) * 2.0f / 5.0f;
    const float msPerTick = 1000.0f / beatsPerSecondTimes;
    song->samplesPerTick = int32_t(float(mixSettings.mixRate) * msPerTick / 1000.0f);
    if (song->samplesPerTick < 1) song->samplesPerTick = 1;
}

void resetPlayState(Song* song) {
    song->globalVolume = song->initialGlobalVolume;
    song->nextRow = song->nextOrder = -1;
    song->speed = song->defaultTempo;
    song->row = song->orderPosition = song->tick = 0;
    song->samplesUntilTick = 0;
    song->mixedMs = 0;
    setBpm(song, song->defaultBpm);
    for (int c = 0; c < song->channelCount && c < channelTableSize; ++c) {
        channels[c] = Channel{};
        channels[c].voice = &voices[c];
    }
}

void startOffline(Song* song, uint32_t mixRate) {
    setMixRate(mixRate);
    clearVoices();
    resetPlayState(song);
}
