// The synthesizer: renders one instrument sample from an instrument program
// (synth/instrument_program.h) over five single-precision work buffers at
// 44,100 values per second, then converts the result to signed 16-bit values.
//
// initSynth once, then renderInstrument for each program in instrument order:
// the attack and release fractions, the sequence grid, the shape table and
// the curve storage survive from one program to the next, so the order
// could change the samples (a program that set no attack/release would
// inherit the last one set). renderInstrumentAlone runs a program from the
// state initSynth leaves instead, with nothing carried: the music start-up
// renders every instrument so, each on whichever thread is free, and the
// tests check that each built-in program gives the same samples either way
// (none reads a carried field before setting it).
//
// A malformed program is fatal: the message goes to standard error and the
// process ends with status 1 ("Wrong note", "Wrong octave", a length above
// 440,998, an invalid opcode, a list longer than the storage below).
#pragma once

#include "base/job_pool.h"
#include "synth/instrument_program.h"

#include <cstdint>

constexpr int synthSampleRate = 44100;
constexpr int32_t synthDefaultLength = 441000;
constexpr int32_t synthMaxLength = 440998;       // setLengthByTempo's limit
constexpr uint32_t synthBufferStride = 441240;   // values between work buffers
constexpr uint32_t synthWorkBytes = 5 * synthBufferStride * sizeof(float);
constexpr double synthOutputScale = 32628.0;

struct PartialSet {
    int32_t count;           // pairs in use; 1 after each reset
    float pairs[maxPartials][2];  // (ratio, amplitude)
};

struct Oscillator {
    int32_t waveform;  // Waveform
    float level;
    float shape;       // exponent p of the waveform's shaping, s / 100 (remapped above 1)
    PartialSet* partials;
    float detune;      // phase factor, 0.9 + 0.2 * d / 254
};

struct SynthCurve {
    int32_t count;
    // Points (value * scale, duration). One spare point: a segment that ends
    // the list with a non-zero duration reads the stale point after it.
    float points[maxCurvePoints + 1][2];
};

struct SynthTap {
    uint16_t delay;
    uint8_t level;
};

// The synthesizer's state. Written by initSynth and renderInstrument only;
// tests and tools read it.
struct SynthState {
    // Work buffers: 0 output, 1 amplitude track and scratch, 2 frequency
    // track (Hz) and resonance, 3 filter gain, 4 note envelope and cutoff.
    float* buffers[5];
    float inverseRate;  // 1/44100 as float
    float noiseScale;   // 1/32767 as float
    // Index octave * 12 + semitone; entry 120 is B#9 (the C above octave 9).
    float frequencyTable[121];

    // Reset by renderInstrument.
    int32_t length;
    int32_t lengthMultiplier;
    Oscillator* oscillatorList[maxOscillators];
    int32_t oscillatorCount;
    Oscillator oscillators[5];
    PartialSet partialSets[5];
    uint32_t noiseState;
    int32_t slideDivisor;

    // Kept from program to program.
    float attackFraction;
    float releaseFraction;
    int32_t noteCount;      // entries of the last note sequence, rests included
    int32_t sections;
    int32_t step;           // values per entry, rounded
    float stepExact;        // values per entry as float
    int32_t sectionLength;
    float shapeTable[1026];
    SynthCurve curves[3];
    SynthTap taps[maxTaps];
    int32_t tapCount;
};

// The calling thread's synthesizer (the worker's, or a start-up pool
// thread's for the instrument it renders): the program's operations
// (synth_*.cpp) write it while renderInstrument runs; the music start-up
// reads buffer 0 afterwards.
extern KELVARIN_JOB_LOCAL SynthState synth;

// The two hot loops, chosen once; tests swap in a plain reference form and
// compare the samples bit for bit.
struct SynthKernels {
    void (*synthesize)();               // oscillators into buffer 0 from buffers 1 and 2
    void (*filterPass)(int32_t type);   // one pass of the time-varying two-pole filter
};
// The kernels in use: set here (the fast forms); tests point them at the
// reference forms to compare. The program's operations only call them.
extern SynthKernels synthKernels;

// Places the five buffers at workBuffers (synthWorkBytes long, float
// aligned) and builds the tables.
void initSynth(uint8_t* workBuffers);

// A malformed program ends the process with one message on stderr. A tool
// that renders programs names itself here so that the message starts with
// "NAME: " like its other messages; the show leaves it empty.
// Set once by a tool's main before any program runs; read by synthFatal.
extern const char* synthFatalPrefix;

// Runs the program (programSize bytes, normally ending with the end byte;
// running off the end is a fatal error) and writes synth.length values to
// destination (room for 441,000). programName names the program in fatal
// errors. Returns the number of values written.
uint32_t renderInstrument(const uint8_t* program, uint32_t programSize, int16_t* destination,
                          const char* programName);
// renderInstrument from a fresh state: the calling thread's synthesizer
// cleared and set up by initSynth(workBuffers) first.
uint32_t renderInstrumentAlone(uint8_t* workBuffers, const uint8_t* program, uint32_t programSize,
                               int16_t* destination, const char* programName);

// Shared by the operations and the kernels.
double synthClamp(double x);  // to [-1, 1]; not-a-number becomes -1
