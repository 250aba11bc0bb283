// The recorded instruments' recipes (src/content/recorded_samples.txt) and
// the one routine that turns a recipe into its delta-coded 8-bit sample.
// samplegen runs it at build time and stores the deltas; the size build
// stores the recipes instead and runs it at start-up. Header only: the
// normal show carries no copy of it.
#pragma once

#include <cmath>
#include <cstdint>

struct RecordedLayer {
    bool noise;
    double startHz, endHz, sweep;  // tone
    double level, decay, delay;
    double highpassHz, lowpassHz;  // noise; 0: off
    int32_t bursts;
    double burstEvery;
};

struct RecordedRecipe {
    int32_t length;
    int32_t relativeNote, finetune;
    double drive;
    const RecordedLayer* layers;
    int32_t layerCount;
};

// The rate the module plays the sample at: C-4 at 8363 Hz x
// 2^((relnote + finetune/128) / 12).
inline double recordedPlaybackRate(const RecordedRecipe& r) {
    return 8363.0 * std::pow(2.0, (r.relativeNote + r.finetune / 128.0) / 12.0);
}

// Renders the recipe into deltas[0..length) (each byte the difference to the
// previous value, from 0), with scratch[0..length) for the mix. The noise
// is a fixed 32-bit generator and the arithmetic plain double precision,
// so the bytes are the same on every build.
inline void renderRecordedSample(const RecordedRecipe& r, double* scratch, int8_t* deltas) {
    const double rate = recordedPlaybackRate(r);
    const double pi = 3.14159265358979323846;
    const double fadeSeconds = 0.004;
    for (int32_t i = 0; i < r.length; i++) scratch[i] = 0.0;
    uint32_t noiseState = 0x2545F491u;
    for (int32_t n = 0; n < r.layerCount; n++) {
        const RecordedLayer& l = r.layers[n];
        double phase = 0, low = 0, lowForHigh = 0;
        const double lowCoeff = l.lowpassHz > 0 ? 1 - std::exp(-2 * pi * l.lowpassHz / rate) : 1;
        const double highCoeff = l.highpassHz > 0 ? 1 - std::exp(-2 * pi * l.highpassHz / rate) : 0;
        for (int32_t i = 0; i < r.length; i++) {
            const double t = i / rate - l.delay;
            if (t < 0) continue;
            double env = 0;
            for (int32_t b = 0; b < l.bursts; b++) {
                double tb = t - b * l.burstEvery;
                if (tb >= 0 && (b + 1 == l.bursts || tb < l.burstEvery)) env = std::exp(-tb / l.decay);
            }
            double v;
            if (l.noise) {
                noiseState = noiseState * 1664525u + 1013904223u;
                double white = int32_t(noiseState) / 2147483648.0;
                low += (white - low) * lowCoeff;               // one-pole low-pass
                lowForHigh += (low - lowForHigh) * highCoeff;  // minus its own low-pass: high-pass
                v = low - lowForHigh;
            } else {
                double hz = l.endHz + (l.startHz - l.endHz) * std::exp(-t / l.sweep);
                v = std::sin(2 * pi * phase);
                phase += hz / rate;
                phase -= std::floor(phase);
            }
            scratch[i] += l.level * env * v;
        }
    }
    // Soft clipping tanh(G x) / tanh(G), a 4 ms fade to silence, 8 bits.
    const int32_t fade = int32_t(fadeSeconds * rate);
    uint8_t previous = 0;
    for (int32_t i = 0; i < r.length; i++) {
        double v = std::tanh(r.drive * scratch[i]) / std::tanh(r.drive);
        int32_t fromEnd = r.length - 1 - i;
        if (fromEnd < fade) v *= double(fromEnd) / fade;
        long s = std::lround(v * 127.0);
        uint8_t value = uint8_t(int8_t(s > 127 ? 127 : s < -127 ? -127 : s));
        deltas[i] = int8_t(uint8_t(value - previous));
        previous = value;
    }
}
