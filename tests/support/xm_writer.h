// Writes small XM modules for the music tests, the fuzz corpus and the
// benchmarks: the file as a tracker stores it (patterns packed or not,
// 8- and 16-bit samples delta-coded, loop points in bytes).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Builds the bytes of an XM music file from plain structs. writeXm walks an XmModule once, front
// to back: header, order table, patterns, then each instrument with its sample headers and sample
// data. Everything is appended to one vector through the helpers in xmwriter, so the order of the
// calls is the file layout. busyModule makes a large XmModule as input for it. Values go out as
// given, so the caller keeps counts within the format's limits.
struct XmCell {
    uint8_t note = 0;  // 1..96, 97 key off
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct XmPattern {
    uint16_t rows = 64;
    // Row by row: the cell of row r and channel c is at r * channels + c.
    std::vector<XmCell> cells;  // rows x channels; empty: no packed data at all
    bool packed = true;  // packed with the bit-7 scheme, or 5 plain bytes per cell
};

struct XmSample {
    std::vector<int16_t> values;  // 8-bit samples use the low byte as a signed 8-bit value
    bool sixteenBit = true;
    uint8_t loopType = 0;  // 0 none, 1 forward, 2 ping-pong
    uint32_t loopStart = 0, loopLength = 0;  // in values
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct XmEnvelope {
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (tick, value)
    uint8_t type = 0;  // 1 on, 2 sustain, 4 loop
    // Indices into points, not ticks: in busyModule, sustain 1 means the point at tick 4.
    uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
};

struct XmInstrument {
    std::vector<XmSample> samples;
    uint8_t noteMap[96] = {};
    XmEnvelope volume;
    uint16_t fadeout = 0;  // as the file stores it
};

struct XmModule {
    uint16_t channels = 4;
    uint16_t restart = 0;
    uint16_t flags = 1;
    uint16_t tempo = 3;
    uint16_t bpm = 141;
    std::vector<uint8_t> orders = {0};
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

namespace xmwriter {

inline void put8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(uint8_t(v)); }
// Low byte first, whatever the host's byte order: 0x0104 goes out as 04 01.
inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    put8(out, v);
    put8(out, v >> 8);
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v);
    put16(out, v >> 16);
}
// Fills exactly size bytes: shorter text is padded with zeros, longer text is cut and gets no
// terminator.
inline void putText(std::vector<uint8_t>& out, const char* text, size_t size) {
    size_t n = strlen(text);
    for (size_t i = 0; i < size; ++i) put8(out, i < n ? uint8_t(text[i]) : 0);
}

inline void putCell(std::vector<uint8_t>& out, const XmCell& c, bool packed) {
    if (!packed) {
        for (uint8_t b : {c.note, c.instrument, c.volume, c.effect, c.param}) put8(out, b);
        return;
    }
    // Bit 7 marks a packed cell, since a plain one starts with a note of at most 97. Zero fields
    // are left out, so an empty cell is the single byte 0x80 and a lone key off is 0x81 0x61.
    uint8_t mask = 0x80 | (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) | (c.effect ? 8 : 0) |
                   (c.param ? 16 : 0);
    put8(out, mask);
    if (c.note) put8(out, c.note);
    if (c.instrument) put8(out, c.instrument);
    if (c.volume) put8(out, c.volume);
    if (c.effect) put8(out, c.effect);
    if (c.param) put8(out, c.param);
}

}  // namespace xmwriter

