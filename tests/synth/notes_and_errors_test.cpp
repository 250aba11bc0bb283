// Note names and the fatal program errors.
#include "synth/synth_internal.h"
#include "synth_fixture.h"

#include <gtest/gtest.h>

namespace {

// Checks how a four-byte note name becomes a table index and flags, how the frequency table is
// laid out, and how a malformed program ends the process. Programs are assembled as bytes in a
// RawProgram and given to renderProgram. A fatal error exits with status 1 after its message, so
// those cases run under EXPECT_EXIT, in a child process that can end without taking the test
// program along. Both the note indexes and the table count twelve semitones to an octave.
TEST(NoteNames, ParseToTableIndexAndFlags) {
    struct Case {
        const char* text;
        int32_t index;
        bool tie, slide;
    };
    // The index is 12 times the octave plus the semitone, plus one for a sharp: "D 5S" gives 60 +
    // 2 = 62, and "B#9 " gives 108 + 11 + 1 = 120. The fourth character sets the flags: S ties, P
    // slides, Q does both, in either case, and others set neither. In "B 10" the octave is
    // therefore 1 and the 0 is only that fourth character, giving 23.
    const Case cases[] = {
        {"C 4 ", 48, false, false},  {"c#4 ", 49, false, false}, {"C#4 ", 49, false, false},
        {"C-4 ", 48, false, false},  // any second character but '#' leaves it unraised
        {"A 0 ", 9, false, false},   {"b 9 ", 119, false, false}, {"B#9 ", 120, false, false},
        {"D 5S", 62, true, false},   {"D 5s", 62, true, false},   {"E 3P", 40, false, true},
        {"E 3p", 40, false, true},   {"F 2Q", 29, true, true},    {"G 1q", 19, true, true},
        {"B 10", 23, false, false},  {"G 7x", 91, false, false},
    };
    for (const Case& c : cases) {
        NoteEntry e = parseNoteName(reinterpret_cast<const uint8_t*>(c.text));
        EXPECT_FALSE(e.rest) << c.text;
        EXPECT_EQ(e.tableIndex, c.index) << c.text;
        EXPECT_EQ(e.tie, c.tie) << c.text;
        EXPECT_EQ(e.slide, c.slide) << c.text;
    }
    // A rest is recognised in capitals only: the next test has "none" refused as a wrong note.
    EXPECT_TRUE(parseNoteName(reinterpret_cast<const uint8_t*>("NONE")).rest);
}

TEST(NoteNamesDeathTest, RejectsLetterAndOctave) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The characters sit just outside the accepted ranges in ASCII: @ before A, H after G, /
    // before 0 and : after 9.
    const Case cases[] = {
        {"H 3 ", "^Wrong note\n$"}, {"none", "^Wrong note\n$"}, {"@ 3 ", "^Wrong note\n$"},
        {"C :  ", "^Wrong octave\n$"}, {"c#/ ", "^Wrong octave\n$"},
    };
    for (const Case& c : cases) {
        RawProgram p;
        p.add(sequenceNotes(1, flat(1.0f), notes({"C 4 "})));
        // Replace the note name in place: the sequence's last 8 bytes are the name and "NULL".
        std::memcpy(p.bytes.data() + p.bytes.size() - 8, c.text, 4);
        // The end byte is added after the replacement; added earlier, it would shift the last 8
        // bytes by one and the name would land in the wrong place.
        p.add({programEnd});
        EXPECT_EXIT(renderProgram(p), testing::ExitedWithCode(1), c.message) << c.text;
    }
}

TEST(FrequencyTable, OctaveFiveHoldsMiddleC) {
    prepareSynth();
    // Exact equality is intended throughout this test, since a change in the last bit would alter
    // the rendered samples.
    EXPECT_EQ(synth.frequencyTable[60], 261.6254577636719f);
    // Octaves are exact powers of two of the same running product.
    for (int s = 0; s < 12; s++) EXPECT_EQ(synth.frequencyTable[48 + s] * 2, synth.frequencyTable[60 + s]);
    float ratio = 1.0f;
    // The ratio is rounded to float after every semitone, and the product with the base is rounded
    // once from double. Another order of rounding could give different bits.
    for (int s = 0; s < 7; s++) ratio *= 1.0594631433486938f;
    EXPECT_EQ(synth.frequencyTable[67], float(double(ratio) * 261.6254577636719f));
    EXPECT_EQ(synth.frequencyTable[120], 2 * synth.frequencyTable[108]);
}

