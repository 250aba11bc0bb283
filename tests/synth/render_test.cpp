// The interpreter's operations, seen through rendered samples and the state
// they leave.
#include "synth_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Renders small instrument programs and checks the samples, and the state left in the global
// synth, against values worked out in the tests with the same float and double steps. A program is
// bytes joined by instrumentProgram, or by RawProgram when a step is added to a finished one. The
// sound ends up in synth.buffers[0], with the amplitude and frequency curves in buffers 1 and 2.
// The next render overwrites these buffers, so a test that compares two renders copies them first.
// Attack and release outlive a render, which makes the order of renders matter.
constexpr auto program0 = instrumentProgram(
    setSlideDivisor(4), setAttackRelease(37, 26), setLengthMultiplier(1), setLengthByTempo(125, 6, 4),
    defineShapeTable(curve({{0.0f, 1.0f}, {0.0f, 0.0f}})),
    definePartials(2, {{2.0f, 0.73f}, {3.0f, 0.48f}, {5.0f, 0.27f}, {6.0f, 0.16f}}),
    defineOscillator(0, Waveform::sine, 1.0f, 127, 100),
    sequenceNotes(1, curve({{0.7556f, 1.0f}, {0.7556f, 0.0f}}), notes({"C 3 "})),
    filter(FilterType::peaking, 1, curve({{0.0444f, 1.0f}, {2.6444f, 0.0f}}),
           curve({{0.1037f, 1.0f}, {1.6741f, 0.0f}}), curve({{0.0741f, 1.0f}, {1.4519f, 0.0f}})));

// A free-running oscillator at frequency hz (constant amplitude 1).
template <size_t N>
constexpr auto freeRunning(const ProgramBytes<N>& oscillator, float hz) {
    // Frequencies are stored relative to 440 Hz, so 1000 Hz is passed as about 2.2727. The tempo
    // 125/6/4 gives 21168 values, the length the callers count on.
    return instrumentProgram(setLengthByTempo(125, 6, 4), oscillator, renderCurves(flat(1.0f), flat(hz / 440)));
}

// The phase as the synthesizer keeps it: a float running sum of f / 44100.
std::vector<double> phaseFractions(float hz, size_t n) {
    std::vector<double> x(n);
    // The phase is never wrapped, so its rounding error grows with it: at 1000 Hz it reaches about
    // 480, where neighbouring floats are 2^-15 apart. Computing i * f / 44100 directly would not
    // give the same bits.
    float phase = 0;
    // The program carries hz / 440 as a float, and multiplying back by 440 need not return hz
    // exactly, so the sum uses that product.
    float f = float(double(hz / 440) * 440);
    for (size_t i = 0; i < n; i++) {
        x[i] = phase - std::floor(double(phase));
        phase = float(phase + double(f) * double(float(1.0 / 44100)));
    }
    return x;
}

TEST(Render, EmptyProgramIsDefaultLengthOfSilence) {
    const uint8_t end[] = {programEnd};
    std::vector<int16_t> out = renderProgram(end, 1);
    // A program that sets no length gets 441000 values, which is 10 seconds at 44100 per second.
    ASSERT_EQ(out.size(), 441000u);
    for (int16_t v : out) ASSERT_EQ(v, 0);
}

TEST(Render, LengthByTempo) {
    struct Case {
        uint8_t bpm, speed, rows, multiplier;
        uint32_t length;
    };
    // The length is rows * speed * 110250 / bpm * multiplier. For 125/6/4 that is 24 * 882 =
    // 21168, and for 140/6/8 with multiplier 4 it is 48 * 787.5 * 4 = 151200.
    const Case cases[] = {
        {125, 6, 4, 1, 21168}, {125, 3, 2, 1, 5292}, {140, 6, 16, 1, 75600}, {140, 6, 8, 4, 151200},
        {125, 16, 8, 1, 112896}, {141, 3, 1, 1, 2346},  // 2345.74..
        {140, 3, 1, 1, 2362},                           // 2362.5: ties to even
    };
    for (const Case& c : cases) {
        RawProgram p;
        p.add(setLengthMultiplier(c.multiplier)).add(setLengthByTempo(c.bpm, c.speed, c.rows)).add({programEnd});
        EXPECT_EQ(renderProgram(p).size(), c.length) << int(c.bpm) << "/" << int(c.speed) << "/" << int(c.rows);
    }
    // The multiplier applies to the next length only within the program.
    RawProgram later;
    later.add(setLengthByTempo(125, 6, 4)).add({programEnd});
    EXPECT_EQ(renderProgram(later).size(), 21168u);
}

