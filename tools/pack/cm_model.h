// The context-mixing model shared by the encoder (cm_encoder.cpp) and the
// decoder (cm_decoder.cpp): both predict every bit with this same code, so
// they cannot drift apart. No library, no allocation: the caller gives the
// workspace (cmWorkspaceBytes), which must start zeroed.
//
// How a bit is predicted: each enabled context model looks its context up
// in a hashed table of slots, one slot per context and half-byte, holding
// an adaptive probability for each of the 15 nodes of the half-byte's bit
// tree. The models' probabilities, stretched, are mixed by a small neural
// mixer (one weight set per mixer context), and the mixed probability is
// refined by two adaptive probability maps (on the partial byte, and on the
// partial byte with the byte before). The x86 models take their contexts
// from a light instruction decoder run over the bytes already coded: which
// field of an instruction the next byte is (prefix or opcode, ModRM, SIB,
// displacement, immediate), the opcode it belongs to, and where it is in
// its field.
#pragma once

#include "cm_stream.h"

#include <stddef.h>
#include <stdint.h>

namespace cm {

// Which field of an x86 instruction the next byte is.
enum Field : uint32_t { fieldOpcode, fieldEscape, fieldEscape3, fieldModrm, fieldSib, fieldDisplacement, fieldImmediate };

// 2 bits per one-byte opcode: the immediate that follows (0 none, 1 a byte,
// 2 a word or double word by the operand size, 3 looked at in immediateOf).
// Opcode 0x00 is the low bits of the first byte.
constexpr uint8_t oneByteImmediates[64] = {
    0x00, 0x09, 0x00, 0x09, 0x00, 0x09, 0x00, 0x09, 0x00, 0x09, 0x00, 0x09, 0x00, 0x09, 0x00, 0x09,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5A, 0x00, 0x55, 0x55, 0x55, 0x55,
    0x59, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x09, 0x00, 0x55, 0x55, 0xFF, 0xFF,
    0x35, 0x90, 0x33, 0x04, 0x00, 0x05, 0x00, 0x00, 0x55, 0x55, 0x4A, 0x00, 0x00, 0x00, 0x00, 0x00,
};
// 1 bit per one-byte opcode: a ModRM byte follows.
constexpr uint8_t oneByteModrm[32] = {
    0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0A, 0x00, 0x00,
    0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF3, 0x00, 0x0F, 0xFF, 0x00, 0x00, 0xC0, 0xC0,
};
// 1 bit per byte: a legacy prefix (the segments 26 2E 36 3E 64 65, the
// operand and address sizes 66 67, lock F0, the repeats F2 F3).
constexpr uint8_t legacyPrefixes[32] = {
    0, 0, 0, 0, 0x40, 0x40, 0x40, 0x40, 0, 0, 0, 0, 0xF0, 0, 0, 0,
    0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0, 0,    0, 0x0D, 0,
};
// 1 bit per two-byte (0F xx) opcode: no ModRM byte follows.
constexpr uint8_t twoByteNoModrm[32] = {
    0xE0, 0x4B, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00,
    0xFF, 0xFF, 0x00, 0x00, 0x07, 0x07, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// A probability's logit, as 33 points of the logistic curve 4096/(1+e^-x)
// for x = -8..8 in steps of 1/2; in between, linear.
constexpr int16_t logistic[33] = {1,    2,    4,    6,    10,   17,   27,   45,   74,   120,  194,
                                  311,  488,  747,  1102, 1546, 2048, 2550, 2994, 3349, 3608, 3785,
                                  3902, 3976, 4022, 4051, 4069, 4079, 4086, 4090, 4092, 4094, 4095};

// A logit (-2047..2047, 256 a unit) to a 12-bit probability.
inline int squash(int d) {
    if (d > 2047) d = 2047;
    if (d < -2047) d = -2047;
    int w = d & 127;
    int i = (d >> 7) + 16;
    return (logistic[i] * (128 - w) + logistic[i + 1] * w + 64) >> 7;
}

constexpr uint32_t slotWords = 16;  // a check word and the 15 nodes of a half-byte
constexpr uint32_t apmPoints = 33;
constexpr uint32_t mixerSets = 8 * 256;
constexpr uint32_t inputCount = modelCount + 1;  // and a constant, the bias
// Every mixer weight's first value, 1/4: the weights are kept as their
// change from it, so that a zeroed workspace is the mixer's start.
constexpr int64_t weightStart = 1 << 14;
constexpr uint32_t matchBits = 18;                // log2 of the match model's table
constexpr uint32_t matchOrder = 6;                // the bytes a match starts from

// Where each part of the model lies in the workspace, from the settings.
struct Layout {
    size_t slots, weights, apm1, apm2, stretch, rates, matches, total;  // in bytes
};

inline Layout layoutOf(const Settings& s) {
    Layout l;
    uint32_t models = 0;
    for (uint32_t i = 0; i < contextModelCount; ++i) models += (s.models >> i) & 1;
    l.slots = 0;
    l.weights = l.slots + size_t(models) * (size_t(1) << s.tableBits) * slotWords * 4;
    l.apm1 = l.weights + size_t(mixerSets) * inputCount * 4;
    l.apm2 = l.apm1 + 256 * apmPoints * 2;
    l.stretch = l.apm2 + 65536 * apmPoints * 2;
    l.rates = l.stretch + 4096 * 2;
    l.matches = l.rates + 1024 * 4;
    l.total = l.matches + (size_t(1) << matchBits) * 4;
    return l;
}

// The scalars first and the arrays last: the decoder's code reaches the
// first 128 bytes of the record with one-byte displacements, the rest with
// four-byte ones, and the stub's code is not compressed.
struct Model {
    // The instruction decoder's state.
    uint32_t field, opcode, previousOpcode, modrm, fieldIndex, remaining, immediate, operandSize16, rexW;
    uint32_t partial;  // the bits of this byte so far, behind a leading 1
    uint32_t node;     // the same for this half-byte: 1..15
    uint32_t bits;     // the bits of this byte so far
    uint32_t recent;   // the last four bytes, the latest lowest
    uint32_t older;    // the four before them
    uint32_t at;       // how many bytes are coded so far
    uint32_t matchAt, matchLength;  // the match's next byte and its length, 0 for none
    uint32_t expected;      // the match's next byte, while this byte agrees with it; else 0
    uint32_t matchIndex;
    uint32_t activeCount;
    int mixed;        // the mixer's probability of a 1
    int probability;  // the final prediction, 1..4095
    uint32_t apmPoint1, apmPoint2;  // which of the 33 points apmAt1 and apmAt2 are
    uint16_t* apmAt1;  // the maps' entries nearest to this bit's prediction
    uint16_t* apmAt2;
    int32_t* weightSet;  // the mixer's weights for this byte's field
    int16_t* stretch;
    uint8_t* history;    // the bytes coded so far, written here as each ends
    uint32_t* matches;   // where each hash of the latest bytes last ended
    Settings settings;
    uint32_t* slots;
    int32_t* weights;
    uint16_t* apm1;
    uint16_t* apm2;
    uint32_t* rates;
    uint16_t matchCounters[64];  // a 16-bit probability of the expected bit by length and bit
    uint32_t active[contextModelCount];  // the enabled context models' numbers
    uint32_t* current[contextModelCount];  // each enabled model's slot for this half-byte
    uint32_t context[contextModelCount];   // each enabled model's context hash for this byte
    int inputs[inputCount];
    uint16_t apmStart[apmPoints];   // every entry's first value (see apmLookup)
};

inline uint32_t hash(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    return h ^ (h >> 15);
}

// The bucket of model number `table` for context hash h in this
// half-byte: two slots side by side.
inline uint32_t* bucketOf(const Model& m, uint32_t table, uint32_t h) {
    return m.slots + ((size_t(table) << m.settings.tableBits) + (h >> (32 - m.settings.tableBits) & ~1u)) * slotWords;
}

// Of the two slots of a bucket, the one holding h, else the one whose
// first node has seen fewer bits, emptied for h.
inline uint32_t* findSlot(uint32_t* base, uint32_t h) {
    uint32_t check = h | 1;
    if (base[0] == check) return base;
    uint32_t* other = base + slotWords;
    if (other[0] == check) return other;
    uint32_t* victim = (base[1] & 1023) <= (other[1] & 1023) ? base : other;
    victim[0] = check;
    for (uint32_t i = 1; i < slotWords; ++i) victim[i] = 1u << 31;
    return victim;
}

// Every model's slot for the half-byte to come. The buckets are fetched
// from memory all at once first: each is most likely out of the caches.
inline void findSlots(Model& m) {
    uint32_t hashes[contextModelCount];
    for (uint32_t i = 0; i < m.activeCount; ++i) {
        hashes[i] = hash(m.context[i], m.partial);
        m.current[i] = bucketOf(m, i, hashes[i]);
        __builtin_prefetch(m.current[i]);
        __builtin_prefetch(m.current[i] + slotWords);
    }
    for (uint32_t i = 0; i < m.activeCount; ++i) m.current[i] = findSlot(m.current[i], hashes[i]);
}

// The immediate bytes after a one-byte opcode with the operand size known.
inline uint32_t immediateOf(const Model& m, uint32_t op) {
    uint32_t code = oneByteImmediates[op >> 2] >> ((op & 3) * 2) & 3;
    if (code == 1) return 1;
    if (code == 2) return m.operandSize16 ? 2 : 4;
    if (code == 0) return 0;
    if (op == 0xC8) return 3;               // enter
    if (op >= 0xC0) return 2;               // ret n, retf n
    if (op >= 0xB8) return m.rexW ? 8 : 4;  // mov r, imm
    return 8;                               // mov with a 64-bit address
}

// The field after the operand fields of this instruction: its displacement,
// then its immediate, then the next opcode.
inline void afterModrm(Model& m, uint32_t displacement) {
    if (displacement) {
        m.field = fieldDisplacement;
        m.remaining = displacement;
    } else if (m.immediate) {
        m.field = fieldImmediate;
        m.remaining = m.immediate;
    } else {
        m.field = fieldOpcode;
    }
}

inline void opcodeDone(Model& m, uint32_t op, bool modrm) {
    m.previousOpcode = m.opcode;
    m.opcode = op;
    if (modrm) {
        m.field = fieldModrm;
    } else {
        afterModrm(m, 0);
    }
}

// The instruction decoder, one byte further: the field of the next byte.
// True for a prefix, whose instruction goes on.
inline bool decodeField(Model& m, uint32_t b) {
    switch (m.field) {
    case fieldOpcode:
        if (legacyPrefixes[b >> 3] >> (b & 7) & 1) {
            if (b == 0x66) m.operandSize16 = 1;
            return true;
        }
        if ((b & 0xF0) == 0x40) {
            m.rexW = b & 8;
            return true;
        }
        if (b == 0x0F) {
            m.field = fieldEscape;
            return true;
        }
        m.immediate = immediateOf(m, b);
        opcodeDone(m, b, oneByteModrm[b >> 3] >> (b & 7) & 1);
        break;
    case fieldEscape:
        if (b == 0x38 || b == 0x3A) {
            m.field = fieldEscape3;
            m.immediate = b == 0x3A;
            return true;
        }
        // Immediates: jcc rel32, and the byte after shuffles, shifts and compares.
        m.immediate = (b & 0xF0) == 0x80 ? 4 : ((b & 0xFC) == 0x70 || b == 0xA4 || b == 0xAC || b == 0xBA ||
                                                 b == 0xC2 || (b & 0xFC) == 0xC4);
        opcodeDone(m, 0x100 | b, !(twoByteNoModrm[b >> 3] >> (b & 7) & 1));
        break;
    case fieldEscape3:
        opcodeDone(m, 0x200 | b, true);
        break;
    case fieldModrm: {
        m.modrm = b;
        uint32_t mod = b >> 6, rm = b & 7;
        // test r/m, imm has its immediate only with reg 0 or 1.
        if ((m.opcode == 0xF6 || m.opcode == 0xF7) && (b & 0x30) == 0)
            m.immediate = m.opcode == 0xF6 ? 1 : m.operandSize16 ? 2 : 4;
        if (mod != 3 && rm == 4) {
            m.field = fieldSib;
            return false;
        }
        afterModrm(m, mod == 1 ? 1 : mod == 2 || (mod == 0 && rm == 5) ? 4 : 0);
        break;
    }
    case fieldSib: {
        uint32_t mod = m.modrm >> 6;
        afterModrm(m, mod == 1 ? 1 : mod == 2 || (mod == 0 && (b & 7) == 5) ? 4 : 0);
        break;
    }
    case fieldDisplacement:
        if (--m.remaining == 0) afterModrm(m, 0);
        break;
    default:
        if (--m.remaining == 0) m.field = fieldOpcode;
        break;
    }
    return false;
}

inline void decodeInstructionByte(Model& m, uint32_t b) {
    uint32_t field = m.field;
    bool prefix = decodeField(m, b);
    m.fieldIndex = m.field == field ? m.fieldIndex + 1 : 0;
    if (!prefix && m.field == fieldOpcode) m.operandSize16 = m.rexW = 0;
}

// Each model's context for the byte to come.
inline void byteContexts(Model& m) {
    uint32_t c4 = m.recent;
    uint32_t field = m.field;
    uint32_t position = field * 16 + (m.fieldIndex < 15 ? m.fieldIndex : 15);
    uint32_t op = field == fieldOpcode ? m.opcode : m.opcode | m.previousOpcode << 10;
    for (uint32_t i = 0; i < m.activeCount; ++i) {
        uint32_t h;
        switch (m.active[i]) {
        case 0: h = 0; break;
        case 1: h = c4 & 0xFF; break;
        case 2: h = c4 & 0xFFFF; break;
        case 3: h = c4 & 0xFFFFFF; break;
        case 4: h = c4; break;
        case 5: h = hash(c4, m.older & 0xFFFF); break;
        case 6: h = c4 & 0xFF00; break;
        case 7: h = c4 & 0xFFFF00; break;
        case 8: h = c4 & 0xFFFF0000; break;
        case 9: h = hash(position, op); break;
        case 10: h = hash(position << 8 | (c4 & 0xFF), m.opcode); break;
        default: h = hash(position << 8 | m.modrm, op); break;
        }
        m.context[i] = hash(h, m.active[i] + 1) + m.active[i];
    }
    // The mixer's weights by the partial byte and, for code, the field.
    m.weightSet = m.weights +
                  size_t((m.settings.models & x86Models ? (field < 7 ? field : 7) : 0) * 256) * inputCount;
}

// Builds the model in a zeroed workspace of cmWorkspaceBytes(settings).
// `history` has room for every byte to be coded: the model writes each
// there when its last bit is known.
inline void start(Model& m, const Settings& s, uint8_t* workspace, uint8_t* history) {
    m.history = history;
    m.bits = 0;
    Layout l = layoutOf(s);
    m.settings = s;
    m.slots = reinterpret_cast<uint32_t*>(workspace + l.slots);
    m.weights = reinterpret_cast<int32_t*>(workspace + l.weights);
    m.apm1 = reinterpret_cast<uint16_t*>(workspace + l.apm1);
    m.apm2 = reinterpret_cast<uint16_t*>(workspace + l.apm2);
    m.stretch = reinterpret_cast<int16_t*>(workspace + l.stretch);
    m.rates = reinterpret_cast<uint32_t*>(workspace + l.rates);
    m.activeCount = 0;
    for (uint32_t i = 0; i < contextModelCount; ++i)
        if (s.models >> i & 1) m.active[m.activeCount++] = i;
    m.matches = reinterpret_cast<uint32_t*>(workspace + l.matches);
    m.at = m.matchAt = m.matchLength = 0;
    m.expected = 0;
    for (uint32_t i = 0; i < 64; ++i) m.matchCounters[i] = 1 << 15;
    int pi = 0;
    for (int x = -2047; x <= 2047; ++x) {
        int v = squash(x);
        for (int j = pi; j <= v; ++j) m.stretch[j] = int16_t(x);
        pi = v + 1;
    }
    for (int j = pi; j < 4096; ++j) m.stretch[j] = 2047;
    for (uint32_t i = 0; i < apmPoints; ++i) m.apmStart[i] = uint16_t(squash((int(i) - 16) * 128) * 16);
    // A node's n-th bit moves its probability by 1/(n + 1.5) of the way.
    for (uint32_t n = 0; n < 1024; ++n) m.rates[n] = (1u << 17) / (2 * n + 3);
    m.partial = m.node = 1;
    m.recent = m.older = 0;
    m.field = fieldOpcode;
    m.opcode = m.previousOpcode = m.modrm = m.fieldIndex = m.remaining = m.immediate = 0;
    m.operandSize16 = m.rexW = 0;
    byteContexts(m);
    findSlots(m);
}

// The match model, one byte further: the match goes on while its bytes
// agree; else a new one is looked for by the hash of the latest bytes.
inline void findMatch(Model& m) {
    if (m.matchLength && m.history[m.matchAt] == uint8_t(m.recent)) {
        ++m.matchLength;
        ++m.matchAt;
    } else {
        m.matchLength = 0;
    }
    if (m.at < matchOrder) return;
    uint32_t h = hash(m.recent, m.older & 0xFFFF) >> (32 - matchBits);
    if (m.matchLength == 0) {
        uint32_t candidate = m.matches[h];
        if (candidate) {
            uint32_t length = 0;
            while (length < 32 && length < candidate && m.history[candidate - 1 - length] == m.history[m.at - 1 - length])
                ++length;
            if (length >= matchOrder) {
                m.matchLength = length;
                m.matchAt = candidate;
            }
        }
    }
    m.matches[h] = m.at;
    m.expected = m.matchLength ? m.history[m.matchAt] | 256u : 0;
}

// An adaptive probability map: for each context, 33 probabilities (16-bit)
// at evenly spaced logits, interpolated between the two around the mixer's
// logit; the nearer one learns the bit. Each entry is kept as its change
// from its first value (the logistic curve), so that a zeroed workspace is
// the map's start and the decoder need not fill megabytes first.
inline int apmLookup(const Model& m, uint16_t* t, int logit, uint16_t*& at, uint32_t& point) {
    int x = logit + 2048;
    int w = x & 127;
    int i = x >> 7;
    point = uint32_t(i + (w >> 6));
    at = t + point;
    int low = uint16_t(m.apmStart[i] + t[i]), high = uint16_t(m.apmStart[i + 1] + t[i + 1]);
    return (low * (128 - w) + high * w) >> 11;
}

inline void apmUpdate(const Model& m, uint16_t* at, uint32_t point, int bit) {
    int g = (bit << 16) + (bit << 6) - bit - bit;
    int v = uint16_t(m.apmStart[point] + *at);
    *at = uint16_t(v + ((g - v) >> 6) - m.apmStart[point]);
}

// The probability (1..4095 of 4096) that the next bit is a 1.
inline int predict(Model& m) {
    int64_t dot = 0;
    const int32_t* w = m.weightSet + size_t(m.partial & 255) * inputCount;
    uint32_t n = m.activeCount;
    for (uint32_t i = 0; i < n; ++i) {
        int st = m.stretch[m.current[i][m.node] >> 20];
        m.inputs[i] = st;
        dot += int64_t(st) * (w[i] + weightStart);
    }
    // The match model: the expected bit's probability by the match's length.
    int st = 0;
    if (m.expected) {
        uint32_t bit = m.expected >> (7 - m.bits) & 1;
        m.matchIndex = (m.matchLength < 31 ? m.matchLength : 31) * 2 + bit;
        int p = m.matchCounters[m.matchIndex] >> 4;
        st = m.stretch[bit ? p : 4095 - p];
    }
    m.inputs[n] = st;
    dot += int64_t(st) * (w[n] + weightStart);
    m.inputs[n + 1] = 256;
    dot += 256 * (w[n + 1] + weightStart);
    dot >>= 16;
    int logit = dot > 2047 ? 2047 : dot < -2047 ? -2047 : int(dot);
    m.mixed = squash(logit);
    int a1 = apmLookup(m, m.apm1 + (m.partial & 255) * apmPoints, logit, m.apmAt1, m.apmPoint1);
    uint32_t c2 = (m.partial & 255) | (m.recent & 0xFF) << 8;
    int a2 = apmLookup(m, m.apm2 + c2 * apmPoints, logit, m.apmAt2, m.apmPoint2);
    int p = (2 * m.mixed + a1 + a2 + 2) >> 2;
    if (p < 1) p = 1;
    if (p > 4095) p = 4095;
    m.probability = p;
    return p;
}

// Learns the bit that was coded, and moves to the next.
inline void update(Model& m, int bit) {
    int err = ((bit << 12) - m.mixed) * int(m.settings.mixerRate);
    int32_t* w = m.weightSet + size_t(m.partial & 255) * inputCount;
    uint32_t n = m.activeCount;
    for (uint32_t i = 0; i <= n + 1; ++i) w[i] += (m.inputs[i] * err + 0x2000) >> 14;
    if (m.expected) {
        uint32_t expectedBit = m.expected >> (7 - m.bits) & 1;
        uint16_t& c = m.matchCounters[m.matchIndex];
        c = uint16_t(c + ((int(expectedBit == uint32_t(bit)) << 16) - int(c) - int(expectedBit == uint32_t(bit))) / 32);
        if (expectedBit != uint32_t(bit)) m.expected = 0;
    }
    ++m.bits;
    uint32_t limit = m.settings.countLimit;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t* c = &m.current[i][m.node];
        uint32_t t = *c;
        uint32_t count = t & 1023;
        int64_t p = t >> 10;
        p += ((int64_t(bit) << 22) - p) * m.rates[count] >> 16;
        if (count < limit) ++count;
        *c = uint32_t(p) << 10 | count;
    }
    apmUpdate(m, m.apmAt1, m.apmPoint1, bit);
    apmUpdate(m, m.apmAt2, m.apmPoint2, bit);
    m.partial = m.partial * 2 + uint32_t(bit);
    m.node = m.node * 2 + uint32_t(bit);
    if (m.partial >= 256) {
        uint32_t b = m.partial & 255;
        m.older = m.older << 8 | m.recent >> 24;
        m.recent = m.recent << 8 | b;
        decodeInstructionByte(m, b);
        m.history[m.at++] = uint8_t(b);
        if (m.settings.models & matchModel) findMatch(m);
        m.partial = m.node = 1;
        m.bits = 0;
        byteContexts(m);
        findSlots(m);
    } else if (m.node >= 16) {
        m.node = 1;
        findSlots(m);
    }
}

// The arithmetic coder's interval, the same on both sides: each bit splits
// it by its probability, and the top byte both ends share leaves it.
struct Interval {
    uint32_t low, high;
};

// Where the interval splits for a bit whose probability of being a 1 is
// p/4096: a 1 keeps [low, middle], a 0 (middle, high].
inline uint32_t middleOf(const Interval& r, int p) { return r.low + ((r.high - r.low) >> 12) * uint32_t(p); }

inline void narrow(Interval& r, uint32_t middle, int y) {
    if (y)
        r.high = middle;
    else
        r.low = middle + 1;
}

// The top byte the ends share, shifted out (into `top`); false when they
// differ there.
inline bool shiftOut(Interval& r, uint8_t& top) {
    if ((r.low ^ r.high) & 0xFF000000) return false;
    top = uint8_t(r.high >> 24);
    r.low <<= 8;
    r.high = r.high << 8 | 255;
    return true;
}

}  // namespace cm
