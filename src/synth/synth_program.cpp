// The interpreter: program reading, the opcode table, the small operations
// that only set state, and renderInstrument's reset and final conversion.
#include "synth/synth_internal.h"

#include <cfenv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs an instrument program, a string of opcode bytes each followed by its arguments, and turns
// the result into 16-bit samples. renderInstrument resets the per-program state, then calls one
// operation per opcode. Each operation takes its arguments through the shared reader and must
// leave it exactly on the next opcode. Operations pass results to each other through the calling
// thread's synth: some only set state, others render from it into the work buffers, so their order
// in the program matters. initSynth must have run on the same thread first, because the reset
// already writes through the buffer pointers.
KELVARIN_JOB_LOCAL SynthState synth;
SynthKernels synthKernels = {synthesizeFast, filterPassFast};

const char* synthFatalPrefix = nullptr;

void synthFatal(const char* format, ...) {
    if (synthFatalPrefix && *synthFatalPrefix) std::fprintf(stderr, "%s: ", synthFatalPrefix);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // Other threads may be running (the window's); end without running
    // static destructors under them.
    std::_Exit(1);
}

int32_t synthRound(double x, const char* what) {
    double r = std::nearbyint(x);
    // Converting a double outside the int32_t range is undefined, so the test precedes the cast.
    // Not-a-number fails both comparisons and is rejected too.
    synthCheck(r >= -2147483648.0 && r <= 2147483647.0, "synth: %s out of range", what);
    return int32_t(r);
}

double synthClamp(double x) {
    if (x > 1.0) return 1.0;
    if (x >= -1.0) return x;
    return -1.0;  // below -1, or not a number
}

// ---- reading ---------------------------------------------------------------

static void need(ProgramReader& reader, uint32_t count) {
    // The remaining bytes are compared, not at + count, which could wrap around. The subtraction
    // itself cannot wrap because at moves only after this check and so stays within size.
    synthCheck(reader.size - reader.at >= count, "%s: program ends inside an operation (byte %u)", reader.name,
               reader.at);
}

uint8_t readByte(ProgramReader& reader) {
    need(reader, 1);
    return reader.bytes[reader.at++];
}

uint16_t readWord(ProgramReader& reader) {
    need(reader, 2);
    const uint8_t* p = reader.bytes + reader.at;
    reader.at += 2;
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    return uint16_t(p[0] | p[1] << 8);
}