TEST(Render, OscillatorDetuneAndShape) {
    struct Case {
        Waveform waveform;
        uint8_t detune, shape;
        float factor, exponent;
    };
    // The detune byte maps 0 to 254 onto 0.9 to 1.1, so 127 is 1. The shape byte is a percentage
    // used as an exponent, but for sine, saw, triangle and trapezoid a value above 100 becomes 30
    // * shape / 100 - 30: 150 gives 15, while 101 drops to 0.3.
    const Case cases[] = {
        {Waveform::sine, 127, 100, 1.0f, 1.0f},
        {Waveform::sine, 0, 150, 0.9f, 15.0f},
        {Waveform::saw, 254, 138, float(0.9 + 0.2 * 254 / 254), float(30.0 * 1.38f - 30)},
        {Waveform::triangle, 100, 101, float(0.9 + 0.2 * 100 / 254), float(30.0 * 1.01f - 30)},
        {Waveform::trapezoid, 127, 200, 1.0f, 30.0f},
        {Waveform::square, 127, 150, 1.0f, 1.5f},     // not remapped
        {Waveform::curvedSaw, 127, 150, 1.0f, 1.5f},  // not remapped
        {Waveform::sine, 127, 40, 1.0f, 0.4f},
    };
    for (const Case& c : cases) {
        RawProgram p;
        p.add(defineOscillator(3, c.waveform, 0.5f, c.detune, c.shape)).add({programEnd});
        renderProgram(p);
        const Oscillator& osc = synth.oscillators[3];
        EXPECT_EQ(osc.detune, c.factor) << int(c.detune);
        EXPECT_FLOAT_EQ(osc.shape, c.exponent) << int(c.shape);
        EXPECT_EQ(osc.level, 0.5f);
        EXPECT_EQ(osc.partials, &synth.partialSets[3]);
        // The count is of definitions, not the highest index plus one: slot 3 alone gives 1, and
        // it stays 1 over the cases because each render counts afresh.
        EXPECT_EQ(synth.oscillatorCount, 1);
    }
    EXPECT_EQ(float(30.0 * 1.38f - 30), float(30.0 * double(float(1.38)) - 30));
}

TEST(Render, PartialSetCounts) {
    RawProgram p;
    p.add(definePartials(1, {{2.0f, 0.73f}, {3.0f, 0.48f}, {5.0f, 0.27f}, {6.0f, 0.16f}}))
        .add(definePartials(2, {{2.0f, 0.5f}, {3.0f, 0.5f}}))
        .add(definePartials(2, {{4.0f, 0.25f}}))
        .add({programEnd});
    renderProgram(p);
    // No list here touches set 0, so it holds the single default pair (1, 1).
    EXPECT_EQ(synth.partialSets[0].count, 1);
    EXPECT_EQ(synth.partialSets[0].pairs[0][0], 1.0f);
    EXPECT_EQ(synth.partialSets[0].pairs[0][1], 1.0f);
    // The list fills slots from 0 but adds its length to a count that starts at 1. Four pairs
    // therefore give 5, and the fifth partial is the silent pair (0, 0) in slot 4.
    EXPECT_EQ(synth.partialSets[1].count, 5);
    EXPECT_EQ(synth.partialSets[1].pairs[0][0], 2.0f);
    EXPECT_EQ(synth.partialSets[1].pairs[4][0], 0.0f);
    EXPECT_EQ(synth.partialSets[1].pairs[4][1], 0.0f);
    // A second list overwrites from the first slot and adds to the count.
    EXPECT_EQ(synth.partialSets[2].count, 4);
    // The counts add up as 1 + 2 + 1 = 4. The second list has one pair, so only slot 0 changes,
    // from 2.0 to 4.0, and slot 1 keeps 3.0 from the first list.
    EXPECT_EQ(synth.partialSets[2].pairs[0][0], 4.0f);
    EXPECT_EQ(synth.partialSets[2].pairs[1][0], 3.0f);
    // The next render starts from count 1 again.
    const uint8_t end[] = {programEnd};
    renderProgram(end, 1);
    EXPECT_EQ(synth.partialSets[1].count, 1);
}

