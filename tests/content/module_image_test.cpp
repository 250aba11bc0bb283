// The embedded module against its binding figures: the stored form, the
// header, the order list, the pattern shapes and cell vocabulary, and the
// instrument table, read straight from the bytes the build embeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "xm_view.h"

extern const uint8_t embeddedModuleImage[];
extern const uint32_t embeddedModuleImageSize;

namespace {

// Each offset is the previous one plus that sample's byte length plus 303 bytes of headers (263 +
// 40) for the next instrument: 134653 + 42336 + 303 = 177292. Entry 31 has no sample of its own;
// it is the end of the image, 4038519 + 2000.
constexpr uint32_t sampleOffsets[32] = {
    134653,  177292,  328795,  480298,  631801,  857896,  879367,  1030870, 1182373, 1296076, 1409275,
    1522474, 1635673, 1748872, 1862071, 1975270, 2088469, 2391172, 2693875, 2996578, 3299281, 3450784,
    3602287, 3753790, 3905293, 4018996, 4029883, 4032686, 4034413, 4036216, 4038519, 4040519,
};

struct Envelope {
    int count;
    uint16_t points[6][2];
    int sustain;  // -1 none
    int loopStart, loopEnd;  // -1 none
};

// One expected instrument; length, loopStart and loopLength are in bytes, also for 16-bit samples.
struct InstrumentRow {
    uint32_t length;
    int bits;
    int loopType;  // 0 none, 1 forward, 2 ping-pong
    uint32_t loopStart, loopLength;
    int volume, finetune, relativeNote;
    Envelope envelope;
    int fadeout;
};

// A count of 0 stands for no envelope, so the expected type bits come out as 0.
constexpr Envelope off = {0, {}, -1, -1, -1};
// Points are {tick, level}, while sustain and loop are point indices: this one sustains at point 0
// and loops from point 3 (tick 9) to point 5 (tick 20).
constexpr Envelope pad1 = {6, {{0, 64}, {2, 64}, {5, 13}, {9, 7}, {15, 25}, {20, 7}}, 0, 3, 5};
constexpr Envelope pad2 = {6, {{0, 64}, {2, 64}, {5, 13}, {11, 7}, {15, 25}, {19, 7}}, 0, 3, 5};
constexpr Envelope pad3 = {6, {{0, 64}, {2, 64}, {5, 14}, {11, 7}, {15, 25}, {19, 6}}, 0, 3, 5};
constexpr Envelope pad6 = {6, {{0, 64}, {2, 64}, {6, 13}, {11, 7}, {14, 26}, {17, 7}}, 0, 3, 5};
constexpr Envelope swell = {5, {{0, 9}, {2, 37}, {4, 49}, {6, 57}, {9, 64}}, 4, -1, -1};
constexpr Envelope sweep = {6, {{0, 64}, {2, 64}, {4, 17}, {8, 7}, {12, 18}, {16, 6}}, 0, 3, 5};
// Holds full level 64 up to tick 59 and is at 0 one tick later, without sustain or loop.
constexpr Envelope gate60 = {3, {{0, 64}, {59, 64}, {60, 0}}, -1, -1, -1};
constexpr Envelope gate93 = {3, {{0, 64}, {92, 64}, {93, 0}}, -1, -1, -1};
constexpr Envelope gate5 = {3, {{0, 64}, {4, 64}, {5, 0}}, -1, -1, -1};

// Row i describes instrument i + 1. The 8-bit rows have a loop length equal to the sample length
// although their loop type is 0, because the header field is compared either way.
constexpr InstrumentRow instrumentTable[31] = {
    {42336, 16, 1, 1640, 40424, 32, -28, 29, off, 8192},
    {151200, 16, 1, 16, 131184, 42, -28, 41, pad1, 768},
    {151200, 16, 1, 16, 130204, 64, -28, 29, pad2, 384},
    {151200, 16, 1, 16, 130204, 64, -28, 29, pad3, 384},
    {225792, 16, 0, 0, 0, 64, -28, 29, off, 0},
    {21168, 16, 1, 0, 16000, 64, -28, 29, off, 8192},
    {151200, 16, 2, 68800, 60100, 64, -28, 29, pad6, 704},
    {151200, 16, 2, 36000, 69800, 64, -28, 29, swell, 320},
    {113400, 16, 2, 8400, 80338, 38, -28, 34, sweep, 512},
    {112896, 16, 0, 0, 0, 44, -28, 29, gate60, 0},
    {112896, 16, 0, 0, 0, 44, -28, 29, gate60, 0},
    {112896, 16, 0, 0, 0, 44, -28, 29, gate60, 0},
    {112896, 16, 0, 0, 0, 64, -28, 29, off, 0},
    {112896, 16, 0, 0, 0, 64, -28, 29, off, 0},
    {112896, 16, 0, 0, 0, 64, -28, 29, off, 0},
    {112896, 16, 0, 0, 0, 64, -28, 29, off, 0},
    {302400, 16, 0, 0, 0, 41, -28, 29, off, 0},
    {302400, 16, 0, 0, 0, 51, -28, 29, off, 0},
    {302400, 16, 0, 0, 0, 49, -28, 29, off, 0},
    {302400, 16, 0, 0, 0, 54, -28, 29, off, 0},
    {151200, 16, 0, 0, 0, 64, -28, 29, gate93, 0},
    {151200, 16, 0, 0, 0, 64, -28, 29, off, 0},
    {151200, 16, 0, 0, 0, 64, -28, 29, gate93, 0},
    {151200, 16, 0, 0, 0, 64, -28, 29, gate93, 0},
    {113400, 16, 0, 0, 0, 64, -28, 29, off, 0},
    {10584, 16, 0, 0, 0, 64, -28, 29, gate5, 0},
    {2500, 8, 0, 0, 2500, 46, 71, 7, off, 0},
    {1424, 8, 0, 0, 1424, 64, 74, 19, off, 0},
    {1500, 8, 0, 0, 1500, 64, 6, 14, off, 0},
    {2000, 8, 0, 0, 2000, 64, -36, 20, off, 0},
    {2000, 8, 0, 0, 2000, 64, 70, 22, off, 0},
};

// The list closes with pattern 27 twice, one of the empty 64-row patterns. Patterns 11, 12, 15, 16
// and 26 are in the module but do not appear here.
constexpr uint8_t orderList[32] = {6, 7,  8, 9,  10, 13, 14, 17, 2, 18, 19, 20, 3, 21, 3, 22,
                                   23, 24, 4, 5, 4, 25, 2,  20, 3, 21, 3,  22, 0, 1,  27, 27};

struct Chunk {
    uint32_t destination, length;
};

// The stored form's chunk list, read the way the player expands it.
std::vector<Chunk> chunkList(const uint8_t* stored) {
    std::vector<Chunk> chunks;
    // The chunks follow the table of 32 four-byte offsets.
    uint32_t at = 32 * 4;
    // The list ends at a zero destination word, yet the first chunk's own destination is 0 as
    // well. The test therefore has to come after the body; a plain while loop would find no
    // chunks.
    do {
        Chunk c{le32(stored + at), le32(stored + at + 4)};
        chunks.push_back(c);
        at += 8 + c.length;
    } while (le32(stored + at) != 0);
    return chunks;
}

// Expands the module once for the whole suite; the tests share that image and must leave it
// unchanged.
class EmbeddedModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() { image = new std::vector<uint8_t>(expandStoredModule(embeddedModuleImage)); }
    static void TearDownTestSuite() { delete image; }
    static std::vector<uint8_t>* image;
};
std::vector<uint8_t>* EmbeddedModule::image;