float readFloat(ProgramReader& reader) {
    need(reader, 4);
    const uint8_t* p = reader.bytes + reader.at;
    reader.at += 4;
    // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of an int.
    // The bytes 00 00 80 3F give 0x3F800000, which is 1.0.
    uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

bool readListEnd(ProgramReader& reader) {
    need(reader, 4);
    // On a mismatch the reader stays put, so the caller reads the same four bytes as data. A list
    // entry therefore cannot start with these bytes; as a curve value they would be the float
    // 53,564,728.
    if (std::memcmp(reader.bytes + reader.at, "NULL", 4) != 0) return false;
    reader.at += 4;
    return true;
}

void readCurve(ProgramReader& reader, int slot, int scale) {
    SynthCurve& curve = synth.curves[slot];
    int32_t count = 0;
    while (!readListEnd(reader)) {
        synthCheck(count < maxCurvePoints, "%s: a curve list has more than %d points", reader.name, maxCurvePoints);
        float value = readFloat(reader);
        float duration = readFloat(reader);
        // Only the value is scaled: with scale 440, a stored 0.5 becomes 220. Points past the new
        // count keep what an earlier list left there.
        curve.points[count][0] = float(double(value) * scale);
        curve.points[count][1] = duration;
        count++;
    }
    curve.count = count;
}

void readTaps(ProgramReader& reader) {
    int32_t count = 0;
    while (!readListEnd(reader)) {
        synthCheck(count < maxTaps, "%s: a tap list has more than %d taps", reader.name, maxTaps);
        synth.taps[count].delay = readWord(reader);
        synth.taps[count].level = readByte(reader);
        count++;
    }
    // An empty list gives 0 taps, which leaves only the gain term in the echo sum.
    synth.tapCount = count;
}

NoteEntry parseNoteName(const uint8_t* text) {
    NoteEntry entry{};
    // Tested before the letter, since the N would fail the A to G check.
    if (std::memcmp(text, "NONE", 4) == 0) {
        entry.rest = true;
        return entry;
    }
    static const int8_t semitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    int letter = text[0] >= 'a' ? text[0] - 'a' : text[0] - 'A';
    synthCheck(letter >= 0 && letter <= 6, "Wrong note");
    int semitone = semitones[letter] + (text[1] == '#' ? 1 : 0);
    synthCheck(text[2] >= '0' && text[2] <= '9', "Wrong octave");
    // A-5S gives 5 * 12 + 9 = 69 with the tie flag set. The highest result is B#9, 9 * 12 + 12 =
    // 120, the last entry of the frequency table.
    entry.tableIndex = (text[2] - '0') * 12 + semitone;
    uint8_t flag = uint8_t(text[3] & ~0x20);  // upper case
    entry.tie = flag == 'S' || flag == 'Q';
    entry.slide = flag == 'P' || flag == 'Q';
    return entry;
}

// ---- operations that set state -----------------------------------------------

void opDefineOscillator(ProgramReader& reader) {
    uint8_t index = readByte(reader);
    uint8_t waveform = readByte(reader);
    float level = readFloat(reader);
    uint8_t detune = readByte(reader);
    uint8_t shape = readByte(reader);
    synthCheck(index <= 4, "%s: oscillator index %u above 4", reader.name, index);
    synthCheck(waveform <= 7, "%s: waveform %u above 7", reader.name, waveform);
    synthCheck(synth.oscillatorCount < maxOscillators, "%s: more than %d oscillators", reader.name, maxOscillators);
    Oscillator& osc = synth.oscillators[index];
    osc.waveform = waveform;
    osc.level = level;
    // Byte 127 is the neutral setting: 0.9 + 0.2 * 127 / 254 = 1.0. Byte 0 gives 0.9.
    osc.detune = float(0.9 + 0.2 * detune / 254);
    osc.shape = float(shape / 100.0);
    // These waveforms use the value as an exponent. The square wave uses it as a duty factor,
    // where 100 means half the cycle, so it must not be remapped.
    bool shaped = waveform == 0 || waveform == 2 || waveform == 3 || waveform == 5;
    // Above 1 the exponent grows thirty times faster: 138 gives 11.4.
    if (shaped && osc.shape > 1.0f) osc.shape = float(30.0 * osc.shape - 30.0);
    // The list and the oscillator hold pointers, so partials defined later in the program, but
    // before the synthesis, still take effect.
    osc.partials = &synth.partialSets[index];
    synth.oscillatorList[synth.oscillatorCount++] = &osc;
}

static void opSetLengthByTempo(ProgramReader& reader) {
    uint8_t bpm = readByte(reader);
    uint8_t speed = readByte(reader);
    uint8_t rows = readByte(reader);
    // The frames of that many tracker rows at that tempo: 125/6/4 gives 21,168.
    double length = std::nearbyint(double(synthSampleRate) * 5 / (2.0 * bpm) * speed * rows * synth.lengthMultiplier);
    // A bpm of 0 makes the length infinite, or not a number when another factor is 0; both fail
    // this comparison. The multiplier counts only if it was set earlier in the program.
    synthCheck(length <= synthMaxLength, "%s: length above %d", reader.name, synthMaxLength);
    synth.length = int32_t(length);
}

static void opDefinePartials(ProgramReader& reader) {
    uint8_t index = readByte(reader);
    synthCheck(index <= 4, "%s: partial set index %u above 4", reader.name, index);
    PartialSet& set = synth.partialSets[index];
    int32_t added = 0;
    while (!readListEnd(reader)) {
        // The pairs overwrite the set from its first slot while the count
        // grows; both must stay within the set's storage.
        synthCheck(added < maxPartials && set.count + added < maxPartials,
                   "%s: partial set %u would have more than %d partials", reader.name, index, maxPartials);
        set.pairs[added][0] = readFloat(reader);
        set.pairs[added][1] = readFloat(reader);
        added++;
    }
    // The count starts at 1 for the default pair, which the list overwrites. After a reset, a list
    // of two pairs gives a count of 3, the third being a zeroed pair: it adds silence but still
    // steps the noise generator once per value.
    set.count += added;
}

static void opSetLengthMultiplier(ProgramReader& reader) { synth.lengthMultiplier = readByte(reader); }

static void opDefineShapeTable(ProgramReader& reader) {
    // Consumed so that the curve list starts at the right byte.
    readByte(reader);  // unused
    readCurve(reader, 0, 1);
    // 1025 steps emit up to 1026 values, which exactly fills the table. This overwrites curve slot
    // 0.
    renderCurve(0, 1025, synth.shapeTable, 1026);
}

static void opSetSlideDivisor(ProgramReader& reader) {
    uint8_t divisor = readByte(reader);
    synthCheck(divisor != 0, "%s: slide divisor 0", reader.name);
    synth.slideDivisor = divisor;
}

static void opSetAttackRelease(ProgramReader& reader) {
    uint8_t attack = readByte(reader);
    uint8_t release = readByte(reader);
    synth.attackFraction = float(attack / 100.0);
    synth.releaseFraction = float(release / 100.0);
}

// ---- the interpreter ---------------------------------------------------------

using SynthOperation = void (*)(ProgramReader&);

// The position in the table is the opcode, so reordering entries changes the meaning of existing
// programs.
static constexpr SynthOperation operations[opcodeCount] = {
    nullptr,                // 0: invalid
    opDefineOscillator,     // 1
    opWaveshape,            // 2
    opSequenceNotes,        // 3
    opFeedbackEcho,         // 4
    opSetLengthByTempo,     // 5
    opRenderCurves,         // 6
    opFilter,               // 7
    opDefinePartials,       // 8
    opEcho,                 // 9
    opAmplitudeCurve,       // 10
    opSetLengthMultiplier,  // 11
    opDefineShapeTable,     // 12
    opSequenceEcho,         // 13
    opSetSlideDivisor,      // 14
    opSetAttackRelease,     // 15
};

// Middle C (octave 5, semitone 0) as a float.
static constexpr float middleC = 261.6254577636719f;

void initSynth(uint8_t* workBuffers) {
    float* base = reinterpret_cast<float*>(workBuffers);
    for (int i = 0; i < 5; i++) synth.buffers[i] = base + i * synthBufferStride;
    synth.inverseRate = float(1.0 / synthSampleRate);
    synth.noiseScale = float(1.0 / 32767);
    // Each octave's semitone ratios are a running single-precision product.
    for (int octave = 0; octave <= 10; octave++) {
        // Restarting at 1 keeps rounding errors from building up across octaves, which differ by
        // exact powers of two. Octave 10 contributes only entry 120.
        float ratio = 1.0f;
        for (int semitone = 0; semitone < 12 && octave * 12 + semitone <= 120; semitone++) {
            synth.frequencyTable[octave * 12 + semitone] =
                float(std::ldexp(1.0, octave - 5) * ratio * double(middleC));
            ratio = ratio * 1.0594631433486938f;
        }
    }
}

static void resetForProgram() {
    synth.length = synthDefaultLength;
    synth.lengthMultiplier = 1;
    std::memset(synth.oscillatorList, 0, sizeof synth.oscillatorList);
    synth.oscillatorCount = 0;
    std::memset(synth.oscillators, 0, sizeof synth.oscillators);
    std::memset(synth.partialSets, 0, sizeof synth.partialSets);
    for (PartialSet& set : synth.partialSets) {
        set.count = 1;
        set.pairs[0][0] = 1.0f;
        set.pairs[0][1] = 1.0f;
    }
    // A fixed seed gives a program the same noise whichever programs ran before it.
    synth.noiseState = 0x98212323u;
    synth.slideDivisor = 1;
    // Curves whose durations sum to less than 1 leave the rest of a buffer untouched, so values
    // from the previous program would otherwise show through.
    for (float* buffer : synth.buffers) std::memset(buffer, 0, synthBufferStride * sizeof(float));
}

uint32_t renderInstrument(const uint8_t* program, uint32_t programSize, int16_t* destination,
                          const char* programName) {
    resetForProgram();
    ProgramReader reader{program, programSize, 0, programName};
    for (;;) {
        uint8_t opcode = readByte(reader);
        if (opcode == programEnd) break;
        synthCheck(opcode != 0 && opcode < opcodeCount, "%s: invalid opcode %u at byte %u", programName, opcode,
                   reader.at - 1);
        // Every operation starts from round-to-nearest with no traps.
        std::fesetenv(FE_DFL_ENV);
        operations[opcode](reader);
    }
    // The rounding below depends on this mode, and a program without operations would not have set
    // it yet.
    std::fesetenv(FE_DFL_ENV);
    const float* out = synth.buffers[0];
    for (int32_t i = 0; i < synth.length; i++) {
        double v = std::nearbyint(out[i] * synthOutputScale);
        // Limited before the cast, which is undefined outside the int16_t range: an output of 2.0
        // scales to 65256 and is held at 32628.
        if (v > synthOutputScale) v = synthOutputScale;
        if (!(v >= -synthOutputScale)) v = -synthOutputScale;  // not a number counts as below
        destination[i] = int16_t(v);
    }
    return uint32_t(synth.length);
}

uint32_t renderInstrumentAlone(uint8_t* workBuffers, const uint8_t* program, uint32_t programSize,
                               int16_t* destination, const char* programName) {
    // This also clears the buffer pointers and tables, so initSynth has to follow before anything
    // renders.
    synth = SynthState{};
    initSynth(workBuffers);
    return renderInstrument(program, programSize, destination, programName);
}
