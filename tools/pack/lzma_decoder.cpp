// The LZMA decoder (lzma_decoder.h). A range decoder reads bits, each with
// an adaptive 11-bit probability; the decoder's state machine turns them
// into literals, matches at a new distance and matches at one of the last
// four distances ("reps"). Written for smallness and plain reading: the
// probabilities are named arrays of one record, the literal tables follow it.
#include "lzma_decoder.h"

namespace {

constexpr uint32_t probabilityBits = 11;
constexpr uint16_t probabilityHalf = 1 << (probabilityBits - 1);
constexpr uint32_t adaptShift = 5;
constexpr uint32_t rangeTop = 1u << 24;

constexpr uint32_t stateCount = 12;
constexpr uint32_t firstStateAfterMatch = 7;  // states 7..11 follow a match
constexpr uint32_t maxPositionStates = 16;    // 1 << pb, pb <= 4
constexpr uint32_t lengthStates = 4;          // distance slots by match length 2, 3, 4, 5+
constexpr uint32_t firstSlotWithModel = 4;
constexpr uint32_t firstSlotWithoutModel = 14;
constexpr uint32_t alignBits = 4;
constexpr uint32_t minMatch = 2;
constexpr uint32_t endMarkerDistance = 0xFFFFFFFFu;

// Lengths 2..9 from `low`, 10..17 from `mid`, 18..273 from `high`.
struct LengthProbabilities {
    uint16_t choice;
    uint16_t choice2;
    uint16_t low[maxPositionStates][1 << 3];
    uint16_t mid[maxPositionStates][1 << 3];
    uint16_t high[1 << 8];
};

struct Probabilities {
    uint16_t isMatch[stateCount][maxPositionStates];
    uint16_t isRep[stateCount];
    uint16_t isRepG0[stateCount];
    uint16_t isRepG1[stateCount];
    uint16_t isRepG2[stateCount];
    uint16_t isRep0Long[stateCount][maxPositionStates];
    uint16_t distanceSlot[lengthStates][1 << 6];
    // The reverse bit trees of slots 4..13, one after another (index 0 unused).
    uint16_t distanceSpecial[1 + 114];
    uint16_t align[1 << alignBits];
    LengthProbabilities matchLength;
    LengthProbabilities repLength;
    // Then the literal tables: 0x300 words for each of 1 << (lc + lp) contexts.
};

constexpr uint32_t literalWords = 0x300;

struct RangeDecoder {
    const uint8_t* next;
    const uint8_t* end;
    uint32_t range;
    uint32_t code;
    bool ranOut;  // a byte was needed past the end of the input

    void normalize() {
        if (range >= rangeTop) return;
        range <<= 8;
        code <<= 8;
        if (next == end) ranOut = true;
        else code |= *next++;
    }

    uint32_t bit(uint16_t& probability) {
        normalize();
        uint32_t bound = (range >> probabilityBits) * probability;
        if (code < bound) {
            range = bound;
            probability = uint16_t(probability + (((1u << probabilityBits) - probability) >> adaptShift));
            return 0;
        }
        range -= bound;
        code -= bound;
        probability = uint16_t(probability - (probability >> adaptShift));
        return 1;
    }

    // `count` bits, highest first, each through the tree's node probabilities.
    uint32_t tree(uint16_t* probabilities, uint32_t count) {
        uint32_t m = 1;
        for (uint32_t i = 0; i < count; ++i) m = (m << 1) | bit(probabilities[m]);
        return m - (1u << count);
    }

    // `count` bits, lowest first, through a tree.
    uint32_t reverseTree(uint16_t* probabilities, uint32_t count) {
        uint32_t m = 1;
        uint32_t value = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t b = bit(probabilities[m]);
            m = (m << 1) | b;
            value |= b << i;
        }
        return value;
    }

    // `count` bits of even probability, highest first.
    uint32_t direct(uint32_t count) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < count; ++i) {
            normalize();
            range >>= 1;
            uint32_t b = code >= range;
            if (b) code -= range;
            value = (value << 1) | b;
        }
        return value;
    }
};

uint32_t decodeLength(RangeDecoder& rc, LengthProbabilities& p, uint32_t positionState) {
    if (!rc.bit(p.choice)) return rc.tree(p.low[positionState], 3);
    if (!rc.bit(p.choice2)) return 8 + rc.tree(p.mid[positionState], 3);
    return 16 + rc.tree(p.high, 8);
}

// The distance less one, or endMarkerDistance for the end marker.
uint32_t decodeDistance(RangeDecoder& rc, Probabilities& p, uint32_t length) {
    uint32_t lengthState = length < lengthStates - 1 ? length : lengthStates - 1;
    uint32_t slot = rc.tree(p.distanceSlot[lengthState], 6);
    if (slot < firstSlotWithModel) return slot;
    uint32_t footerBits = (slot >> 1) - 1;
    uint32_t distance = (2 | (slot & 1)) << footerBits;
    if (slot < firstSlotWithoutModel) return distance + rc.reverseTree(p.distanceSpecial + distance - slot, footerBits);
    distance += rc.direct(footerBits - alignBits) << alignBits;
    return distance + rc.reverseTree(p.align, alignBits);
}

}  // namespace

