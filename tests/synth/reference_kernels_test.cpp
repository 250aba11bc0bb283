// The synthesis sum and the filter written out plainly, as the behaviour is
// defined; the interpreter's faster kernels must give the same bits.
#include "content/built_in_music.h"
#include "representative_programs.h"
#include "synth_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Computes the oscillator sum and the filter one sample at a time and compares the results with
// the interpreter's. referenceSynthesize adds up wave for each partial into buffer 0, and
// referenceFilterPass then filters that buffer, using buffer 1 as scratch. The tests put these two
// into the global synthKernels for one render and then restore the kept set. All of them share the
// global synth, so both renders of a pair must start from the same state. The helper h raises a
// magnitude to a power and keeps its sign.
double h(double u, double p) {
    if (u == 0) return 0;
    return (u > 0 ? 1.0 : -1.0) * std::pow(std::fabs(u), p);
}

// Each call advances noiseState, so the number and order of calls are part of the result. From
// state 1 the low half of r is 0x2323, giving 8995 * noiseScale; a state that wraps to 0 gives 0.
double noise() {
    uint32_t r = synth.noiseState * 0x98212323u;
    synth.noiseState = r + 1;
    if (synth.noiseState == 0) return 0;
    return int16_t(r & 0xFFFF) * double(synth.noiseScale);
}

double wave(const Oscillator& osc, double x) {
    double p = osc.shape;
    switch (osc.waveform) {
    // Two pi rounded to float and then widened; the double constant would change the low bits.
    case 0: return h(std::sin(double(6.2831854820251465f) * x), p);
    case 1: return x <= 0.5 * p ? 1 : -1;
    case 2: return 2 * h(x, p) - 1;
    case 3:
        if (x <= 0.25) return h(4 * x, p);
        if (x <= 0.5) return 1 - h(4 * (x - 0.25), p);
        if (x <= 0.75) return -h(4 * (x - 0.5), p);
        return -(1 - h(4 * (x - 0.75), p));
    case 4: return noise();
    case 5:
        if (x <= 0.25) return -1;
        if (x <= 0.5) return h(4 * (x - 0.25), p) - 1;
        if (x <= 0.75) return h(4 * (x - 0.5), p);
        return 1;
    // Rounds to the nearest entry, so an x just below 1 reads index 1024 and the table needs 1025
    // entries.
    case 6: return synth.shapeTable[int(std::nearbyint(1024 * x))];
    default: return (x + x * x + x * x * x * x) / 1.5 - 1;
    }
}

void referenceSynthesize() {
    if (synth.oscillatorCount == 0) return;
    float phase = 0;
    for (int32_t i = 0; i < synth.length; i++) {
        double sum = 0;
        // Last to first: the order decides how the additions round and which oscillator draws
        // noise first.
        for (int32_t o = synth.oscillatorCount - 1; o >= 0; o--) {
            const Oscillator& osc = *synth.oscillatorList[o];
            float partial = 0;
            for (int32_t k = 0; k < osc.partials->count; k++) {
                double x = double(phase) * osc.detune * osc.partials->pairs[k][0];
                x = x - std::floor(x);
                // Rounded to float after each pair, while sum stays double until it is stored. A
                // pair of zero weight still calls wave and so still draws noise.
                partial = float(partial + osc.partials->pairs[k][1] * wave(osc, x));
            }
            sum += double(osc.level) * synth.buffers[1][i] * partial;
        }
        synth.buffers[0][i] = float(sum);
        // The phase is not wrapped and is rounded to float at each sample; keeping it in double
        // would drift away from the expected bits.
        phase = float(phase + synth.buffers[2][i] * double(synth.inverseRate));
    }
}

