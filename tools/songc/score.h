// The song score: the readable text from which the build makes the embedded
// module (score.cpp reads it, module_writer.cpp lays out the module).
//
// A score is a list of lines; '#' at the start of a line or after a space
// starts a comment (inside a word it is a sharp, "C#4"). Sections:
//
//   module                      header values of the module
//     channels 30
//     tempo 3                   ticks per row
//     bpm 141
//     restart 0                 order position after the last
//     samples-at 134653         where instrument 1's sample data begins: the
//                               pattern data is padded to reach it exactly
//     order 6 7 8 ...           the order list (may span several lines)
//
//   instrument 6 kick length 21168 bits 16 loop forward 0 16000 volume 64
//              finetune -28 relnote 29 [panning 128]
//              [envelope 0:64 2:64 5:13 ... [sustain 0] [loop 3 5]] [fadeout 8192]
//     Numbers are those the pattern cells use (1..31); the name is how cells
//     refer to the instrument. The loop is none, forward or pingpong, then
//     its start and length; lengths and loop values are in bytes, as the
//     module stores them. Envelope points are tick:value (value 0..64);
//     sustain and loop name points by index. A declaration may continue on
//     the following lines.
//
//   pattern 7 rows 128 [from 6]      (from: start as a copy of pattern 6)
//     ch 1  0/16 C-4 kick v64 ; 3/16 off
//     ch 4  from 6 [ch 2]            copy a channel of an earlier pattern
//     clear ch 3 [rows 64..127]
//
// Channels count from 1, rows from 0. A row set is a comma-separated list of
// items: "12" one row, "0..31" every row of a range, "4/8" every 8th row from
// 4 to the end, "4..60/8" the same within a range. A cell is a note ("C-4",
// "C#4", "off" for key off, "---" for none), then optionally an instrument
// name, a volume "v0".."v64", and one effect: "up=N", "down=N", "porta=N"
// (portamento up, down, to the note), "pan=N" (0 left .. 255 right) or
// "ofs=N" (start at N x 256 sample values); N is decimal 0..255. A cell
// written to replaces what was there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One pattern cell in the module's terms: note 1..96 (C-0..B-7), 97 key
// off, 0 none; instrument 1..31 or 0; volume byte 0x10..0x50 or 0.
struct ScoreCell {
    uint8_t note;
    uint8_t instrument;
    uint8_t volume;
    uint8_t effect;
    uint8_t param;
};

inline bool operator==(const ScoreCell& a, const ScoreCell& b) {
    return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume && a.effect == b.effect &&
           a.param == b.param;
}

constexpr uint8_t keyOffNote = 97;
constexpr int scoreEnvelopePoints = 12;

enum ScoreLoop : uint8_t { scoreLoopNone = 0, scoreLoopForward = 1, scoreLoopPingPong = 2 };

struct ScoreEnvelope {
    int pointCount;  // 0: off
    uint16_t x[scoreEnvelopePoints];
    uint16_t y[scoreEnvelopePoints];
    int sustainPoint;  // -1: none
    int loopStart;     // -1: no loop
    int loopEnd;
};

struct ScoreInstrument {
    bool declared;
    std::string name;
    uint32_t length;  // bytes
    uint8_t bits;     // 8 or 16
    ScoreLoop loop;
    uint32_t loopStart;   // bytes
    uint32_t loopLength;  // bytes
    uint8_t volume;
    int8_t finetune;
    int8_t relativeNote;
    uint8_t panning;
    ScoreEnvelope envelope;
    uint16_t fadeout;
};

struct ScorePattern {
    bool declared;
    int rows;
    std::vector<ScoreCell> cells;  // rows x channels, row by row
};

struct Score {
    int channels;
    int tempo;
    int bpm;
    int restart;
    uint32_t firstSampleOffset;
    std::vector<uint8_t> orders;
    std::vector<ScoreInstrument> instruments;  // index = instrument number - 1
    std::vector<ScorePattern> patterns;        // index = pattern number
};

// Reads a whole score. On failure returns false with "line N: what" in error.
bool parseScore(const std::string& text, Score& score, std::string& error);

// Cell (row, channel) of a pattern, channel counting from 0.
inline const ScoreCell& scoreCell(const Score& score, int pattern, int row, int channel) {
    return score.patterns[pattern].cells[size_t(row) * score.channels + channel];
}