TEST(Render, SquareWaveFollowsPhase) {
    const float hz = 1000.0f;
    std::vector<int16_t> out = renderProgram(freeRunning(defineOscillator(0, Waveform::square, 1, 127, 100), hz));
    ASSERT_EQ(out.size(), 21168u);
    std::vector<double> x = phaseFractions(hz, out.size());
    int highs = 0;
    for (size_t i = 0; i < out.size(); i++) {
        // A phase fraction of exactly 0.5 still belongs to the high half. Full scale is 32628, not
        // 32767.
        ASSERT_EQ(out[i], x[i] <= 0.5 ? 32628 : -32628) << i;
        highs += out[i] > 0;
    }
    EXPECT_NEAR(highs, 21168 / 2, 30);
}

TEST(Render, PlainSineAtMiddleC) {
    const float hz = 261.6254577636719f;
    std::vector<int16_t> out = renderProgram(freeRunning(defineOscillator(0, Waveform::sine, 1, 127, 100), hz));
    std::vector<double> x = phaseFractions(hz, out.size());
    for (size_t i = 0; i < out.size(); i++) {
        // To match bit for bit, the factor has to be 2 pi as a float widened to double, and the
        // sine has to be rounded to float before it is scaled. nearbyint rounds ties to even in
        // the default rounding mode.
        double expected = std::sin(double(6.2831854820251465f) * x[i]);
        ASSERT_EQ(out[i], int16_t(std::nearbyint(float(expected) * 32628.0))) << i;
        // ... which is a sine of that frequency, while the float phase's
        // rounding has not yet drifted.
        if (i < 1000) {
            // The reference pitch lies about 0.0001 Hz above hz, which shifts the phase by only
            // some 0.000015 radians over 1000 values, far inside the tolerance.
            ASSERT_NEAR(out[i] / 32628.0, std::sin(2 * M_PI * 261.6255653 * i / 44100), 1e-3) << i;
        }
    }
}

TEST(Render, FinalConversionRoundsTiesToEvenAndClamps) {
    struct Case {
        float level;
        int16_t high;
    };
    // Square-wave values +-level; 0.125 * 32628 = 4078.5 and 0.375 * 32628 = 12235.5.
    const Case cases[] = {{1.0f, 32628}, {-2.0f, -32628}, {0.125f, 4078}, {0.375f, 12236}, {4.0f, 32628}};
    for (const Case& c : cases) {
        std::vector<int16_t> out =
            renderProgram(freeRunning(defineOscillator(0, Waveform::square, c.level, 127, 100), 1000.0f));
        // Phase 0 lies in the high half, so the first value is the level itself, clamped to the
        // range -1 to 1: -2.0 becomes -32628. The two ties go to their even neighbours, 4078 below
        // and 12236 above.
        EXPECT_EQ(out[0], c.high) << c.level;
        EXPECT_EQ(out[30], int16_t(-c.high)) << c.level;  // 30/44.1 of a period in
    }
}

TEST(Render, FilterTypeNoneClampsAndZeroesTheFirstValue) {
    // Level 3 drives the sine past full scale, and the buffer keeps the unclamped values for the
    // filter step to clamp.
    auto loud = freeRunning(defineOscillator(0, Waveform::sine, 3.0f, 127, 100), 300.0f);
    renderProgram(loud);
    std::vector<float> before(synth.buffers[0], synth.buffers[0] + 21168);
    for (FilterType type : {FilterType::none, FilterType::noneAlso}) {
        RawProgram p;
        // The last byte is the program end. It has to go before a step is appended, or the
        // interpreter would stop ahead of the new step.
        p.bytes.assign(loud.begin(), loud.end() - 1);
        p.add(filter(type, 1, flat(0.5f), flat(0.1f), flat(0.1f))).add({programEnd});
        renderProgram(p);
        const float* after = synth.buffers[0];
        EXPECT_EQ(after[0], 0.0f);
        int clamped = 0;
        for (size_t i = 1; i < before.size(); i++) {
            ASSERT_EQ(after[i], float(synthClamp(before[i]))) << i;
            clamped += std::fabs(before[i]) > 1;
        }
        // Guards against a comparison that never met a loud value. A sine of amplitude 3 is beyond
        // 1 for about 78 % of its period, some 16600 of the 21168 values.
        EXPECT_GT(clamped, 1000);
    }
}

