// Laying out the module file and its stored form (see module_writer.h).
#include "module_writer.h"

#include "app/common/wav.h"
#include "music/module_image.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace {

constexpr uint16_t formatVersion = 0x0104;
constexpr uint8_t packedFlag = 0x80;
constexpr uint8_t allFields = 0x1F;  // note, instrument, volume, effect, parameter
constexpr uint8_t sixteenBitFlag = 0x10;

void putZeros(std::vector<uint8_t>& out, size_t n) { out.insert(out.end(), n, 0); }

uint8_t fieldMask(const ScoreCell& c) {
    return uint8_t((c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) | (c.effect ? 8 : 0) |
                   (c.param ? 16 : 0));
}

// The shortest encoding: a packed byte with the present fields, or the plain
// five bytes when all are present (plain starts with the note, below 0x80).
uint32_t shortestSize(const ScoreCell& c) {
    uint8_t mask = fieldMask(c);
    return mask == allFields ? 5 : 1 + std::popcount(unsigned(mask));
}

// Encodes a cell in exactly `size` bytes (shortestSize..6) by also writing
// some absent fields as explicit zeros, which every reader takes as absent.
void encodeCell(const ScoreCell& c, uint32_t size, std::vector<uint8_t>& out) {
    const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
    uint8_t mask = fieldMask(c);
    if (size == 5 && mask == allFields) {
        out.insert(out.end(), fields, fields + 5);
        return;
    }
    for (int bit = 0; bit < 5 && uint32_t(1 + std::popcount(unsigned(mask))) < size; bit++) mask |= uint8_t(1 << bit);
    out.push_back(uint8_t(packedFlag | mask));
    for (int bit = 0; bit < 5; bit++)
        if (mask & (1 << bit)) out.push_back(fields[bit]);
}

bool patternIsEmpty(const ScorePattern& p) {
    for (const ScoreCell& c : p.cells)
        if (fieldMask(c)) return false;
    return true;
}

void writeHeader(const Score& score, std::vector<uint8_t>& out) {
    const char id[] = "Extended Module: ";
    out.insert(out.end(), id, id + 17);
    putZeros(out, 20);  // module name, blank
    out.push_back(0x1A);
    putZeros(out, 20);  // tracker name, blank
    appendLe16(out, formatVersion);
    appendLe32(out, moduleHeaderSize);
    appendLe16(out, uint32_t(score.orders.size()));
    appendLe16(out, uint32_t(score.restart));
    appendLe16(out, uint32_t(score.channels));
    appendLe16(out, uint32_t(score.patterns.size()));
    appendLe16(out, uint32_t(score.instruments.size()));
    appendLe16(out, 1);  // linear frequency table
    appendLe16(out, uint32_t(score.tempo));
    appendLe16(out, uint32_t(score.bpm));
    for (size_t i = 0; i < 256; i++) out.push_back(i < score.orders.size() ? score.orders[i] : 0);
}

void writeInstrumentHeaders(const ScoreInstrument& in, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    appendLe32(out, instrumentHeaderSize);
    putZeros(out, 22);  // name
    out.push_back(0);   // type
    appendLe16(out, 1);      // one sample
    appendLe32(out, sampleHeaderSize);
    putZeros(out, 96);  // every note plays sample 0
    const ScoreEnvelope& e = in.envelope;
    for (int i = 0; i < scoreEnvelopePoints; i++) {
        appendLe16(out, i < e.pointCount ? e.x[i] : 0);
        appendLe16(out, i < e.pointCount ? e.y[i] : 0);
    }
    putZeros(out, 48);  // panning envelope
    out.push_back(uint8_t(e.pointCount));
    out.push_back(0);
    out.push_back(uint8_t(e.sustainPoint >= 0 ? e.sustainPoint : 0));
    out.push_back(uint8_t(e.loopStart >= 0 ? e.loopStart : 0));
    out.push_back(uint8_t(e.loopEnd >= 0 ? e.loopEnd : 0));
    putZeros(out, 3);  // panning sustain and loop
    uint8_t type = e.pointCount ? 1 : 0;
    if (e.pointCount && e.sustainPoint >= 0) type |= 2;
    if (e.pointCount && e.loopStart >= 0) type |= 4;
    out.push_back(type);
    out.push_back(0);   // panning envelope off
    putZeros(out, 4);   // vibrato
    appendLe16(out, in.fadeout);
    putZeros(out, start + instrumentHeaderSize - out.size());

    appendLe32(out, in.length);
    appendLe32(out, in.loopStart);
    appendLe32(out, in.loopLength);
    out.push_back(in.volume);
    out.push_back(uint8_t(in.finetune));
    out.push_back(uint8_t(in.loop | (in.bits == 16 ? sixteenBitFlag : 0)));
    out.push_back(in.panning);
    out.push_back(uint8_t(in.relativeNote));
    out.push_back(0);   // reserved
    putZeros(out, 22);  // name
}

