// The note sequencer: a note list on an even grid of steps, each note with
// the envelope curve split into attack, sustain (looped) and release, and the
// echo on that grid.
#include "synth/synth_internal.h"

#include <cmath>
#include <cstring>

namespace {

float envelopeAt(int64_t index) {
    if (index < 0 || index >= synthBufferStride) return 0;
    return synth.buffers[4][index];
}

void storeTrack(float* track, int64_t index, float value) {
    if (index >= 0 && index < synthBufferStride) track[index] = value;
}

}  // namespace

// Operands: sections, envelope curve list, note list.
void opSequenceNotes(ProgramReader& reader) {
    uint8_t sections = readByte(reader);
    readCurve(reader, 0, 1);
    const uint8_t* noteText = reader.bytes + reader.at;
    int32_t n = 0;
    while (!readListEnd(reader)) {
        readFloat(reader);  // four bytes of note name
        n++;
    }
    synthCheck(n != 0, "%s: a note list without entries", reader.name);
    synthCheck(sections != 0, "%s: a note sequence of 0 sections", reader.name);

    float* amp = synth.buffers[1];
    float* freq = synth.buffers[2];
    float* envelope = synth.buffers[4];
    std::memset(amp, 0, synthDefaultLength * sizeof(float));
    std::memset(freq, 0, synthDefaultLength * sizeof(float));
    const int32_t length = synth.length;
    synth.noteCount = n;
    synth.sections = sections;
    synth.stepExact = float(double(length) / n);
    synth.step = synthRound(synth.stepExact, "note step");
    synth.sectionLength = synthRound(double(length) / sections, "section length");
    const int32_t step = synth.step;

    // The envelope curve is read as three equal thirds, each rendered over
    // three times its phase's length, keeping the matching third:
    // envelope[0 .. a] attack, [a .. a + s] sustain, [a + s .. a + s + r] release.
    const double A = synth.attackFraction, R = synth.releaseFraction;
    const double S = 1 - A - R;
    const int32_t a = synthRound(A * step, "attack");
    const int32_t s = synthRound(S * step, "sustain");
    const int32_t r = synthRound(R * step, "release");
    const int32_t attackLength = synthRound(3 * A * step, "attack");
    const int32_t sustainLength = synthRound(3 * S * step, "sustain");
    const int32_t releaseLength = synthRound(3 * R * step, "release");
    renderCurveWindow(0, attackLength, 0, a, envelope, synthBufferStride, 0);
    renderCurveWindow(0, sustainLength, s, 2 * s, envelope, synthBufferStride, a);
    renderCurveWindow(0, releaseLength, releaseLength - r, releaseLength, envelope, synthBufferStride, a + s);

    // Frequency track: step values per entry; rests stay 0 Hz. A sliding note
    // starts at the previous note's frequency (0 Hz after only rests) and
    // reaches its own after step / divisor values.
    const int32_t slideLength = synthRound(double(step) / synth.slideDivisor, "slide length");
    float previous = 0;
    for (int32_t e = 0; e < n; e++) {
        NoteEntry note = parseNoteName(noteText + 4 * e);
        if (note.rest) continue;
        float f = synth.frequencyTable[note.tableIndex];
        int64_t base = int64_t(e) * step;
        if (note.slide && e > 0) {
            double increment = (double(f) - previous) / step * synth.slideDivisor;
            float value = previous;
            for (int32_t i = 0; i < step; i++) {
                storeTrack(freq, base + i, value);
                if (i < slideLength) value = float(value + increment);
            }
        } else {
            for (int32_t i = 0; i < step; i++) storeTrack(freq, base + i, f);
        }
        previous = f;
    }

    // Amplitude track: each note starts a run that takes the following
    // entries while the one just taken is tied; a run starts right after the
    // previous run or rest and lasts round(step * entries) values.
    int64_t position = 0;
    for (int32_t e = 0; e < n;) {
        NoteEntry note = parseNoteName(noteText + 4 * e);
        if (note.rest) {
            position += step;
            e++;
            continue;
        }
        int32_t entries = 1;
        while (note.tie && e + entries < n) {
            note = parseNoteName(noteText + 4 * (e + entries));
            if (note.rest) break;
            entries++;
        }
        const int32_t runLength = synthRound(double(synth.stepExact) * entries, "note length");
        enum { attack, sustain, release } phase = attack;
        int32_t k = 0;
        for (int32_t i = 0; i < runLength; i++) {
            int32_t remaining = runLength - i;
            if (phase == attack && i >= a) phase = sustain;
            if (phase == sustain && remaining <= r) phase = release;
            float value;
            if (phase == attack) {
                value = envelopeAt(i);
            } else if (phase == sustain) {
                value = envelopeAt(int64_t(a) + k);
                k = k == s ? 0 : k + 1;  // 0, 1, .., s, 0, ..
            } else {
                value = envelopeAt(int64_t(a) + s + r - remaining);
            }
            storeTrack(amp, position + i, value);
        }
        position += runLength;
        e += entries;
    }

    synthKernels.synthesize();
}

// Operands: level (percent), delay in note steps. Each section of the last
// note sequence echoes into itself, wrapping to its end for the first values.
void opSequenceEcho(ProgramReader& reader) {
    uint8_t level = readByte(reader);
    uint8_t d = readByte(reader);
    if (d >= synth.noteCount) return;
    const int32_t delay = synthRound(double(d) * synth.step, "echo delay");
    const int32_t wrap = synthRound((double(synth.noteCount) / synth.sections - d) * synth.step, "echo wrap");
    float* out = synth.buffers[0];
    for (int32_t section = 0; section < synth.sections; section++) {
        int64_t base = int64_t(section) * synth.sectionLength;
        for (int32_t i = 0; i < synth.sectionLength; i++) {
            int64_t j = i - delay;
            if (j < 0) j = wrap + i;
            int64_t to = base + i, from = base + j;
            if (to < 0 || to >= synthBufferStride || from < 0 || from >= synthBufferStride) continue;
            out[to] = float(synthClamp(out[to] + double(out[from]) * level / 100));
        }
    }
}