TEST_F(EmbeddedModule, StoredFormHasTheOffsetTableSizeAndChunks) {
    for (int i = 0; i < 32; i++) EXPECT_EQ(le32(embeddedModuleImage + 4 * i), sampleOffsets[i]) << "entry " << i;
    ASSERT_EQ(image->size(), 4040519u);

    std::vector<Chunk> chunks = chunkList(embeddedModuleImage);
    // One large chunk holds everything up to the first sample, then one chunk follows for each of
    // the other 30 instruments.
    ASSERT_EQ(chunks.size(), 31u);
    EXPECT_EQ(chunks[0].destination, 0u);
    EXPECT_EQ(chunks[0].length, 134653u);
    for (int i = 1; i < 31; i++) {
        EXPECT_EQ(chunks[i].length, 384u) << "chunk " << i;
        // Each chunk stops exactly where its instrument's sample begins. Its 384 bytes exceed the
        // 303 of headers, so it also covers the last 81 bytes of the preceding sample: chunk 1
        // starts at 176908 and sample 0 ends at 176989.
        EXPECT_EQ(chunks[i].destination + chunks[i].length, sampleOffsets[i]) << "chunk " << i;
    }
    // Offset table plus the closing zero word; each chunk then adds its two 4-byte fields and its
    // data, 146553 bytes in total.
    uint32_t storedBytes = 32 * 4 + 4;
    for (const Chunk& c : chunks) storedBytes += 8 + c.length;
    EXPECT_EQ(embeddedModuleImageSize, storedBytes);
}