uint32_t fileHalf(const std::vector<uint8_t>& file, uint32_t at) { return uint32_t(file[at] | file[at + 1] << 8); }
uint32_t fileWord(const std::vector<uint8_t>& file, uint32_t at) {
    return fileHalf(file, at) | fileHalf(file, at + 2) << 16;
}

// The stored order of the cells (music/module_image.h): each pattern's cells
// channel by channel instead of row by row.
std::vector<uint8_t> cellsByChannel(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> out = file;
    const uint32_t channels = fileHalf(file, 68);
    const uint32_t patterns = fileHalf(file, 70);
    uint32_t at = 60 + fileWord(file, 60);
    for (uint32_t p = 0; p < patterns; p++) {
        const uint32_t rows = fileHalf(file, at + 5);
        const uint32_t bytes = fileHalf(file, at + 7);
        at += fileWord(file, at);
        std::vector<std::vector<uint8_t>> columns(channels);
        uint32_t cell = at;
        for (uint32_t r = 0; bytes && r < rows; r++)
            for (uint32_t c = 0; c < channels; c++) {
                const uint32_t length = packedCellBytes(file[cell]);
                columns[c].insert(columns[c].end(), file.begin() + cell, file.begin() + cell + length);
                cell += length;
            }
        uint8_t* to = out.data() + at;
        for (const std::vector<uint8_t>& column : columns) to = std::copy(column.begin(), column.end(), to);
        at += bytes;
    }
    return out;
}

}  // namespace