TEST(Render, SequenceEchoOnlyBelowTheEntryCount) {
    // The parameter is generic because the byte length of a step is part of its type.
    auto base = [](auto echoStep) {
        return instrumentProgram(setAttackRelease(10, 10), setLengthByTempo(125, 16, 8),
                                 defineOscillator(0, Waveform::sine, 1, 127, 100),
                                 sequenceNotes(1, flat(1.0f), notes({"C 4 ", "NONE", "E 4 ", "NONE"})), echoStep);
    };
    // The length is already set at this point, so a multiplier of 1 fills the last place without
    // changing the sound.
    std::vector<int16_t> plain = renderProgram(base(setLengthMultiplier(1)));
    // The second argument is the delay in entries. The sequence has four, so a delay of 4 or more
    // adds nothing instead of wrapping round.
    EXPECT_EQ(renderProgram(base(sequenceEcho(50, 4))), plain);   // d = n
    EXPECT_EQ(renderProgram(base(sequenceEcho(50, 9))), plain);   // d > n
    std::vector<int16_t> echoed = renderProgram(base(sequenceEcho(50, 1)));
    // One step later the rests carry the notes at half level.
    const int32_t step = 112896 / 4;
    EXPECT_EQ(echoed.size(), plain.size());
    for (int32_t i = 0; i < step; i++) ASSERT_EQ(plain[step + i], 0);
    // The echo is a delayed copy at 50 %, so value 5000 of the first note returns at the same
    // place in the rest after it. The margin of 2 covers rounding to integers.
    EXPECT_NEAR(echoed[step + 5000], plain[5000] / 2, 2);
    // The first step receives the wrapped-around end (silent here).
    EXPECT_EQ(echoed[100], plain[100]);
}

TEST(Render, TiedNoteSpansTwoSteps) {
    // Envelope rising in the first third, flat in the middle, falling in the last.
    auto program = [](auto noteList) {
        return instrumentProgram(setAttackRelease(25, 25), setLengthByTempo(125, 6, 4),
                                 defineOscillator(0, Waveform::sine, 1, 127, 100),
                                 sequenceNotes(1, curve({{0.0f, 0.333333f}, {1.0f, 0.333334f}, {1.0f, 0.333333f},
                                                         {0.0f, 0.0f}}),
                                               noteList));
    };
    const int32_t step = 21168 / 2;
    renderProgram(program(notes({"C 4S", "D 4 "})));
    // Both curves are copied here because the untied program below overwrites buffers 1 and 2.
    std::vector<float> tiedAmp(synth.buffers[1], synth.buffers[1] + 21168);
    std::vector<float> tiedFreq(synth.buffers[2], synth.buffers[2] + 21168);
    renderProgram(program(notes({"C 4 ", "D 4 "})));
    std::vector<float> plainAmp(synth.buffers[1], synth.buffers[1] + 21168);

    // The table index is 12 * octave + semitone, so C 4 is 48 and D 4 is 50. The tie joins only
    // the envelopes: the pitch still changes exactly at the step boundary.
    EXPECT_EQ(tiedFreq[step - 1], synth.frequencyTable[48]);
    EXPECT_EQ(tiedFreq[step], synth.frequencyTable[50]);
    // Separate notes release to 0 and attack from 0 at the boundary; the
    // tied run sustains across it and releases only at its end.
    EXPECT_LT(plainAmp[step - 1], 0.01f);
    EXPECT_EQ(plainAmp[step], 0.0f);
    EXPECT_FLOAT_EQ(tiedAmp[step - 1], 1.0f);
    EXPECT_FLOAT_EQ(tiedAmp[step], 1.0f);
    EXPECT_EQ(tiedAmp[0], 0.0f);
    EXPECT_LT(tiedAmp[21167], 0.01f);
    // The attack is timed by one step and not by the whole tied run: 25 % of 10584 is 2646 values,
    // and both programs agree over them.
    for (int32_t i = 0; i < step / 4; i++) ASSERT_EQ(tiedAmp[i], plainAmp[i]) << i;  // same attack
}

