// The built-in instruments: each program's size and rendered length, the
// vocabulary the programs keep to, and the recorded samples' shape, checked
// against the module they are rendered for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/built_in_music.h"
#include "synth/synth.h"
#include "xm_view.h"

namespace {

const XmView& module() {
    static const XmView view = viewModule(expandStoredModule(embeddedModuleImage));
    return view;
}

TEST(InstrumentPrograms, HaveTheirListedSizes) {
    const uint32_t sizes[26] = {174, 182, 182, 198, 260, 231, 174, 174, 221, 251, 259, 251, 251,
                                251, 251, 251, 372, 372, 372, 372, 277, 277, 277, 293, 254, 173};
    for (int i = 0; i < 26; i++) {
        EXPECT_EQ(instrumentProgramSizes[i], sizes[i]) << "program " << i;
        EXPECT_EQ(instrumentPrograms[i][instrumentProgramSizes[i] - 1], programEnd) << "program " << i;
    }
}

// Rendered in instrument order, as the music start-up does (state carries
// over from one program to the next): each fills exactly its sample.
TEST(InstrumentPrograms, RenderExactlyTheirInstrumentsSamples) {
    std::vector<uint8_t> work(synthWorkBytes + 16);
    initSynth(work.data());
    std::vector<int16_t> sample(synthDefaultLength);
    for (int i = 0; i < 26; i++) {
        uint32_t values = renderInstrument(instrumentPrograms[i], instrumentProgramSizes[i], sample.data(), "test");
        EXPECT_EQ(2 * values, module().instruments[i].length) << "program " << i;
        int peak = 0;
        for (uint32_t k = 0; k < values; k++) peak = std::max(peak, std::abs(int(sample[k])));
        EXPECT_GT(peak, 8000) << "program " << i << " is nearly silent";
    }
}

// Walks a program's operations, recording what the song's programs must not
// use: the S, P and Q note flags, waveforms 1 and 6, opcodes 4, 9 and 10, a
// waveshape with a wet part. Returns the faults found, or "" for none.
std::string forbiddenParts(const uint8_t* p, uint32_t size) {
    std::string faults;
    uint32_t at = 0;
    auto isListEnd = [&] { return at + 4 <= size && std::memcmp(p + at, "NULL", 4) == 0; };
    auto skipList = [&](uint32_t entry) {
        while (at < size && !isListEnd()) at += entry;
        at += 4;
    };
    int oscillators = 0, shapeTables = 0;
    while (at < size && p[at] != programEnd) {
        const int op = p[at++];
        switch (op) {
        case 1: {
            int waveform = p[at + 1];
            if (waveform == 1 || waveform == 6) faults += "waveform " + std::to_string(waveform) + "; ";
            oscillators++;
            at += 8;
            break;
        }
        case 2:
            if (p[at + 1] != 0) faults += "waveshape with wet; ";
            at += 2, skipList(8);
            break;
        case 3:
            at += 1, skipList(8);
            while (at < size && !isListEnd()) {
                char flag = char(p[at + 3] & ~0x20);
                if (std::memcmp(p + at, "NONE", 4) != 0 && (flag == 'S' || flag == 'P' || flag == 'Q'))
                    faults += std::string("note flag ") + char(p[at + 3]) + "; ";
                at += 4;
            }
            at += 4;
            break;
        case 5: at += 3; break;
        case 6: skipList(8), skipList(8); break;
        case 7: at += 2, skipList(8), skipList(8), skipList(8); break;
        case 8: at += 1, skipList(8); break;
        case 11: case 14: at += 1; break;
        case 12: at += 1, skipList(8), shapeTables++; break;
        case 13: case 15: at += 2; break;
        default: return faults + "opcode " + std::to_string(op) + "; ";
        }
    }
    if (at + 1 != size) faults += "does not end with the end byte; ";
    if (shapeTables != 1) faults += "no shape table; ";
    if (oscillators == 0 || oscillators > maxOscillators) faults += "oscillator count; ";
    return faults;
}

TEST(InstrumentPrograms, KeepToTheSongsVocabulary) {
    for (int i = 0; i < 26; i++)
        EXPECT_EQ(forbiddenParts(instrumentPrograms[i], instrumentProgramSizes[i]), "") << "program " << i;
    // The walker itself: a note flag P and opcode 9 are found.
    constexpr auto bad = instrumentProgram(defineShapeTable(curve({{0.0f, 1.0f}, {0.0f, 0.0f}})),
                                           defineOscillator(0, Waveform::square, 1.0f, 127, 100),
                                           sequenceNotes(1, curve({{1.0f, 1.0f}, {1.0f, 0.0f}}), notes({"C 4P"})),
                                           echo(50, taps({{100, 50}})));
    EXPECT_EQ(forbiddenParts(bad.data(), bad.size()), "waveform 1; note flag P; opcode 9; ");
}

// The recordings are stored delta coded; decoded, each is a sound that
// fills its instrument's sample and fades out to 0 at the end.
TEST(RecordedSamples, FillTheirInstrumentsAndEndInSilence) {
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(testing::Message() << "recording " << i << " (instrument " << 27 + i << ")");
        const XmInstrument& in = module().instruments[26 + i];
        ASSERT_EQ(recordedSampleSizes[i], in.length);
        ASSERT_EQ(in.bits, 8);
        int8_t value = 0;
        int peak = 0;
        for (uint32_t k = 0; k < recordedSampleSizes[i]; k++) {
            value = int8_t(uint8_t(value + recordedSampleDeltas[i][k]));
            peak = std::max(peak, std::abs(int(value)));
        }
        EXPECT_EQ(value, 0) << "the last value";
        EXPECT_GT(peak, 64);
    }
}

}  // namespace
