// Programs that exercise the synthesizer's hot loops the way the built-in
// instruments do, for the bit-exactness test and the benchmarks.
#pragma once

#include "synth/instrument_program.h"

namespace representative {

// Nine pairs per set: ten partials each, the last one the silent (0, 0).
constexpr Partial ninePairs[9] = {{2.0f, 0.5f}, {3.0f, 0.33f}, {4.0f, 0.25f}, {5.0f, 0.2f}, {6.0f, 0.16f},
                                  {7.0f, 0.14f}, {8.0f, 0.12f}, {9.0f, 0.11f}, {10.0f, 0.1f}};

// Five oscillators of ten partials each over 32 sequenced entries.
constexpr auto additive = instrumentProgram(
    setAttackRelease(20, 30), setSlideDivisor(3), setLengthMultiplier(4), setLengthByTempo(140, 6, 8),
    defineShapeTable(curve({{-1.0f, 0.5f}, {1.0f, 0.5f}, {-1.0f, 0.0f}})),
    definePartials(0, ninePairs), definePartials(1, ninePairs), definePartials(2, ninePairs),
    definePartials(3, ninePairs), definePartials(4, ninePairs),
    defineOscillator(0, Waveform::sine, 0.3f, 127, 100), defineOscillator(1, Waveform::curvedSaw, 0.2f, 130, 100),
    defineOscillator(2, Waveform::triangle, 0.2f, 120, 138), defineOscillator(3, Waveform::trapezoid, 0.2f, 127, 90),
    defineOscillator(4, Waveform::sine, 0.1f, 140, 150),
    sequenceNotes(4, curve({{0.0f, 0.3f}, {1.0f, 0.4f}, {0.8f, 0.3f}, {0.0f, 0.0f}}),
                  notes({"C 3 ", "C 4 ", "C#3 ", "C#4 ", "C 3P", "C 4 ", "NONE", "C#4 ", "C 3S", "C 4 ", "C#3 ",
                         "C#4Q", "C 3 ", "C 4 ", "C#3 ", "NONE", "C 3 ", "C 4 ", "C#3 ", "C#4 ", "C 3 ", "C 4p",
                         "C#3 ", "C#4 ", "C 3 ", "NONE", "C#3 ", "C#4 ", "C 3 ", "C 4 ", "C#3s", "C#4 "})),
    waveshape(80, 0, curve({{0.0f, 1.0f}, {1.0f, 0.0f}})), sequenceEcho(30, 2));

// The waveforms the additive program leaves out: square, saw, noise, table.
constexpr auto otherWaves = instrumentProgram(
    setLengthByTempo(125, 6, 16), defineShapeTable(curve({{0.0f, 0.25f}, {1.0f, 0.5f}, {-1.0f, 0.25f}, {0.0f, 0.0f}})),
    definePartials(2, {{1.5f, 0.5f}, {2.0f, 0.25f}}), definePartials(3, {{3.0f, 0.5f}}),
    defineOscillator(0, Waveform::square, 0.2f, 127, 70), defineOscillator(1, Waveform::saw, 0.2f, 127, 120),
    defineOscillator(2, Waveform::noise, 0.1f, 127, 100), defineOscillator(3, Waveform::table, 0.3f, 110, 100),
    renderCurves(curve({{0.0f, 0.1f}, {1.0f, 0.8f}, {0.0f, 0.1f}, {0.0f, 0.0f}}),
                 curve({{0.5f, 0.5f}, {1.0f, 0.5f}, {0.25f, 0.0f}})));

// A two-oscillator sound through one filter type.
template <FilterType type>
constexpr auto filtered = instrumentProgram(
    setLengthByTempo(140, 6, 16), defineOscillator(0, Waveform::sine, 0.6f, 127, 100),
    defineOscillator(1, Waveform::curvedSaw, 0.4f, 127, 100),
    renderCurves(curve({{1.0f, 1.0f}, {0.5f, 0.0f}}), curve({{0.25f, 1.0f}, {0.3f, 0.0f}})),
    filter(type, 2, curve({{0.05f, 0.5f}, {1.5f, 0.5f}, {0.2f, 0.0f}}), curve({{0.1f, 1.0f}, {0.2f, 0.0f}}),
           curve({{0.1f, 1.0f}, {0.8f, 0.0f}})));

}  // namespace representative
