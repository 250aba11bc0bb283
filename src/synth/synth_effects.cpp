// Operations on the rendered output: the time-varying two-pole filter, the
// transfer-curve shaper, the two multi-tap echoes and the amplitude curve.
#include "synth/synth_internal.h"

#include <cmath>
#include <cstring>

namespace {

double sign(double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; }

// The sample a tap reads: delay values back, wrapping around the rendered
// length (a delay up to the length wraps once, as the echoes are written for).
int32_t tapSource(int32_t i, uint16_t delay, int32_t length) {
    int32_t j = i - delay;
    if (length <= 0) return i;
    while (j < 0) j += length;
    return j;
}

// The biquad coefficients of one output value.
struct Biquad {
    double b0, b1, b2, a1, a2;
};

}  // namespace

// The gain A multiplies the b coefficients of low-, high- and band-pass;
// peaking uses it as the usual peaking equaliser does. Types 0 and 4 pass
// the input.
void filterPassFast(int32_t type) {
    float* out = synth.buffers[0];
    float* t = synth.buffers[1];
    const float* resonance = synth.buffers[2];
    const float* gain = synth.buffers[3];
    const float* cutoff = synth.buffers[4];
    const int32_t length = synth.length;
    std::memset(t, 0, synthBufferStride * sizeof(float));
    double x1 = out[0], y1 = out[0];
    double x2 = out[1], y2 = out[1];
    for (int32_t i = 1; i <= length; i++) {
        double f = std::fabs(cutoff[i]);
        double g = std::fabs(gain[i]);
        double q = std::fabs(resonance[i]);
        double x = out[i];
        double y;
        if (type == 0 || type == 4) {
            y = x;
        } else {
            double w = twoPi * f / synthSampleRate;
            double cw = std::cos(w);
            double alpha = std::sin(w) / (2 * q);
            Biquad c;
            if (type == 5) {
                double A = std::pow(10.0, g / 40);
                double m = 1 / (1 + alpha / A);
                c.a1 = -2 * cw * m;
                c.a2 = (1 - alpha / A) * m;
                c.b0 = (1 + alpha * A) * m;
                c.b1 = c.a1;
                c.b2 = (1 - alpha * A) * m;
            } else {
                double A = std::pow(10.0, g / 20);
                double m = 1 / (1 + alpha);
                c.a1 = -2 * cw * m;
                c.a2 = (1 - alpha) * m;
                if (type == 1) {
                    c.b1 = (1 - cw) * m * A;
                    c.b0 = c.b2 = c.b1 / 2;
                } else if (type == 2) {
                    c.b1 = -(1 + cw) * m * A;
                    c.b0 = c.b2 = -c.b1 / 2;
                } else {
                    c.b0 = alpha * m * A;
                    c.b1 = 0;
                    c.b2 = -c.b0;
                }
            }
            if (type == 3)
                y = c.b0 * (x - x2) - c.a1 * y1 - c.a2 * y2;
            else
                y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        }
        y = synthClamp(y);
        t[i] = float(y);
        y2 = y1;
        y1 = y;
        x2 = x1;
        x1 = x;
    }
    std::memcpy(out, t, size_t(length) * sizeof(float));
}

void opFilter(ProgramReader& reader) {
    uint8_t type = readByte(reader);
    uint8_t passes = readByte(reader);
    synthCheck(type <= 5, "%s: filter type %u above 5", reader.name, type);
    readCurve(reader, 0, 2000);  // cutoff, Hz
    readCurve(reader, 1, 50);    // gain, dB
    readCurve(reader, 2, 10);    // resonance
    renderCurve(0, synth.length, synth.buffers[4], synthBufferStride);
    renderCurve(1, synth.length, synth.buffers[3], synthBufferStride);
    renderCurve(2, synth.length, synth.buffers[2], synthBufferStride);
    for (int pass = 0; pass < passes; pass++) synthKernels.filterPass(type);
}

// The points are (value, width) along the input axis |x| in [0, 1]; the last
// point only ends the segment before it. The output mixes the curve's value
// (with the input's sign) and the input, in percent: wet 0 is a plain gain.
void opWaveshape(ProgramReader& reader) {
    uint8_t dry = readByte(reader);
    uint8_t wet = readByte(reader);
    readCurve(reader, 0, 1);
    const SynthCurve& curve = synth.curves[0];
    double start[maxCurvePoints], end[maxCurvePoints], slope[maxCurvePoints];
    double at = 0;
    int32_t segments = curve.count - 1;
    for (int32_t k = 0; k < segments; k++) {
        start[k] = at;
        at += curve.points[k][1];
        end[k] = at;
        slope[k] = (double(curve.points[k + 1][0]) - curve.points[k][0]) / curve.points[k][1];
    }
    float* out = synth.buffers[0];
    for (int32_t i = 0; i <= synth.length; i++) {
        double x = out[i];
        double a = std::fabs(synthClamp(x));
        double y = 0;
        for (int32_t k = 0; k < segments; k++) {
            if (end[k] >= a) {
                y = curve.points[k][0] + (a - start[k]) * slope[k];
                break;
            }
        }
        out[i] = float(sign(x) * y * wet / 100 + x * dry / 100);
    }
}

// source[i] * gain / 100 plus each tap's source value times its level / 100,
// summed in that order.
static double echoSum(const float* source, int32_t i, uint8_t gain, int32_t length) {
    double v = double(source[i]) * gain / 100;
    for (int32_t k = 0; k < synth.tapCount; k++)
        v += double(source[tapSource(i, synth.taps[k].delay, length)]) * synth.taps[k].level / 100;
    return v;
}

void opFeedbackEcho(ProgramReader& reader) {
    uint8_t gain = readByte(reader);
    readTaps(reader);
    float* out = synth.buffers[0];
    float* t = synth.buffers[1];
    const int32_t length = synth.length;
    std::memcpy(t, out, size_t(length) * sizeof(float));
    // In place: each value reads the already echoed values before it.
    for (int32_t i = 0; i < length; i++) {
        t[i] = float(echoSum(t, i, gain, length));
        out[i] = float(synthClamp(double(out[i]) * gain / 100 + t[i]));
    }
}

void opEcho(ProgramReader& reader) {
    uint8_t gain = readByte(reader);
    readTaps(reader);
    float* out = synth.buffers[0];
    float* t = synth.buffers[1];
    const int32_t length = synth.length;
    for (int32_t i = 0; i < length; i++) t[i] = float(synthClamp(echoSum(out, i, gain, length)));
    std::memcpy(out, t, size_t(length) * sizeof(float));
}

void opAmplitudeCurve(ProgramReader& reader) {
    readCurve(reader, 0, 1);
    float* envelope = synth.buffers[1];
    renderCurve(0, synth.length, envelope, synthBufferStride);
    float* out = synth.buffers[0];
    for (int32_t i = 0; i < synth.length; i++) out[i] = float(double(out[i]) * envelope[i]);
}