inline std::vector<uint8_t> writeXm(const XmModule& m) {
    using namespace xmwriter;
    std::vector<uint8_t> out;
    putText(out, "Extended Module: ", 17);
    putText(out, "test", 20);
    put8(out, 0x1A);
    putText(out, "kelvarin tests", 20);
    put16(out, 0x0104);
    // Counted from this field itself: 4 bytes here, eight 16-bit fields and the 256-byte order
    // table.
    put32(out, 276);
    put16(out, uint32_t(m.orders.size()));
    put16(out, m.restart);
    put16(out, m.channels);
    put16(out, uint32_t(m.patterns.size()));
    put16(out, uint32_t(m.instruments.size()));
    put16(out, m.flags);
    put16(out, m.tempo);
    put16(out, m.bpm);
    for (size_t i = 0; i < 256; ++i) put8(out, i < m.orders.size() ? m.orders[i] : 0);
    for (const XmPattern& p : m.patterns) {
        // Collected apart because the pattern header before it holds its size, which must fit in
        // 16 bits.
        std::vector<uint8_t> data;
        for (const XmCell& c : p.cells) putCell(data, c, p.packed);
        put32(out, 9);
        put8(out, 0);
        put16(out, p.rows);
        put16(out, uint32_t(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    for (const XmInstrument& ins : m.instruments) {
        const size_t start = out.size();
        // 29 is size, name, type and sample count (4 + 22 + 1 + 2). With samples, the fields below
        // reach 241 bytes and the loop after them pads 22 zeros up to 263.
        const uint32_t headerSize = ins.samples.empty() ? 29 : 263;
        put32(out, headerSize);
        putText(out, "instrument", 22);
        put8(out, 0);
        put16(out, uint32_t(ins.samples.size()));
        if (!ins.samples.empty()) {
            put32(out, 40);
            for (uint8_t n : ins.noteMap) put8(out, n);
            // All 12 slots are written, however few the points, to keep the later fields at their
            // offsets.
            for (int i = 0; i < 12; ++i) {
                bool has = size_t(i) < ins.volume.points.size();
                put16(out, has ? ins.volume.points[i].first : 0);
                put16(out, has ? ins.volume.points[i].second : 0);
            }
            for (int i = 0; i < 12; ++i) put32(out, 0);  // panning envelope
            put8(out, uint32_t(ins.volume.points.size()));
            put8(out, 0);
            put8(out, ins.volume.sustain);
            put8(out, ins.volume.loopStart);
            put8(out, ins.volume.loopEnd);
            put8(out, 0);
            put8(out, 0);
            put8(out, 0);
            put8(out, ins.volume.type);
            put8(out, 0);
            put32(out, 0);  // vibrato
            put16(out, ins.fadeout);
        }
        while (out.size() < start + headerSize) put8(out, 0);
        // The headers of all samples come before the data of the first one.
        for (const XmSample& s : ins.samples) {
            const uint32_t width = s.sixteenBit ? 2 : 1;
            put32(out, uint32_t(s.values.size()) * width);
            put32(out, s.loopStart * width);
            put32(out, s.loopLength * width);
            put8(out, s.volume);
            put8(out, uint8_t(s.finetune));
            put8(out, s.loopType | (s.sixteenBit ? 0x10 : 0));
            put8(out, s.panning);
            put8(out, uint8_t(s.relativeNote));
            put8(out, 0);
            putText(out, "sample", 22);
        }
        for (const XmSample& s : ins.samples) {
            // Each value is stored as its difference from the one before, starting from 0 in each
            // sample. The cut to the sample width wraps: -30000 after 30000 gives -60000, stored
            // as 5536, and adding that modulo 65536 leads back to -30000.
            int32_t previous = 0;
            for (int16_t v : s.values) {
                if (s.sixteenBit) {
                    put16(out, uint16_t(v - previous));
                    previous = v;
                } else {
                    int8_t b = int8_t(v);
                    put8(out, uint8_t(b - previous));
                    previous = b;
                }
            }
        }
    }
    return out;
}

// A cell table of rows x channels, all empty.
inline std::vector<XmCell> emptyCells(uint16_t rows, uint16_t channels) {
    return std::vector<XmCell>(size_t(rows) * channels);
}

// A busy module: `channels` channels playing a note on every other row with
// looping and non-looping 16- and 8-bit instruments, envelopes, the volume
// column and the effects the player implements.
inline XmModule busyModule(uint16_t channels, int orders) {
    XmModule m;
    m.channels = channels;
    m.orders.clear();
    for (int o = 0; o < orders; ++o) m.orders.push_back(uint8_t(o % 4));
    for (int p = 0; p < 4; ++p) {
        XmPattern pattern;
        pattern.rows = 128;
        pattern.cells = emptyCells(128, channels);
        for (int r = 0; r < 128; ++r) {
            for (int c = 0; c < channels; ++c) {
                XmCell& cell = pattern.cells[size_t(r) * channels + c];
                // Odd sums stay empty, so neighbouring channels play on alternate rows.
                if ((r + c) % 2) continue;
                cell.note = uint8_t(25 + (r * 7 + c * 5 + p * 3) % 48);
                cell.instrument = uint8_t(1 + (c + r / 8) % 4);
                // Runs from 0x30 to 0x4F, which in the volume column sets volumes 32 to 63.
                cell.volume = uint8_t(0x10 + 0x20 + (r % 32));
                static const uint8_t effects[] = {0, 1, 2, 3, 8, 9, 0, 0};
                cell.effect = effects[(r / 2 + c) % 8];
                cell.param = cell.effect == 0 ? 0x37 : cell.effect == 8 ? uint8_t(r * 2) : uint8_t(2 + c % 5);
                // This row has the same parity as the channel, so the skip above never drops the
                // key off. The whole cell is replaced, instrument and effect included.
                if (r % 32 == 10 + c % 4) cell = XmCell{97};  // key off by note
                if (r % 32 == 20 + c % 4) cell = XmCell{0, 0, 0, 0x14, 0};  // key off by effect
            }
        }
        m.patterns.push_back(pattern);
    }
    for (int i = 0; i < 4; ++i) {
        XmInstrument ins;
        XmSample s;
        s.sixteenBit = i != 3;
        const int length = 20000 + 3000 * i;
        // A ramp from -1000 to 999: times 12 it spans -12000 to 11988, and divided by 8 it stays
        // within -125 to 124 for the 8-bit sample.
        for (int k = 0; k < length; ++k) s.values.push_back(int16_t(((k * (37 + i * 11)) % 2000 - 1000) * (s.sixteenBit ? 12 : 1) / (s.sixteenBit ? 1 : 8)));
        s.loopType = uint8_t(i % 3);
        s.loopStart = i % 3 ? 1000 : 0;
        // Leaves 1000 values after the loop: for i = 1 it ends at 1000 + 21000 = 22000 of 23000.
        s.loopLength = i % 3 ? uint32_t(length - 2000) : 0;
        s.finetune = int8_t(-28 + i);
        s.relativeNote = int8_t(i);
        ins.samples.push_back(s);
        if (i == 1) {
            ins.volume.points = {{0, 64}, {4, 40}, {10, 50}, {20, 10}};
            ins.volume.type = 1 | 2 | 4;
            ins.volume.sustain = 1;
            ins.volume.loopStart = 1;
            ins.volume.loopEnd = 2;
            ins.fadeout = 500;
        }
        m.instruments.push_back(ins);
    }
    return m;
}
