// Each instrument program gives the same samples whatever ran before it:
// the start-up renders every program from a fresh state, on whichever
// thread is free, so a program that read a field an earlier program left
// (the attack and release, the note grid, the shape table, the curves, the
// taps) would change the music with the number of threads. Here it fails.
#include "content/built_in_music.h"
#include "synth_fixture.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t>& workBuffers() {
    static std::vector<uint8_t> work(synthWorkBytes + 64);
    return work;
}

std::vector<int16_t> renderAlone(const uint8_t* program, uint32_t size) {
    std::vector<int16_t> out(synthDefaultLength);
    out.resize(renderInstrumentAlone(workBuffers().data(), program, size, out.data(), "alone"));
    return out;
}

// Renders the programs one after the other on one state, as a single
// synthesizer would, and says which differ from the same program alone.
std::vector<int> programsThatDependOnTheOnesBefore(const uint8_t* const* programs, const uint32_t* sizes, int count) {
    std::vector<std::vector<int16_t>> inSequence;
    synth = SynthState{};
    initSynth(workBuffers().data());
    for (int i = 0; i < count; ++i) {
        std::vector<int16_t> out(synthDefaultLength);
        out.resize(renderInstrument(programs[i], sizes[i], out.data(), "in sequence"));
        inSequence.push_back(std::move(out));
    }
    std::vector<int> dependent;
    for (int i = 0; i < count; ++i)
        if (renderAlone(programs[i], sizes[i]) != inSequence[i]) dependent.push_back(i);
    return dependent;
}

TEST(ProgramIndependence, EveryBuiltInProgramSoundsTheSameAloneAndInSequence) {
    EXPECT_EQ(programsThatDependOnTheOnesBefore(instrumentPrograms, instrumentProgramSizes, 26), std::vector<int>{});
}

// A program that plays the shape table without defining one plays the last
// one defined: after a program that defines it, it sounds different than
// alone (silent), and the check says so.
TEST(ProgramIndependence, AProgramReadingACarriedFieldIsFound) {
    constexpr auto setter = instrumentProgram(setLengthByTempo(125, 6, 4), defineShapeTable(flat(0.5f)),
                                              defineOscillator(0, Waveform::table, 1.0f, 127, 100),
                                              renderCurves(flat(1.0f), flat(1.0f)));
    constexpr auto reader = instrumentProgram(setLengthByTempo(125, 6, 4),
                                              defineOscillator(0, Waveform::table, 1.0f, 127, 100),
                                              renderCurves(flat(1.0f), flat(1.0f)));
    const uint8_t* const programs[] = {setter.data(), reader.data()};
    const uint32_t sizes[] = {uint32_t(setter.size()), uint32_t(reader.size())};
    EXPECT_EQ(programsThatDependOnTheOnesBefore(programs, sizes, 2), std::vector<int>{1});
}

}  // namespace