TEST(Render, SlideStartsFromPreviousNote) {
    auto program = instrumentProgram(setAttackRelease(0, 0), setSlideDivisor(2), setLengthByTempo(125, 6, 4),
                                     defineOscillator(0, Waveform::sine, 1, 127, 100),
                                     sequenceNotes(1, flat(1.0f), notes({"C 4P", "NONE", "C 5P"})));
    renderProgram(program);
    const float* freq = synth.buffers[2];
    const int32_t step = 7056;
    EXPECT_EQ(freq[0], synth.frequencyTable[48]);  // the first entry never slides
    EXPECT_EQ(freq[step], 0.0f);                   // rest
    // The slide begins at C 4 although a rest lies between, so a rest does not replace the
    // remembered note.
    EXPECT_EQ(freq[2 * step], synth.frequencyTable[48]);
    EXPECT_GT(freq[2 * step + step / 4], synth.frequencyTable[48]);
    // With divisor 2 the slide lasts half a step, 3528 values, and arrives at C 5 within a small
    // margin.
    EXPECT_NEAR(freq[2 * step + step / 2], synth.frequencyTable[60], 0.01);
    EXPECT_EQ(freq[3 * step - 1], freq[2 * step + step / 2]);  // then holds
}

TEST(Render, AttackAndReleaseCarryOverToLaterPrograms) {
    // The setter makes no sound. It is rendered only for the attack and release it leaves behind,
    // which the program below uses without setting its own.
    auto setter = [](uint8_t a, uint8_t r) { return instrumentProgram(setAttackRelease(a, r)); };
    auto user = instrumentProgram(setLengthByTempo(125, 6, 4), defineOscillator(0, Waveform::sine, 1, 127, 100),
                                  sequenceNotes(1, curve({{0.0f, 0.5f}, {1.0f, 0.5f}, {0.0f, 0.0f}}),
                                                notes({"C 4 ", "E 4 "})));
    renderProgram(setter(37, 26));
    std::vector<int16_t> afterFirst = renderProgram(user);
    renderProgram(setter(5, 5));
    std::vector<int16_t> afterSecond = renderProgram(user);
    renderProgram(setter(37, 26));
    // Going back to 37 and 26 has to restore the first result exactly, so nothing else from the
    // renders in between may affect the sound.
    EXPECT_EQ(renderProgram(user), afterFirst);
    EXPECT_NE(afterSecond, afterFirst);
    EXPECT_EQ(synth.attackFraction, 0.37f);
    EXPECT_EQ(synth.releaseFraction, 0.26f);
}

// The echoes and the amplitude curve against the buffer they start from,
// computed here from the operation's definition.
TEST(Render, EchoesAndAmplitudeCurve) {
    constexpr auto source = freeRunning(defineOscillator(0, Waveform::saw, 0.7f, 127, 100), 700.0f);
    renderProgram(source);
    const int32_t n = synth.length;
    const std::vector<float> in(synth.buffers[0], synth.buffers[0] + n);
    // Renders the source again with one more step in place of its end byte and returns a copy of
    // the result, so each step starts from the same input.
    auto withStep = [&](auto step) {
        RawProgram p;
        p.bytes.assign(source.begin(), source.end() - 1);
        p.add(step).add({programEnd});
        renderProgram(p);
        return std::vector<float>(synth.buffers[0], synth.buffers[0] + n);
    };
    // Delays 30 and 100 wrap around the start to the end of the sample.
    const int32_t delays[2] = {30, 100};
    const int levels[2] = {60, 45};
    // A delayed index before the start moves to the end: i = 10 with delay 30 reads index n - 20.
    auto sourceAt = [&](int32_t i, int32_t d) { return i - d < 0 ? i - d + n : i - d; };

    std::vector<float> echoed = withStep(echo(80, taps({{30, 60}, {100, 45}})));
    std::vector<float> fedBack = withStep(feedbackEcho(70, taps({{30, 60}, {100, 45}})));
    // The feedback works in place on a copy of the input. A wrapped read near the start finds
    // input not yet processed, while later reads find values that already contain echoes.
    std::vector<float> t(in);
    for (int32_t i = 0; i < n; i++) {
        double e = double(in[i]) * 80 / 100;
        double f = double(t[i]) * 70 / 100;
        for (int k = 0; k < 2; k++) {
            e += double(in[sourceAt(i, delays[k])]) * levels[k] / 100;
            f += double(t[sourceAt(i, delays[k])]) * levels[k] / 100;
        }
        // The sum has to be rounded to float and stored before the next i, since later values read
        // it back. It is not clamped here; only the output two lines down is.
        t[i] = float(f);
        ASSERT_EQ(echoed[i], float(synthClamp(e))) << i;
        ASSERT_EQ(fedBack[i], float(synthClamp(double(in[i]) * 70 / 100 + t[i]))) << i;
    }
    // Echoes of echoes: the feedback's tail differs from the plain echo's.
    EXPECT_NE(fedBack, withStep(feedbackEcho(70, taps({{30, 0}}))));

    std::vector<float> faded = withStep(amplitudeCurve(curve({{1.0f, 0.5f}, {0.0f, 0.5f}, {0.0f, 0.0f}})));
    EXPECT_EQ(faded[0], in[0]);
    float ramp = 1.0f;  // a float running sum down the first half
    // The first segment falls from 1 to 0 over n / 2 = 10584 values. Adding the step repeatedly in
    // float reproduces the rounding that a direct product would miss.
    for (int32_t i = 0; i < n / 4; i++) ramp = float(ramp + (0.0 - 1.0) / (n / 2));
    EXPECT_EQ(faded[n / 4], float(double(in[n / 4]) * ramp));
    EXPECT_NEAR(ramp, 0.5, 1e-4);
    EXPECT_EQ(faded[n - 1], 0.0f);
}

