// The oscillators: the eight waveforms, the noise generator and the additive
// synthesis sum that fills the output buffer from the amplitude and
// frequency tracks.
#include "synth/synth_internal.h"

#include <cmath>

namespace {

// sign(u) * |u|^p with h(0) = 0. An exponent of exactly 1 is the identity
// (the library's pow returns its argument unchanged), so it skips pow.
inline double shaped(double u, double p) {
    if (u == 0) return 0;
    double m = p == 1.0 ? std::fabs(u) : std::pow(std::fabs(u), p);
    return u > 0 ? m : -m;
}

double waveSine(const Oscillator& osc, double x) { return shaped(std::sin(double(twoPi) * x), osc.shape); }

double waveSquare(const Oscillator& osc, double x) { return x <= 0.5 * osc.shape ? 1.0 : -1.0; }

double waveSaw(const Oscillator& osc, double x) { return 2 * shaped(x, osc.shape) - 1; }

double waveTriangle(const Oscillator& osc, double x) {
    double p = osc.shape;
    if (x <= 0.25) return shaped(4 * x, p);
    if (x <= 0.5) return 1 - shaped(4 * (x - 0.25), p);
    if (x <= 0.75) return -shaped(4 * (x - 0.5), p);
    return -(1 - shaped(4 * (x - 0.75), p));
}

// r = state * 0x98212323 (mod 2^32), state = r + 1; the value is r's low
// 16 bits as a signed number over 32767, or 0 when the new state is 0.
// Every call is one step, whatever the partial's amplitude.
double waveNoise(const Oscillator&, double) {
    uint32_t r = synth.noiseState * 0x98212323u;
    synth.noiseState = r + 1;
    if (synth.noiseState == 0) return 0;
    return int16_t(uint16_t(r)) * double(synth.noiseScale);
}

double waveTrapezoid(const Oscillator& osc, double x) {
    double p = osc.shape;
    if (x <= 0.25) return -1;
    if (x <= 0.5) return shaped(4 * (x - 0.25), p) - 1;
    if (x <= 0.75) return shaped(4 * (x - 0.5), p);
    return 1;
}

double waveTable(const Oscillator&, double x) {
    double at = std::nearbyint(1024 * x);
    if (!(at >= 0 && at <= 1024)) return 0;  // a phase that is not a finite number
    return synth.shapeTable[int32_t(at)];
}

double waveCurvedSaw(const Oscillator&, double x) { return (x + x * x + x * x * x * x) / 1.5 - 1; }

using WaveRoutine = double (*)(const Oscillator&, double x);

constexpr WaveRoutine waveRoutines[8] = {
    waveSine,       // 0
    waveSquare,     // 1
    waveSaw,        // 2
    waveTriangle,   // 3
    waveNoise,      // 4
    waveTrapezoid,  // 5
    waveTable,      // 6
    waveCurvedSaw,  // 7
};

// Per oscillator of the list, chosen once per synthesis.
struct OscillatorPlan {
    const Oscillator* osc;
    WaveRoutine wave;
    double level;
    int32_t count;
    // detune * ratio_k: exact in double (two floats), so phase * factor is the
    // same single rounding as (phase * detune) * ratio.
    double factor[maxPartials];
    double amplitude[maxPartials];
    // A partial of amplitude 0 adds +-0 to the float partial sum, which never
    // changes it (the sum starts at +0 and cannot become -0), as long as the
    // wave value is finite: waveforms other than noise (which must step) and
    // the table (which may hold anything), at a finite phase.
    bool skipSilent;
};

}  // namespace

void synthesizeFast() {
    int32_t count = synth.oscillatorCount;
    if (count == 0) return;
    OscillatorPlan plans[maxOscillators];
    for (int32_t o = 0; o < count; o++) {
        // The sum runs from the last defined oscillator to the first.
        const Oscillator& osc = *synth.oscillatorList[count - 1 - o];
        OscillatorPlan& plan = plans[o];
        plan.osc = &osc;
        plan.wave = waveRoutines[osc.waveform];
        plan.level = osc.level;
        plan.count = osc.partials->count;
        for (int32_t k = 0; k < plan.count; k++) {
            plan.factor[k] = double(osc.detune) * osc.partials->pairs[k][0];
            plan.amplitude[k] = osc.partials->pairs[k][1];
        }
        plan.skipSilent = osc.waveform != 4 && osc.waveform != 6;
    }
    float* out = synth.buffers[0];
    const float* amp = synth.buffers[1];
    const float* freq = synth.buffers[2];
    const double inverseRate = synth.inverseRate;
    float phase = 0;
    for (int32_t i = 0; i < synth.length; i++) {
        double sum = 0;
        for (int32_t o = 0; o < count; o++) {
            const OscillatorPlan& plan = plans[o];
            float partial = 0;
            for (int32_t k = 0; k < plan.count; k++) {
                double x = phase * plan.factor[k];
                x = x - std::floor(x);
                if (plan.amplitude[k] == 0 && plan.skipSilent && std::isfinite(x)) continue;
                partial = float(partial + plan.amplitude[k] * plan.wave(*plan.osc, x));
            }
            sum += plan.level * amp[i] * partial;
        }
        out[i] = float(sum);
        phase = float(phase + freq[i] * inverseRate);
    }
}

void opRenderCurves(ProgramReader& reader) {
    readCurve(reader, 0, 1);
    readCurve(reader, 1, 440);  // in units of 440 Hz
    renderCurve(0, synth.length, synth.buffers[1], synthBufferStride);
    renderCurve(1, synth.length, synth.buffers[2], synthBufferStride);
    synthKernels.synthesize();
}
