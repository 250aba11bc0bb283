// The instrument program format: the byte code from which the synthesizer
// (synth/synth.h) renders one instrument sample.
//
// A program is a byte string of opcodes, each followed by its operands, ended
// by the byte 0xFF. Operands are bytes, little-endian 32-bit floats,
// little-endian 16-bit words and three kinds of lists, each ended by the four
// bytes "NULL":
//   curve list  (value, duration) float pairs; durations are fractions of
//               the curve's length, normally summing to 1; a pair with
//               duration 0 only supplies the end value of the segment before
//               it. The opcode scales the values (amplitude 1, frequency 440
//               Hz, cutoff 2000 Hz, gain 50 dB, resonance 10). A curve must
//               not end on a point with a non-zero duration.
//   note list   4-character entries: a note name or "NONE" (a rest).
//   tap list    3-byte entries: a 16-bit delay in sample values and a level
//               byte (percent).
//
// Note names: letter A..G (either case), then '#' to raise by a semitone or
// any other character (a space), then the octave digit 0..9 (octave 5 holds
// middle C), then a flag: 'S' ties the envelope over into the next entry,
// 'P' slides the pitch from the previous note, 'Q' does both, anything else
// (a space) is a plain note. "C 4 ", "c#3 ", "D 5S".
//
// Programs are spelled in source with the helpers at the end of this file:
//
//   constexpr auto bass = instrumentProgram(
//       setLengthByTempo(140, 6, 16),
//       defineOscillator(0, Waveform::sine, 1.0f, 127, 100),
//       sequenceNotes(1, curve({{1.0f, 1.0f}, {0.0f, 0.0f}}), notes({"C 4 "})));
//   // bass.data(), bass.size() (the end byte included)
//
// The helpers build the bytes at compile time; a wrong note name or a list
// longer than the synthesizer's storage does not compile.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

// ---- opcodes ---------------------------------------------------------------
// Operands after the opcode byte, in order.
enum class Opcode : uint8_t {
    defineOscillator = 1,      // index k (0..4), waveform, level (float), detune (byte), shape (byte)
    waveshape = 2,             // dry %, wet %, curve list of (value, width) along the input axis
    sequenceNotes = 3,         // sections, envelope curve list, note list
    feedbackEcho = 4,          // gain %, tap list
    setLengthByTempo = 5,      // bpm, speed, rows
    renderCurves = 6,          // amplitude curve list, frequency curve list (units of 440 Hz)
    filter = 7,                // type, passes, cutoff, gain and resonance curve lists
    definePartials = 8,        // set index k (0..4), (ratio, amplitude) float pairs ended by "NULL"
    echo = 9,                  // gain %, tap list
    amplitudeCurve = 10,       // curve list
    setLengthMultiplier = 11,  // multiplier
    defineShapeTable = 12,     // one ignored byte, curve list (1025-entry table for Waveform::table)
    sequenceEcho = 13,         // level %, delay in note steps
    setSlideDivisor = 14,      // divisor
    setAttackRelease = 15,     // attack %, release %
};

constexpr uint8_t programEnd = 0xFF;
constexpr int opcodeCount = 16;  // 0 and 16..254 are invalid

enum class Waveform : uint8_t {
    sine = 0,
    square = 1,
    saw = 2,
    triangle = 3,
    noise = 4,
    trapezoid = 5,
    table = 6,  // the shape table of defineShapeTable
    curvedSaw = 7,
};

enum class FilterType : uint8_t {
    none = 0,
    lowPass = 1,
    highPass = 2,
    bandPass = 3,
    noneAlso = 4,  // behaves as none
    peaking = 5,
};

// Storage limits of the synthesizer; a program exceeding one is rejected when
// it is read (a fatal error naming the program and the limit).
constexpr int maxCurvePoints = 30;
constexpr int maxPartials = 10;   // pairs per partial set, the implicit first pair included
constexpr int maxOscillators = 5;  // defineOscillator calls per program
constexpr int maxTaps = 5;