// A soft clip: the curve rises with slope 2 to 1 at |x| = 0.5, then stays at
// 1; wet 50 % of it with the input's sign, plus dry 50 % of the input.
TEST(Render, WaveshapeFollowsTheTransferCurve) {
    constexpr auto source = freeRunning(defineOscillator(0, Waveform::sine, 1.4f, 127, 100), 500.0f);
    renderProgram(source);
    const int32_t n = synth.length;
    // One value past the sample is copied too, because the comparison below runs to i = n
    // inclusive.
    const std::vector<float> in(synth.buffers[0], synth.buffers[0] + n + 1);
    RawProgram p;
    p.bytes.assign(source.begin(), source.end() - 1);
    p.add(waveshape(50, 50, curve({{0.0f, 0.5f}, {1.0f, 0.5f}, {1.0f, 0.0f}}))).add({programEnd});
    renderProgram(p);
    int upper = 0;
    for (int32_t i = 0; i <= n; i++) {
        double x = in[i];
        // Only the curve lookup uses the clamped magnitude; the dry part keeps the full x. For x =
        // 1.2 the curve gives 1, and the result is 0.5 + 0.6 = 1.1, with no clamp afterwards. For
        // x = -0.3 it is -0.3 - 0.15 = -0.45.
        double a = std::fabs(synthClamp(x));
        double y = a <= 0.5 ? 0 + a * 2 : 1 + (a - 0.5) * 0;
        double sign = x > 0 ? 1 : x < 0 ? -1 : 0;
        ASSERT_EQ(synth.buffers[0][i], float(sign * y * 50 / 100 + x * 50 / 100)) << i;
        upper += a > 0.5;
    }
    // Makes sure the flat part of the curve was reached often, not only the slope.
    EXPECT_GT(upper, n / 3);
}

TEST(Render, ExampleProgramZero) {
    // The encoded size is pinned, so a change in how any of these steps is spelled out in bytes
    // fails at compile time.
    static_assert(program0.size() == 174);
    // Leaves attack and release at 0, so the example has to apply its own 37 and 26 to give the
    // same sample in both renders.
    renderProgram(instrumentProgram(setAttackRelease(0, 0)));
    std::vector<int16_t> out = renderProgram(program0);
    ASSERT_EQ(out.size(), 21168u);
    int peak = 0;
    for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 1000);
    EXPECT_EQ(out[0], 0);  // the filter's first value
    EXPECT_EQ(synth.noteCount, 1);
    // With a single note, one step is the whole length.
    EXPECT_EQ(synth.step, 21168);
    // Rendering again from the same surviving state gives the same sample.
    EXPECT_EQ(renderProgram(program0), out);
}

}  // namespace