void referenceFilterPass(int32_t type) {
    float* out = synth.buffers[0];
    float* t = synth.buffers[1];
    // The loop starts at 1, so the first output sample is the 0 set here. It also runs up to
    // length itself, so the buffers need length + 1 elements.
    std::memset(t, 0, synthBufferStride * sizeof(float));
    double x1 = out[0], y1 = out[0], x2 = out[1], y2 = out[1];
    for (int32_t i = 1; i <= synth.length; i++) {
        double f = std::fabs(synth.buffers[4][i]), g = std::fabs(synth.buffers[3][i]);
        double q = std::fabs(synth.buffers[2][i]);
        double w = 6.2831854820251465f * f / 44100, alpha = std::sin(w) / (2 * q);
        // A type without a case below passes its input through, only clamped.
        double x = out[i], y = x;
        double A, m, a1, a2, b0, b1, b2;
        switch (type) {
        case 1:
        case 2:
        case 3:
            A = std::pow(10.0, g / 20);
            m = 1 / (1 + alpha);
            a1 = -2 * std::cos(w) * m;
            a2 = (1 - alpha) * m;
            if (type == 1) {
                b1 = (1 - std::cos(w)) * m * A;
                b0 = b2 = b1 / 2;
                y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            } else if (type == 2) {
                b1 = -(1 + std::cos(w)) * m * A;
                b0 = b2 = -b1 / 2;
                y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            } else {
                b0 = alpha * m * A;
                y = b0 * (x - x2) - a1 * y1 - a2 * y2;
            }
            break;
        case 5:
            // Half the exponent of the other types, because A acts in both numerator and
            // denominator: a gain of 20 dB gives A = 3.16 and a factor of 10 at the centre.
            A = std::pow(10.0, g / 40);
            m = 1 / (1 + alpha / A);
            a1 = -2 * std::cos(w) * m;
            a2 = (1 - alpha / A) * m;
            b0 = (1 + alpha * A) * m;
            b1 = a1;
            b2 = (1 - alpha * A) * m;
            y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            break;
        }
        // Clamped before it enters the history, so the feedback terms of later samples see the
        // limited value.
        y = synthClamp(y);
        t[i] = float(y);
        y2 = y1;
        y1 = y;
        x2 = x1;
        x1 = out[i];
    }
    for (int32_t i = 0; i < synth.length; i++) out[i] = t[i];
}

// Renders with the interpreter's kernels and with the plain ones, from the
// same surviving state, and compares the final float buffer and the sample.
template <size_t N>
void expectSameBits(const ProgramBytes<N>& program, const char* what) {
    const uint8_t end[] = {programEnd};
    renderProgram(end, 1);
    SynthKernels kept = synthKernels;
    std::vector<int16_t> fast = renderProgram(program);
    // Copied now because the second render overwrites the same buffer.
    std::vector<float> fastFloats(synth.buffers[0], synth.buffers[0] + synth.length);
    synthKernels = {referenceSynthesize, referenceFilterPass};
    std::vector<int16_t> plain = renderProgram(program);
    // Restored before the first ASSERT, which returns on failure and would leave the plain kernels
    // in place for later tests.
    synthKernels = kept;
    ASSERT_EQ(fast.size(), plain.size()) << what;
    EXPECT_EQ(std::memcmp(fastFloats.data(), synth.buffers[0], fastFloats.size() * sizeof(float)), 0) << what;
    size_t first = 0;
    while (first < fast.size() && fast[first] == plain[first]) first++;
    EXPECT_EQ(first, fast.size()) << what << ": first difference at " << first << ": "
                                  << (first < fast.size() ? fast[first] : 0) << " against "
                                  << (first < fast.size() ? plain[first] : 0);
    // Two silent renders would match too, so more than half the samples must be non-zero.
    int nonZero = 0;
    for (int16_t v : fast) nonZero += v != 0;
    EXPECT_GT(nonZero, int(fast.size()) / 2) << what;
}

TEST(Kernels, MatchThePlainForm) {
    expectSameBits(representative::additive, "additive");
    expectSameBits(representative::otherWaves, "other waves");
    expectSameBits(representative::filtered<FilterType::lowPass>, "low-pass");
    expectSameBits(representative::filtered<FilterType::highPass>, "high-pass");
    expectSameBits(representative::filtered<FilterType::bandPass>, "band-pass");
    expectSameBits(representative::filtered<FilterType::peaking>, "peaking");
    expectSameBits(representative::filtered<FilterType::none>, "none");
}

// The built-in instruments, rendered in order with each kernel set from
// the same carried state.
TEST(Kernels, MatchThePlainFormOnTheBuiltInInstruments) {
    prepareSynth();
    SynthKernels kept = synthKernels;
    std::vector<int16_t> fast(synthDefaultLength), plain(synthDefaultLength);
    for (int i = 0; i < 26; i++) {
        // Programs 1..15 inherit program 0's attack and release; both runs
        // start from the state program i - 1 left.
        const SynthState before = synth;
        uint32_t n = renderInstrument(instrumentPrograms[i], instrumentProgramSizes[i], fast.data(), "built-in");
        // Rewinds the state, noiseState included, for the second run; program i + 1 then starts
        // from what the plain kernels left.
        synth = before;
        synthKernels = {referenceSynthesize, referenceFilterPass};
        uint32_t m = renderInstrument(instrumentPrograms[i], instrumentProgramSizes[i], plain.data(), "built-in");
        synthKernels = kept;
        ASSERT_EQ(n, m) << i;
        EXPECT_EQ(std::memcmp(fast.data(), plain.data(), 2 * size_t(n)), 0) << "instrument " << i;
    }
}

}  // namespace
