// The numeric kit the texture operations share: integer hashes that stand in
// for a random generator, cosine interpolation, value noise on a wrapping
// 256x256 lattice, a 1-D noise for angles, a bilinear fetch at 16.16
// coordinates, RGB<->HSV and a Gaussian low-pass through a 2-D FFT.
//
// Every routine is a pure function of its arguments, so the same script
// always yields the same textures on every machine. Real arithmetic is the
// extended format (`real`, a 64-bit significand; texgen/extended.h) with the
// project's own transcendental functions (texgen/extended_math.h); values the
// texture operations call "single" are rounded to float where they are stored.
#pragma once

#include <cstdint>

#include "texgen/extended.h"
#include "texgen/extended_math.h"

using real = Extended;

// Channel access on a 0xAARRGGBB word.
inline int32_t redOf(uint32_t c) { return int32_t((c >> 16) & 255); }
inline int32_t greenOf(uint32_t c) { return int32_t((c >> 8) & 255); }
inline int32_t blueOf(uint32_t c) { return int32_t(c & 255); }
inline uint32_t packRgb(int32_t r, int32_t g, int32_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
inline int32_t clampChannel(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// trunc(v) toward zero for |v| < 2^31, without the x87 conversion, which
// switches the rounding mode around every conversion and stalls the FPU:
// v goes to the nearest double and is truncated there, and where that
// rounding crossed an integer (v within 2^-23 below it: half the step of a
// double in 2^30..2^31, where the step is 2^-22) the result is moved back
// by one.
inline int32_t truncSmall(real v) {
    int32_t i = int32_t(double(v));
    if (v >= 0) {
        if (real(i) > v) --i;
    } else if (real(i) < v) {
        ++i;
    }
    return i;
}

// trunc(v) clamped to 0..255, without undefined behaviour for values out of
// the integer range (or NaN, which gives 0).
inline int32_t truncClamp(real v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return truncSmall(v);
}

// trunc(v) toward zero as a 32-bit integer; values beyond the range saturate.
inline int32_t truncInt(real v) {
    if (!(v > -real(2147483648.0))) return v != v ? 0 : INT32_MIN;
    if (v >= real(2147483647.0)) return INT32_MAX;
    return truncSmall(v);
}

// Estimates. Where a result is a truncation of a real, a double-precision
// estimate within 1e-9 of the extended-precision value gives the same whole
// number unless it lies within estimateMargin of a step of the truncation;
// only there the value is computed in extended precision. The margin is a
// thousand times any error of the estimates below.
constexpr double estimateMargin = 1e-6;

// True when trunc(v) is the same for every value within the margin of v,
// and v is positive and in range.
inline bool clearOfWholeNumbers(double v) {
    double fraction = v - double(int64_t(v));
    return v > 0 && v < 1e9 && fraction > estimateMargin && fraction < 1 - estimateMargin;
}

// trunc toward zero of every value within the margin of the estimate, when
// they all agree and lie in the 32-bit range: *result is set and true
// returned.
inline bool settledTrunc(double estimate, int32_t* result) {
    if (!(estimate > -2e9 && estimate < 2e9)) return false;
    int32_t a = int32_t(estimate - estimateMargin), b = int32_t(estimate + estimateMargin);
    *result = a;
    return a == b;
}

// truncClamp of any value within the margin of the estimate, when they all
// agree: *result is set and true returned.
inline bool settledTruncClamp(double estimate, int32_t* result, double margin = estimateMargin) {
    double low = estimate - margin, high = estimate + margin;
    int32_t a = !(low > 0) ? 0 : low >= 255 ? 255 : int32_t(low);
    int32_t b = !(high > 0) ? 0 : high >= 255 ? 255 : int32_t(high);
    *result = a;
    return a == b && estimate == estimate;
}

// 1/255 one unit in the last place low, as a double: P * k * 255 < P.
constexpr double byteToUnit = 0.0039215686274509795;

// Real in (-1, 1]: 1 - m / 2^30 with m the 31-bit hash of a + 57 b.
real hashReal(int32_t a, int32_t b);
// 0 .. 2^31 - 1: the same hash of 58 a.
int32_t hashInt(int32_t a);
real cosineLerp(real a, real b, real t);
// a (1 - f) + b f: cosineLerp with its weight f = cosineWeight(t) given.
inline real weightedLerp(real a, real b, real f) { return a * (real(1.0) - f) + b * f; }
// One octave of value noise: lattice spacing `cell`, wrapping at `size`,
// pattern chosen by the offsets p and q. Inputs x and y are 0 .. size - 1.
real valueNoise(int32_t x, int32_t y, int32_t size, int32_t cell, int32_t p, int32_t q);
// The lattice value (single) and the cosine weight of step t that valueNoise
// uses; cloudNoise caches them per lattice point and per step.
float valueNoiseLattice(int32_t x, int32_t y, int32_t p, int32_t q);
real cosineWeight(real t);
real angularNoise(real t);
// Wrapping bilinear fetch at 16.16 (X, Y) with 4-bit weights. Red and green
// are truncated, blue is rounded half to even; alpha is 0.
uint32_t sampleBilinear(int32_t x, int32_t y, const uint32_t* source);

constexpr float undefinedHue = -4095.0f;
void rgbToHsv(real r, real g, real b, float* h, float* s, float* v);
// Writes r, g, b only where the conversion defines them: with s = 0 and a
// defined hue, and for a sector index outside 0..5, the outputs keep what the
// caller had in them.
void hsvToRgb(real h, real s, real v, float* r, float* g, float* b);

// Gaussian low-pass of a width x height buffer of complex values (pairs of
// floats, row-major) with circular wrap-around. `columnScratch` holds one
// column of complex values while it is transformed. Returns 0 and leaves the
// buffer unchanged unless both sizes are powers of two.
int32_t fftFilterGaussian(float* buffer, int32_t width, int32_t height, float sigmaX, float sigmaY,
                          float* columnScratch);
// The in-place radix-2 complex FFT of `count` complex values; direction -1 is
// the forward transform. The inverse does not scale.
void fft1d(float* data, int32_t count, int32_t direction);