TEST_F(EmbeddedModule, HeaderAndOrderList) {
    const uint8_t* f = image->data();
    EXPECT_EQ(0, std::memcmp(f, "Extended Module: ", 17));
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(f[17 + i], 0) << "module name byte " << i;
        EXPECT_EQ(f[38 + i], 0) << "tracker name byte " << i;
    }
    EXPECT_EQ(f[37], 0x1A);
    EXPECT_EQ(le16(f + 58), 0x0104);
    // The header size counts from its own field at offset 60, so the patterns start at 60 + 276 =
    // 336.
    EXPECT_EQ(le32(f + 60), 276u);
    const int fields[8] = {32, 0, 30, 28, 31, 1, 3, 141};  // length, restart, channels, patterns, instruments, flags, tempo, bpm
    for (int i = 0; i < 8; i++) EXPECT_EQ(le16(f + 64 + 2 * i), fields[i]) << "header field " << i;
    // The order table has 256 slots whatever the song length; those past the 32 in use must be 0.
    for (int i = 0; i < 256; i++) EXPECT_EQ(f[80 + i], i < 32 ? orderList[i] : 0) << "order " << i;
}

TEST_F(EmbeddedModule, PatternsHaveTheirRowsAndOnlyTheAllowedCells) {
    XmView xm = viewModule(*image);
    ASSERT_EQ(xm.patterns.size(), 28u);
    for (int p = 0; p < 28; p++) {
        const XmPattern& pattern = xm.patterns[p];
        // These five patterns are the ones stored without cell data; a packed size of 0 means that
        // every cell is empty.
        bool short64 = p == 11 || p == 12 || p == 15 || p == 16 || p == 27;
        EXPECT_EQ(pattern.rows, short64 ? 64 : 128) << "pattern " << p;
        EXPECT_EQ(pattern.headerLength, 9u) << "pattern " << p;
        if (short64) {
            EXPECT_EQ(pattern.packedSize, 0u) << "pattern " << p;
        }
        EXPECT_NE(pattern.packedSize, ~0u) << "pattern " << p << ": cells and packed size disagree";
        for (size_t i = 0; i < pattern.cells.size(); i++) {
            const ScoreCell& c = pattern.cells[i];
            // Cells lie row by row with 30 channels each, so index 65 is row 2, channel 5.
            SCOPED_TRACE(testing::Message() << "pattern " << p << " row " << i / 30 << " channel " << i % 30);
            // Notes run from 1 to 96; 0 is no note and 97 is key off.
            EXPECT_LE(c.note, 97);
            EXPECT_LE(c.instrument, 31);
            // In the volume column 0x10 to 0x50 sets volume 0 to 64 and 0 means nothing; the
            // column's effect codes above that range are not allowed.
            EXPECT_TRUE(c.volume == 0 || (c.volume >= 0x10 && c.volume <= 0x50));
            EXPECT_TRUE(c.effect == 0 || c.effect == 1 || c.effect == 2 || c.effect == 3 || c.effect == 8 ||
                        c.effect == 9);
            // Effect 0 does nothing with a zero parameter, but any other parameter turns it into
            // an arpeggio.
            if (c.effect == 0) {
                EXPECT_EQ(c.param, 0) << "an arpeggio";
            }
        }
    }
    // The patterns end where instrument 1's headers begin.
    EXPECT_EQ(xm.instrumentStart, 134653u - 263 - 40);
}