TEST(ProgramDeathTest, FatalErrors) {
    struct Case {
        const char* what;
        RawProgram program;
        const char* message;
    };
    RawProgram tooManyPoints;
    tooManyPoints.add({uint8_t(Opcode::amplitudeCurve)});
    for (int i = 0; i < 31; i++) tooManyPoints.floats({1.0f, 0.0f});
    tooManyPoints.text("NULL").add({programEnd});
    RawProgram tooManyTaps;
    tooManyTaps.add({uint8_t(Opcode::echo), 100});
    for (int i = 0; i < 6; i++) tooManyTaps.add({1, 0, 10});
    tooManyTaps.text("NULL").add({programEnd});
    RawProgram tooManyPartials;
    tooManyPartials.add({uint8_t(Opcode::definePartials), 3});
    // Ten pairs already exceed the limit of ten, because the count includes one pair that is there
    // from the start.
    for (int i = 0; i < 10; i++) tooManyPartials.floats({1.0f, 1.0f});
    tooManyPartials.text("NULL").add({programEnd});
    RawProgram partialsTwice;  // 1 + 5 + 5 pairs counted
    partialsTwice.add(definePartials(0, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}))
        .add(definePartials(0, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}))
        .add({programEnd});
    RawProgram sixOscillators;
    // The indexes run 0, 1, 2, 3, 4, 0, all valid, so it is the sixth definition that fails and
    // not an index.
    for (int i = 0; i < 6; i++) sixOscillators.add(defineOscillator(uint8_t(i % 5), Waveform::sine, 1, 127, 100));
    sixOscillators.add({programEnd});

    // The messages are patterns searched for anywhere in the error output, so these rows can leave
    // out the program's name in front.
    Case cases[] = {
        {"length", RawProgram().add(setLengthMultiplier(2)).add(setLengthByTempo(125, 31, 16)).add({programEnd}),
         "length above 440998"},
        {"zero bpm", RawProgram().add(setLengthByTempo(0, 6, 4)).add({programEnd}), "length above 440998"},
        {"opcode 0", RawProgram().add({0, programEnd}), "invalid opcode 0"},
        {"opcode 16", RawProgram().add(setLengthMultiplier(1)).add({16, programEnd}), "invalid opcode 16"},
        {"no end", RawProgram().add(setLengthMultiplier(1)), "program ends inside an operation"},
        {"cut list", RawProgram().add({uint8_t(Opcode::amplitudeCurve)}).floats({1.0f}),
         "program ends inside an operation"},
        {"curve points", tooManyPoints, "more than 30 points"},
        {"taps", tooManyTaps, "more than 5 taps"},
        {"partials", tooManyPartials, "more than 10 partials"},
        {"partials twice", partialsTwice, "more than 10 partials"},
        {"oscillators", sixOscillators, "more than 5 oscillators"},
        {"oscillator index", RawProgram().add(defineOscillator(5, Waveform::sine, 1, 127, 100)).add({programEnd}),
         "oscillator index 5"},
        {"no notes", RawProgram().add({uint8_t(Opcode::sequenceNotes), 1}).add(flat(1)).text("NULL").add({programEnd}),
         "a note list without entries"},
        {"no sections", RawProgram().add(sequenceNotes(0, flat(1), notes({"C 4 "}))).add({programEnd}),
         "0 sections"},
        {"slide divisor", RawProgram().add(setSlideDivisor(0)).add({programEnd}), "slide divisor 0"},
        {"filter type", RawProgram().add(filter(FilterType(6), 1, flat(1), flat(0), flat(1))).add({programEnd}),
         "filter type 6"},
    };
    for (Case& c : cases)
        EXPECT_EXIT(renderProgram(c.program.bytes.data(), c.program.bytes.size(), "prog7"), testing::ExitedWithCode(1),
                    c.message)
            << c.what;
    // The limit errors name the program.
    EXPECT_EXIT(renderProgram(tooManyTaps.bytes.data(), tooManyTaps.bytes.size(), "prog7"),
                testing::ExitedWithCode(1), "^prog7: ");
}

}  // namespace