bool lzmaReadProperties(uint8_t byte, LzmaProperties& properties) {
    if (byte >= 9 * 5 * 5) return false;
    properties.lc = byte % 9u;
    properties.lp = (byte / 9u) % 5u;
    properties.pb = byte / 45u;
    return true;
}

size_t lzmaWorkspaceWords(const LzmaProperties& properties) {
    return sizeof(Probabilities) / sizeof(uint16_t) + (size_t(literalWords) << (properties.lc + properties.lp));
}

LzmaResult lzmaDecode(const LzmaProperties& properties, uint16_t* workspace, const uint8_t* in, size_t inSize,
                      uint8_t* out, size_t outCapacity, size_t* written) {
    *written = 0;
    if (properties.lc > 8 || properties.lp > 4 || properties.pb > 4) return lzmaBadProperties;
    size_t words = lzmaWorkspaceWords(properties);
    for (size_t i = 0; i < words; ++i) workspace[i] = probabilityHalf;
    Probabilities& p = *reinterpret_cast<Probabilities*>(workspace);
    uint16_t* literals = workspace + sizeof(Probabilities) / sizeof(uint16_t);

    // The stream opens with a zero byte and the first four bytes of the code.
    if (inSize < 5 || in[0] != 0) return lzmaBadData;
    RangeDecoder rc{in + 5, in + inSize, 0xFFFFFFFFu, 0, false};
    for (int i = 1; i < 5; ++i) rc.code = (rc.code << 8) | in[i];

    const uint32_t positionMask = (1u << properties.pb) - 1;
    const uint32_t literalPositionMask = (1u << properties.lp) - 1;
    uint32_t state = 0;
    uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
    size_t pos = 0;
    for (;;) {
        if (rc.ranOut) return lzmaBadData;
        const uint32_t positionState = uint32_t(pos) & positionMask;
        if (!rc.bit(p.isMatch[state][positionState])) {
            // A literal, coded in the context of the position and the byte
            // before; after a match, first also against the byte at rep0.
            if (pos == outCapacity) return lzmaTooLong;
            uint32_t previous = pos ? out[pos - 1] : 0;
            uint16_t* table = literals + literalWords * (((uint32_t(pos) & literalPositionMask) << properties.lc) +
                                                         (previous >> (8 - properties.lc)));
            uint32_t symbol = 1;
            if (state >= firstStateAfterMatch) {
                uint32_t matchByte = out[pos - rep0 - 1];
                do {
                    uint32_t matchBit = (matchByte >> 7) & 1;
                    matchByte <<= 1;
                    uint32_t b = rc.bit(table[((1 + matchBit) << 8) + symbol]);
                    symbol = (symbol << 1) | b;
                    if (matchBit != b) break;
                } while (symbol < 0x100);
            }
            while (symbol < 0x100) symbol = (symbol << 1) | rc.bit(table[symbol]);
            out[pos++] = uint8_t(symbol);
            state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
            continue;
        }
        uint32_t length;
        if (rc.bit(p.isRep[state])) {
            if (pos == 0) return lzmaBadData;
            if (!rc.bit(p.isRepG0[state])) {
                if (!rc.bit(p.isRep0Long[state][positionState])) {
                    // One byte from rep0.
                    if (pos == outCapacity) return lzmaTooLong;
                    state = state < firstStateAfterMatch ? 9 : 11;
                    out[pos] = out[pos - rep0 - 1];
                    ++pos;
                    continue;
                }
            } else {
                uint32_t distance;
                if (!rc.bit(p.isRepG1[state])) {
                    distance = rep1;
                } else {
                    if (!rc.bit(p.isRepG2[state])) {
                        distance = rep2;
                    } else {
                        distance = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = distance;
            }
            length = decodeLength(rc, p.repLength, positionState);
            state = state < firstStateAfterMatch ? 8 : 11;
        } else {
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            length = decodeLength(rc, p.matchLength, positionState);
            state = state < firstStateAfterMatch ? 7 : 10;
            rep0 = decodeDistance(rc, p, length);
            if (rep0 == endMarkerDistance) {
                // The end: the code must come out at zero once normalised.
                rc.normalize();
                if (rc.ranOut || rc.code != 0) return lzmaBadData;
                *written = pos;
                return lzmaDone;
            }
            if (rep0 >= pos) return lzmaBadData;
        }
        length += minMatch;
        if (length > outCapacity - pos) return lzmaTooLong;
        // Byte by byte: a match may overlap what it writes.
        const uint8_t* from = out + pos - rep0 - 1;
        for (uint32_t i = 0; i < length; ++i) out[pos + i] = from[i];
        pos += length;
    }
}