bool layOutModule(const Score& score, ModuleLayout& layout, std::string& error) {
    layout = {};
    std::vector<uint8_t>& out = layout.file;
    writeHeader(score, out);

    // Which patterns carry data, and how much padding each one takes.
    const size_t patternCount = score.patterns.size();
    std::vector<uint32_t> shortest(patternCount, 0);
    uint32_t shortestTotal = 0, packedCount = 0;
    for (size_t p = 0; p < patternCount; p++) {
        if (patternIsEmpty(score.patterns[p])) continue;
        for (const ScoreCell& c : score.patterns[p].cells) shortest[p] += shortestSize(c);
        shortestTotal += shortest[p];
        packedCount++;
    }
    const uint32_t fixedBytes = uint32_t(out.size()) + patternHeaderSize * uint32_t(patternCount) +
                                instrumentHeaderSize + sampleHeaderSize;
    const uint32_t target = score.firstSampleOffset;
    if (target < fixedBytes + shortestTotal) {
        error = "the patterns need " + std::to_string(fixedBytes + shortestTotal - target) +
                " bytes more than samples-at leaves";
        return false;
    }
    uint32_t padding = target - fixedBytes - shortestTotal;
    layout.paddingBytes = padding;

    uint32_t packedSeen = 0;
    for (size_t p = 0; p < patternCount; p++) {
        const ScorePattern& pattern = score.patterns[p];
        std::vector<uint8_t> data;
        if (shortest[p]) {
            // Spread the padding evenly over the patterns with data.
            uint32_t share = padding / (packedCount - packedSeen);
            packedSeen++;
            padding -= share;
            for (const ScoreCell& c : pattern.cells) {
                uint32_t size = shortestSize(c);
                uint32_t grow = std::min(6 - size, share);
                share -= grow;
                encodeCell(c, size + grow, data);
            }
            if (share) {
                error = "pattern " + std::to_string(p) + " cannot hold its share of the padding";
                return false;
            }
            if (data.size() > 0xffff) {
                error = "pattern " + std::to_string(p) + " packs to more than 65535 bytes";
                return false;
            }
        }
        appendLe32(out, patternHeaderSize);
        out.push_back(0);  // packing type
        appendLe16(out, uint32_t(pattern.rows));
        appendLe16(out, uint32_t(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        layout.patternSizes.push_back(uint32_t(data.size()));
    }

    for (const ScoreInstrument& in : score.instruments) {
        writeInstrumentHeaders(in, out);
        layout.sampleOffsets.push_back(uint32_t(out.size()));
        putZeros(out, in.length);
    }
    if (layout.sampleOffsets.empty() || layout.sampleOffsets[0] != target) {
        error = "instrument 1's sample does not begin at samples-at";
        return false;
    }
    return true;
}

bool storeModule(const ModuleLayout& layout, std::vector<uint8_t>& stored, std::string& error) {
    const std::vector<uint8_t>& file = layout.file;
    const std::vector<uint32_t>& offsets = layout.sampleOffsets;
    stored.clear();
    for (uint32_t o : offsets) appendLe32(stored, o);
    appendLe32(stored, uint32_t(file.size()));

    struct Span {
        uint32_t begin, end;
    };
    std::vector<Span> spans{{0, offsets[0]}};
    for (size_t i = 1; i < offsets.size(); i++) {
        if (offsets[i] - offsets[i - 1] < instrumentChunkSize) {
            error = "instrument " + std::to_string(i) + "'s sample is shorter than the chunk before the next";
            return false;
        }
        spans.push_back({offsets[i] - instrumentChunkSize, offsets[i]});
    }
    // Everything outside the spans must be zero: it is not stored.
    size_t next = 0;
    for (uint32_t at = 0; at < file.size(); at++) {
        while (next < spans.size() && spans[next].end <= at) next++;
        bool covered = next < spans.size() && spans[next].begin <= at;
        if (!covered && file[at]) {
            error = "non-zero byte at " + std::to_string(at) + " lies outside the stored chunks";
            return false;
        }
    }
    const std::vector<uint8_t> ordered = cellsByChannel(file);
    for (const Span& s : spans) {
        appendLe32(stored, s.begin);
        appendLe32(stored, s.end - s.begin);
        stored.insert(stored.end(), ordered.begin() + s.begin, ordered.begin() + s.end);
    }
    appendLe32(stored, 0);
    return true;
}

std::string moduleImageSource(const std::vector<uint8_t>& stored) {
    std::string s =
        "// Generated by songc from src/content/song_score.txt: the embedded module\n"
        "// in its stored form. Do not edit; edit the score.\n"
        "#include <cstdint>\n\n"
        "extern const uint8_t embeddedModuleImage[];\n"
        "extern const uint32_t embeddedModuleImageSize;\n\n"
        "const uint32_t embeddedModuleImageSize = " +
        std::to_string(stored.size()) +
        ";\n"
        "alignas(4) const uint8_t embeddedModuleImage[" +
        std::to_string(stored.size()) + "] = {\n";
    char buf[8];
    for (size_t i = 0; i < stored.size(); i++) {
        if (i % 16 == 0) s += "   ";
        std::snprintf(buf, sizeof buf, " 0x%02x,", stored[i]);
        s += buf;
        if (i % 16 == 15 || i + 1 == stored.size()) s += "\n";
    }
    s += "};\n";
    return s;
}
