// Shared between the synthesizer's sources only: the program reader, the
// fatal error, curve rendering and the operations of the opcode table.
#pragma once

#include "synth/synth.h"

#include <cstdint>

// 2 pi as the float the oscillators and the filter use.
constexpr float twoPi = 6.2831854820251465f;

// The program being run. Every read is bounded by size.
struct ProgramReader {
    const uint8_t* bytes;
    uint32_t size;
    uint32_t at;
    const char* name;
};

// Writes the message (and a line break) to standard error and ends the
// process with status 1.
[[noreturn]] void synthFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// synthCheck(holds, format, ...): a check of a program's form, fatal with the
// message when it does not hold. The programs are the built-in content alone
// (content/instrument_programs.cpp; no program is read from outside), and
// every one of them passes every check, as the synthesizer's tests show on
// the normal build. The size build therefore compiles the checks out, their
// messages with them; the condition and the arguments are then only
// type-checked, never evaluated, so they must have no effect of their own.
#ifdef KELVARIN_SIZE_BUILD
#define synthCheck(holds, ...) ((void)sizeof((holds) ? 0 : (synthFatal(__VA_ARGS__), 0)))
#else
#define synthCheck(holds, ...) ((holds) ? (void)0 : synthFatal(__VA_ARGS__))
#endif

uint8_t readByte(ProgramReader& reader);
uint16_t readWord(ProgramReader& reader);
float readFloat(ProgramReader& reader);
// True (and consumes it) when the next four bytes are "NULL".
bool readListEnd(ProgramReader& reader);
// Reads a curve list into synth.curves[slot], values times scale.
void readCurve(ProgramReader& reader, int slot, int scale);
// Reads a tap list into synth.taps.
void readTaps(ProgramReader& reader);

// A parsed note-list entry.
struct NoteEntry {
    bool rest;
    bool tie;    // 'S' or 'Q': the envelope goes on into the next entry
    bool slide;  // 'P' or 'Q': the pitch slides from the previous note
    int32_t tableIndex;  // into synth.frequencyTable
};
NoteEntry parseNoteName(const uint8_t* text);  // fatal "Wrong note" / "Wrong octave"

// Renders curve slot over count values. Only the values whose running index
// lies in [windowStart, windowEnd] are kept: index windowStart goes to
// buffer[storeAt], the next to buffer[storeAt + 1], and so on; positions
// outside buffer[0 .. room - 1] are dropped.
void renderCurveWindow(int slot, int32_t count, int32_t windowStart, int32_t windowEnd, float* buffer,
                       int32_t room, int32_t storeAt);
inline void renderCurve(int slot, int32_t count, float* buffer, int32_t room) {
    renderCurveWindow(slot, count, 0, count, buffer, room, 0);
}

// Rounds to nearest, ties to even, as the default floating-point mode does.
int32_t synthRound(double x, const char* what);

// The operations of the opcode table, one per opcode.
void opDefineOscillator(ProgramReader& reader);
void opWaveshape(ProgramReader& reader);
void opSequenceNotes(ProgramReader& reader);
void opFeedbackEcho(ProgramReader& reader);
void opRenderCurves(ProgramReader& reader);
void opFilter(ProgramReader& reader);
void opEcho(ProgramReader& reader);
void opAmplitudeCurve(ProgramReader& reader);
void opSequenceEcho(ProgramReader& reader);

// Default kernels.
void synthesizeFast();
void filterPassFast(int32_t type);