// ---- spelling programs in source -------------------------------------------
// Each helper returns the bytes of one opcode (or list) as a fixed array;
// instrumentProgram concatenates them and appends the end byte.
template <std::size_t N>
using ProgramBytes = std::array<uint8_t, N>;

struct CurvePoint {
    float value;
    float duration;  // fraction of the curve's length; for waveshape the width
};

struct Partial {
    float ratio;
    float amplitude;
};

struct Tap {
    uint16_t delay;  // sample values
    uint8_t level;   // percent
};

namespace program_detail {

void invalidNoteName();        // never defined: a compile-time error when reached
void listTooLong();            // never defined: a compile-time error when reached

template <std::size_t... Ns>
constexpr auto concat(const ProgramBytes<Ns>&... parts) {
    ProgramBytes<(Ns + ... + 0)> out{};
    std::size_t at = 0;
    ((
         [&] {
             for (uint8_t b : parts) out[at++] = b;
         }()),
     ...);
    return out;
}

constexpr ProgramBytes<1> byte(uint8_t b) { return {b}; }
constexpr ProgramBytes<1> op(Opcode o) { return {uint8_t(o)}; }

constexpr ProgramBytes<4> floatBytes(float f) {
    uint32_t u = std::bit_cast<uint32_t>(f);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

constexpr ProgramBytes<4> listEnd() { return {'N', 'U', 'L', 'L'}; }

}  // namespace program_detail

// A note name or "NONE"; checked when the program is compiled.
struct NoteName {
    char text[4];
    consteval NoteName(const char (&s)[5]) : text{s[0], s[1], s[2], s[3]} {
        bool rest = s[0] == 'N' && s[1] == 'O' && s[2] == 'N' && s[3] == 'E';
        char letter = char(s[0] | 0x20);
        if (!rest && (letter < 'a' || letter > 'g' || s[2] < '0' || s[2] > '9'))
            program_detail::invalidNoteName();
    }
};

template <std::size_t N>
constexpr auto curve(const CurvePoint (&points)[N]) {
    if (N > maxCurvePoints) program_detail::listTooLong();
    ProgramBytes<N * 8 + 4> out{};
    std::size_t at = 0;
    for (const CurvePoint& p : points) {
        for (uint8_t b : program_detail::floatBytes(p.value)) out[at++] = b;
        for (uint8_t b : program_detail::floatBytes(p.duration)) out[at++] = b;
    }
    for (uint8_t b : program_detail::listEnd()) out[at++] = b;
    return out;
}

template <std::size_t N>
constexpr auto notes(const NoteName (&entries)[N]) {
    ProgramBytes<N * 4 + 4> out{};
    std::size_t at = 0;
    for (const NoteName& n : entries)
        for (char c : n.text) out[at++] = uint8_t(c);
    for (uint8_t b : program_detail::listEnd()) out[at++] = b;
    return out;
}

template <std::size_t N>
constexpr auto taps(const Tap (&entries)[N]) {
    if (N > maxTaps) program_detail::listTooLong();
    ProgramBytes<N * 3 + 4> out{};
    std::size_t at = 0;
    for (const Tap& t : entries) {
        out[at++] = uint8_t(t.delay);
        out[at++] = uint8_t(t.delay >> 8);
        out[at++] = t.level;
    }
    for (uint8_t b : program_detail::listEnd()) out[at++] = b;
    return out;
}

constexpr auto defineOscillator(uint8_t index, Waveform waveform, float level, uint8_t detune, uint8_t shape) {
    using namespace program_detail;
    return concat(op(Opcode::defineOscillator), byte(index), byte(uint8_t(waveform)), floatBytes(level),
                  byte(detune), byte(shape));
}

template <std::size_t C>
constexpr auto waveshape(uint8_t dryPercent, uint8_t wetPercent, const ProgramBytes<C>& points) {
    using namespace program_detail;
    return concat(op(Opcode::waveshape), byte(dryPercent), byte(wetPercent), points);
}

template <std::size_t E, std::size_t L>
constexpr auto sequenceNotes(uint8_t sections, const ProgramBytes<E>& envelope, const ProgramBytes<L>& noteList) {
    using namespace program_detail;
    return concat(op(Opcode::sequenceNotes), byte(sections), envelope, noteList);
}

template <std::size_t T>
constexpr auto feedbackEcho(uint8_t gainPercent, const ProgramBytes<T>& tapList) {
    using namespace program_detail;
    return concat(op(Opcode::feedbackEcho), byte(gainPercent), tapList);
}

constexpr auto setLengthByTempo(uint8_t bpm, uint8_t speed, uint8_t rows) {
    using namespace program_detail;
    return concat(op(Opcode::setLengthByTempo), byte(bpm), byte(speed), byte(rows));
}

template <std::size_t A, std::size_t F>
constexpr auto renderCurves(const ProgramBytes<A>& amplitude, const ProgramBytes<F>& frequency) {
    using namespace program_detail;
    return concat(op(Opcode::renderCurves), amplitude, frequency);
}

template <std::size_t C, std::size_t G, std::size_t R>
constexpr auto filter(FilterType type, uint8_t passes, const ProgramBytes<C>& cutoff, const ProgramBytes<G>& gain,
                      const ProgramBytes<R>& resonance) {
    using namespace program_detail;
    return concat(op(Opcode::filter), byte(uint8_t(type)), byte(passes), cutoff, gain, resonance);
}

// The pairs overwrite the set from its first slot and are added to its count:
// a set starts each render with count 1 and the pair (1, 1), so m pairs leave
// count m + 1 with a silent (0, 0) pair after them. Hence at most 9 pairs.
template <std::size_t N>
constexpr auto definePartials(uint8_t set, const Partial (&pairs)[N]) {
    using namespace program_detail;
    if (N + 1 > maxPartials) listTooLong();
    ProgramBytes<N * 8> body{};
    std::size_t at = 0;
    for (const Partial& p : pairs) {
        for (uint8_t b : floatBytes(p.ratio)) body[at++] = b;
        for (uint8_t b : floatBytes(p.amplitude)) body[at++] = b;
    }
    return concat(op(Opcode::definePartials), byte(set), body, listEnd());
}

template <std::size_t T>
constexpr auto echo(uint8_t gainPercent, const ProgramBytes<T>& tapList) {
    using namespace program_detail;
    return concat(op(Opcode::echo), byte(gainPercent), tapList);
}

template <std::size_t C>
constexpr auto amplitudeCurve(const ProgramBytes<C>& points) {
    using namespace program_detail;
    return concat(op(Opcode::amplitudeCurve), points);
}

constexpr auto setLengthMultiplier(uint8_t multiplier) {
    using namespace program_detail;
    return concat(op(Opcode::setLengthMultiplier), byte(multiplier));
}

template <std::size_t C>
constexpr auto defineShapeTable(const ProgramBytes<C>& points) {
    using namespace program_detail;
    return concat(op(Opcode::defineShapeTable), byte(0), points);
}

constexpr auto sequenceEcho(uint8_t levelPercent, uint8_t delaySteps) {
    using namespace program_detail;
    return concat(op(Opcode::sequenceEcho), byte(levelPercent), byte(delaySteps));
}

constexpr auto setSlideDivisor(uint8_t divisor) {
    using namespace program_detail;
    return concat(op(Opcode::setSlideDivisor), byte(divisor));
}

constexpr auto setAttackRelease(uint8_t attackPercent, uint8_t releasePercent) {
    using namespace program_detail;
    return concat(op(Opcode::setAttackRelease), byte(attackPercent), byte(releasePercent));
}

template <std::size_t... Ns>
constexpr auto instrumentProgram(const ProgramBytes<Ns>&... steps) {
    return program_detail::concat(steps..., program_detail::byte(programEnd));
}
