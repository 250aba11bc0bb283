/*
 * Turns the stored module back into plain XM bytes, and reads XM bytes into structs that tests can
 * compare. expandStoredModule copies the chunks into a zeroed image, then cellsToRowOrder puts the
 * pattern cells back in file order; the result can go to viewModule, which walks the file once
 * from front to back. Nothing is kept between calls. Positions are chained from lengths read on
 * the way, so one wrong length shifts everything after it.
 */
#include "xm_view.h"

#include <cstring>

namespace {

// A first byte without the top bit is itself the first field of a full 5-byte cell. With the top
// bit, the low five bits mark which fields follow: 0x83 gives 1 + 2 = 3 bytes, and 0x80 is an
// empty cell of one byte.
uint32_t cellLength(uint8_t first) {
    if (!(first & 0x80)) return 5;
    uint32_t length = 1;
    for (int bit = 0; bit < 5; bit++) length += (first >> bit) & 1;
    return length;
}

// The stored cells of each pattern run channel by channel; the file's run
// row by row.
void cellsToRowOrder(std::vector<uint8_t>& image) {
    const uint8_t* f = image.data();
    const uint32_t channels = le16(f + 68);
    const int patternCount = le16(f + 70);
    uint32_t at = 60 + le32(f + 60);
    for (int p = 0; p < patternCount; p++) {
        const uint32_t rows = le16(f + at + 5);
        const uint32_t packedSize = le16(f + at + 7);
        at += le32(f + at);
        std::vector<std::vector<uint8_t>> stored;  // channel c, row r at c * rows + r
        for (uint32_t i = at; i < at + packedSize; i += cellLength(f[i]))
            stored.emplace_back(f + i, f + i + cellLength(f[i]));
        std::vector<uint8_t> rowOrder;
        // With 16 rows, row 3 of channel 1 is stored cell 1 * 16 + 3 = 19. A pattern with
        // packedSize 0 has no cells and is skipped; at() throws if any other holds too few.
        for (uint32_t r = 0; packedSize && r < rows; r++)
            for (uint32_t c = 0; c < channels; c++)
                rowOrder.insert(rowOrder.end(), stored.at(c * rows + r).begin(), stored.at(c * rows + r).end());
        // Cells only change places, so the packed size and all later offsets stay valid.
        if (!rowOrder.empty()) std::memcpy(image.data() + at, rowOrder.data(), rowOrder.size());
        at += packedSize;
    }
}

}  // namespace

std::vector<uint8_t> expandStoredModule(const uint8_t* stored, int instrumentCount) {
    // With 31 instruments the size word is at byte 124 and the first chunk at 128. Bytes that no
    // chunk covers stay zero.
    std::vector<uint8_t> image(le32(stored + instrumentCount * 4), 0);
    uint32_t at = (instrumentCount + 1) * 4;
    uint32_t destination = le32(stored + at);
    // The first chunk goes to destination 0, which is also the end mark, so the test must come
    // after a copy.
    do {
        uint32_t length = le32(stored + at + 4);
        std::memcpy(image.data() + destination, stored + at + 8, length);
        at += 8 + length;
        destination = le32(stored + at);
    } while (destination != 0);
    cellsToRowOrder(image);
    return image;
}

XmView viewModule(const std::vector<uint8_t>& file) {
    XmView xm{};
    const uint8_t* f = file.data();
    xm.channels = le16(f + 68);
    const int patternCount = le16(f + 70);
    const int instrumentCount = le16(f + 72);
    uint32_t at = 60 + le32(f + 60);
    for (int p = 0; p < patternCount; p++) {
        XmPattern pattern{};
        pattern.headerLength = le32(f + at);
        pattern.rows = le16(f + at + 5);
        pattern.packedSize = le16(f + at + 7);
        at += pattern.headerLength;
        pattern.cells.assign(size_t(pattern.rows) * xm.channels, ScoreCell{});
        const uint32_t end = at + pattern.packedSize;
        for (size_t i = 0; pattern.packedSize && i < pattern.cells.size(); i++) {
            uint8_t fields[5] = {};
            uint8_t b = f[at++];
            if (b & 0x80) {
                for (int bit = 0; bit < 5; bit++)
                    if (b & (1 << bit)) fields[bit] = f[at++];
            } else {
                fields[0] = b;
                for (int k = 1; k < 5; k++) fields[k] = f[at++];
            }
            pattern.cells[i] = {fields[0], fields[1], fields[2], fields[3], fields[4]};
        }
        if (at != end) pattern.packedSize = ~0u;  // the cells did not fill the packed size exactly
        xm.patterns.push_back(pattern);
    }
    xm.instrumentStart = at;
    for (int i = 0; i < instrumentCount; i++) {
        XmInstrument in{};
        const uint8_t* h = f + at;
        in.headerSize = le32(h);
        in.sampleCount = le16(h + 27);
        in.sampleHeaderSize = le32(h + 29);
        std::memcpy(in.noteMap, h + 33, 96);
        for (int k = 0; k < 12; k++) {
            in.volumePoints[k][0] = le16(h + 129 + 4 * k);
            in.volumePoints[k][1] = le16(h + 131 + 4 * k);
        }
        in.volumePointCount = h[225];
        in.volumeSustain = h[227];
        in.volumeLoopStart = h[228];
        in.volumeLoopEnd = h[229];
        in.volumeType = h[233];
        in.fadeout = le16(h + 239);
        const uint8_t* s = h + in.headerSize;
        in.length = le32(s);
        in.loopStart = le32(s + 4);
        in.loopLength = le32(s + 8);
        in.volume = s[12];
        // Signed: the byte 0xE4 reads as -28.
        in.finetune = int8_t(s[13]);
        in.loopType = s[14] & 3;
        in.bits = s[14] & 0x10 ? 16 : 8;
        in.panning = s[15];
        in.relativeNote = int8_t(s[16]);
        // Only the first sample header is read, so adding its length reaches the next instrument
        // only if there is a single sample.
        in.sampleDataOffset = at + in.headerSize + in.sampleCount * in.sampleHeaderSize;
        at = in.sampleDataOffset + in.length;
        xm.instruments.push_back(in);
    }
    return xm;
}