TEST_F(EmbeddedModule, InstrumentTable) {
    XmView xm = viewModule(*image);
    ASSERT_EQ(xm.instruments.size(), 31u);
    for (int i = 0; i < 31; i++) {
        SCOPED_TRACE(testing::Message() << "instrument index " << i);
        const XmInstrument& in = xm.instruments[i];
        const InstrumentRow& want = instrumentTable[i];
        EXPECT_EQ(in.headerSize, 263u);
        EXPECT_EQ(in.sampleCount, 1);
        EXPECT_EQ(in.sampleHeaderSize, 40u);
        // With one sample per instrument, all 96 notes must map to sample 0.
        for (int n = 0; n < 96; n++) EXPECT_EQ(in.noteMap[n], 0);
        EXPECT_EQ(in.sampleDataOffset, sampleOffsets[i]);
        EXPECT_EQ(in.length, want.length);
        EXPECT_EQ(in.bits, want.bits);
        EXPECT_EQ(in.loopType, want.loopType);
        EXPECT_EQ(in.loopStart, want.loopStart);
        EXPECT_EQ(in.loopLength, want.loopLength);
        EXPECT_EQ(in.volume, want.volume);
        EXPECT_EQ(in.finetune, want.finetune);
        EXPECT_EQ(in.relativeNote, want.relativeNote);
        EXPECT_EQ(in.panning, 128);
        EXPECT_EQ(in.fadeout, want.fadeout);
        const Envelope& e = want.envelope;
        EXPECT_EQ(in.volumePointCount, e.count);
        // Only the points in use are compared, so what the header holds in the remaining slots
        // does not matter.
        for (int k = 0; k < e.count; k++) {
            EXPECT_EQ(in.volumePoints[k][0], e.points[k][0]) << "point " << k;
            EXPECT_EQ(in.volumePoints[k][1], e.points[k][1]) << "point " << k;
        }
        // Bit 0 switches the envelope on, bit 1 the sustain, bit 2 the loop: pad1 gives 7, swell
        // 3, gate60 1 and off 0.
        int type = (e.count ? 1 : 0) | (e.sustain >= 0 ? 2 : 0) | (e.loopStart >= 0 ? 4 : 0);
        EXPECT_EQ(in.volumeType, type);
        // Sustain and loop positions mean something only when their type bit is set; otherwise the
        // stored values are left unchecked.
        if (e.sustain >= 0) {
            EXPECT_EQ(in.volumeSustain, e.sustain);
        }
        if (e.loopStart >= 0) {
            EXPECT_EQ(in.volumeLoopStart, e.loopStart);
            EXPECT_EQ(in.volumeLoopEnd, e.loopEnd);
        }
    }
    // The last sample must end exactly at the end of the image, with no bytes after it.
    EXPECT_EQ(xm.instruments[30].sampleDataOffset + xm.instruments[30].length, image->size());
    // The sample data is left out: all of it is zero in the expanded image.
    for (int i = 0; i < 31; i++) {
        // Counting first gives one failure per instrument instead of one for each wrong byte.
        uint32_t nonZero = 0;
        for (uint32_t at = sampleOffsets[i]; at < sampleOffsets[i] + instrumentTable[i].length; at++) nonZero += (*image)[at] != 0;
        EXPECT_EQ(nonZero, 0u) << "instrument index " << i;
    }
}

TEST_F(EmbeddedModule, EveryInstrumentIsPlayed) {
    XmView xm = viewModule(*image);
    // Sized 32 so that the 1-based instrument numbers index it directly; slot 0 stays unused.
    bool played[32] = {};
    // Goes through the order list, not all patterns, so an instrument found only in an unlisted
    // pattern counts as unplayed. A cell counts when it has both an instrument and a real note;
    // key off does not.
    for (uint8_t pattern : orderList)
        for (const ScoreCell& c : xm.patterns[pattern].cells)
            if (c.instrument && c.note && c.note != 97) played[c.instrument] = true;
    for (int i = 1; i <= 31; i++) EXPECT_TRUE(played[i]) << "instrument " << i << " is never played";
}

}  // namespace
