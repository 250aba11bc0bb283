// Texture generators: operations that make an image from their arguments.
#include "content/glyph_font.h"
#include "content/text_blocks.h"
#include "texgen/layers.h"
#include "texgen/kernels.h"
#include "texgen/texmath.h"


#include <cmath>
#include <cstring>

static int32_t channelOf(uint32_t colour, int32_t ch) { return int32_t(colour >> (16 - 8 * ch) & 255); }

// ---- cloudNoise ---------------------------------------------------------
// Four octaves of valueNoise. The lattice values and the cosine weights are
// computed once per lattice point and per step, and the two horizontal
// blends (top and bottom, each rounded to a float as valueNoise rounds them)
// once per lattice row, from the expressions valueNoise uses: each texel then
// gets valueNoise's bits with one blend instead of twelve hashes and cosines.

static void prepareOctave(NoiseOctave* o, int32_t cell, int32_t p, int32_t q) {
    bool used[256] = {};
    bool weighted[256] = {};
    for (int32_t x = 0; x < 256; ++x) {
        int32_t x0 = ((x / cell) * cell) % 256;
        int32_t x1 = (x0 + cell) % 256;
        o->x0[x] = uint8_t(x0);
        o->x1[x] = uint8_t(x1);
        used[x0] = used[x1] = true;
        if (!weighted[x - x0]) o->weight[x - x0] = cosineWeight(float(real(x - x0) / real(cell)));
        weighted[x - x0] = true;
    }
    for (int32_t j = 0; j < 256; ++j)
        if (used[j])
            for (int32_t i = 0; i < 256; ++i)
                if (used[i]) o->lattice[j * 256 + i] = valueNoiseLattice(i, j, p, q);
    o->blendedRow = -1;
}

static void blendOctaveRows(NoiseOctave* o, int32_t y) {
    int32_t y0 = o->x0[y], y1 = o->x1[y];
    if (y0 == o->blendedRow) return;
    const float* l = o->lattice;
    for (int32_t x = 0; x < 256; ++x) {
        int32_t x0 = o->x0[x], x1 = o->x1[x];
        real fx = o->weight[x - x0];
        o->top[x] = float(weightedLerp(l[y0 * 256 + x0], l[y0 * 256 + x1], fx));
        o->bottom[x] = float(weightedLerp(l[y1 * 256 + x0], l[y1 * 256 + x1], fx));
    }
    o->blendedRow = y0;
}

void cloudNoise(TextureLayer* target, const uint32_t colours[4], const int32_t cells[4], const float amps[4],
                int32_t shapeFlag, int32_t waveFlag, const float freqs[4]) {
    static const int32_t offsetP[4] = {200, 1100, 500, 2000};
    static const int32_t offsetQ[4] = {1000, 700, 1500, 5000};
    NoiseOctave* octaves = textureJobHere->octaves;
    // An octave of amplitude 0 adds exactly 0 to every channel, whatever the
    // flags make of it (0 with the wave, below 0 and so 0 with the shape).
    int32_t active[4], activeCount = 0;
    for (int32_t k = 0; k < 4; ++k) {
        if (amps[k] == 0) continue;
        active[activeCount++] = k;
        octaves[k].lattice = reinterpret_cast<float*>(textureJobHere->work.scratch[k / 2]) + (k & 1) * layerTexels;
        prepareOctave(&octaves[k], cells[k], offsetP[k], offsetQ[k]);
    }
    int32_t channel[4][3];
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t ch = 0; ch < 3; ++ch) channel[k][ch] = channelOf(colours[k], ch);
    bool wave = (waveFlag & 255) != 0, shape = (shapeFlag & 255) != 0;
    bool fastEstimate = !shape;
    for (int32_t k = 0; k < 4; ++k) fastEstimate = fastEstimate && fabsf(amps[k]) <= 2 && fabsf(freqs[k]) <= 16;
    // The active octaves' data for the estimate, gathered once.
    const float* top[4];
    const float* bottom[4];
    double activeAmp[4], activeFreq[4], activeChannel[4][3], rowWeight[4];
    for (int32_t i = 0; i < activeCount; ++i) {
        top[i] = octaves[active[i]].top;
        bottom[i] = octaves[active[i]].bottom;
        activeAmp[i] = amps[active[i]];
        activeFreq[i] = freqs[active[i]];
        for (int32_t ch = 0; ch < 3; ++ch) activeChannel[i][ch] = channel[active[i]][ch];
    }
    uint32_t* out = target->texels;
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t i = 0; i < activeCount; ++i) {
            NoiseOctave* o = &octaves[active[i]];
            blendOctaveRows(o, y);
            rowWeight[i] = double(o->weight[y - o->x0[y]]);
        }
        for (int32_t x = 0; x < 256; ++x) {
            int32_t c[3];
            if (fastEstimate) {
                // The double estimate: the blends are floats, the weights,
                // amplitudes and wave frequencies small, so it is within
                // 1e-11 of the sum.
                double sum[3] = {0, 0, 0};
                for (int32_t i = 0; i < activeCount; ++i) {
                    double f = rowWeight[i];
                    double n = (top[i][x] * (1.0 - f) + bottom[i][x] * f) * activeAmp[i];
                    if (wave) n = (cos(2.0 * activeFreq[i] * n * 3.141592654) + 1.0) * activeAmp[i] * 0.5;
                    sum[0] = sum[0] + activeChannel[i][0] * n;
                    sum[1] = sum[1] + activeChannel[i][1] * n;
                    sum[2] = sum[2] + activeChannel[i][2] * n;
                }
                bool settled = settledTruncClamp(sum[0], &c[0]);
                settled = settledTruncClamp(sum[1], &c[1]) && settled;
                settled = settledTruncClamp(sum[2], &c[2]) && settled;
                if (settled) {
                    out[y * 256 + x] = packRgb(c[0], c[1], c[2]);
                    continue;
                }
            }
            real n[4];
            for (int32_t i = 0; i < activeCount; ++i) {
                int32_t k = active[i];
                const NoiseOctave* o = &octaves[k];
                n[k] = weightedLerp(o->top[x], o->bottom[x], o->weight[y - o->x0[y]]) * amps[k];
                if (wave) n[k] = (extendedCos(real(2.0) * freqs[k] * n[k] * real(3.141592654)) + real(1.0)) * amps[k] * real(0.5);
                if (shape) {
                    n[k] = (real(1.0) - extendedPow(real(0.5), n[k] - real(0.36))) * real(5.0);
                    if (n[k] < 0) n[k] = 0;
                }
            }
            for (int32_t ch = 0; ch < 3; ++ch) {
                real sum = 0;
                for (int32_t i = 0; i < activeCount; ++i) sum = sum + real(channel[active[i]][ch]) * n[active[i]];
                c[ch] = truncClamp(sum);
            }
            out[y * 256 + x] = packRgb(c[0], c[1], c[2]);
        }
    }
}

// ---- cellNoise ----------------------------------------------------------
// Maps the 31-bit hash range onto 0 .. 256.
constexpr double hashToTexel = 1.192092896062924e-07;

static real torusAxis(float p, int32_t x) {
    real a = extendedAbs(real(p) - x);
    real b = extendedAbs(real(p) - real(256.0) - x);
    real c = extendedAbs(real(p) + real(256.0) - x);
    real m = a < b ? a : b;
    return c < m ? c : m;
}

// The squared toroidal distances along each axis, dx^2 for x = 0..255 and
// dy^2 for y = 0..255 per point: the texel loop then only adds, rounds to a
// float and compares, with the same values as computing them in place.
struct AxisSquares {
    real x[256], y[256];
};

static void fillAxisSquares(AxisSquares* table, const float* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < 256; ++c) {
            real dx = torusAxis(points[2 * i], c), dy = torusAxis(points[2 * i + 1], c);
            table[i].x[c] = dx * dx;
            table[i].y[c] = dy * dy;
        }
}

static double* fillEstimateSquares(EstimateSquares* e, const AxisSquares* table, int32_t count, double* memory) {
    e->padded = (count + 3) & ~3;
    e->x = memory;
    e->y = memory + 256 * e->padded;
    for (int32_t c = 0; c < 256; ++c)
        for (int32_t i = 0; i < e->padded; ++i) {
            int32_t from = i < count ? i : count - 1;
            e->x[c * e->padded + i] = double(table[from].x[c]);
            e->y[c * e->padded + i] = double(table[from].y[c]);
        }
    return e->y + 256 * e->padded;
}

// The ratio from double sums, within cellRatioError of its value
// (texgen/kernels.h).
// Nearest over farthest toroidal distance from (x, y) to `count` points,
// from their axis tables when there are any.
static real distanceRatio(const float* points, const AxisSquares* table, int32_t count, int32_t x, int32_t y) {
    float smallest = 100000000.0f, largest = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        float d2;
        if (table) {
            d2 = float(table[i].x[x] + table[i].y[y]);
        } else {
            real dx = torusAxis(points[2 * i], x), dy = torusAxis(points[2 * i + 1], y);
            d2 = float(dx * dx + dy * dy);
        }
        if (d2 < smallest) smallest = d2;
        if (d2 > largest) largest = d2;
    }
    return extendedSqrt(smallest) / extendedSqrt(largest);
}

void cellNoise(TextureLayer* target, uint32_t colourA, uint32_t colourB, int32_t countA, int32_t countB,
               float gainA, float gainB) {
    // Each set holds at most 65,536 points of two floats: one scratch buffer.
    if (countA > layerTexels) countA = layerTexels;
    if (countB > layerTexels) countB = layerTexels;
    float* setA = reinterpret_cast<float*>(textureJobHere->work.scratch[0]);
    float* setB = reinterpret_cast<float*>(textureJobHere->work.scratch[1]);
    for (int32_t i = 0; i < countA; ++i) {
        setA[2 * i] = float(real(hashInt(i)) * hashToTexel);
        setA[2 * i + 1] = float(real(hashInt(countA + 3 * i)) * hashToTexel);
    }
    for (int32_t j = 0; j < countB; ++j) {
        setB[2 * j] = float(real(hashInt(301 + 3 * j)) * hashToTexel);
        setB[2 * j + 1] = float(real(hashInt(3 * countB + 1431 + 7 * j)) * hashToTexel);
    }
    // The axis tables of both sets and their estimate copies fit in scratch
    // buffer 2 for up to 36 points together, as the script uses; more are
    // measured in place.
    AxisSquares* squaresA = nullptr;
    AxisSquares* squaresB = nullptr;
    EstimateSquares estimateA = {}, estimateB = {};
    uint32_t tableBytes = static_cast<uint32_t>(uint32_t(countA + countB) * sizeof(AxisSquares) +
                                                uint32_t(((countA + 3) & ~3) + ((countB + 3) & ~3)) * 512 * sizeof(double));
    bool tables = countA > 0 && countB > 0 && tableBytes <= scratchBytes;
    if (tables) {
        squaresA = reinterpret_cast<AxisSquares*>(textureJobHere->work.scratch[2]);
        squaresB = squaresA + countA;
        fillAxisSquares(squaresA, setA, countA);
        fillAxisSquares(squaresB, setB, countB);
        double* memory = reinterpret_cast<double*>(squaresB + countB);
        memory = fillEstimateSquares(&estimateA, squaresA, countA, memory);
        fillEstimateSquares(&estimateB, squaresB, countB, memory);
    }
    int32_t kA[3], kB[3];
    for (int32_t ch = 0; ch < 3; ++ch) {
        kA[ch] = truncInt(real(channelOf(colourA, ch)) * gainA);
        kB[ch] = truncInt(real(channelOf(colourB, ch)) * gainB);
    }
    // A channel's estimate from the double ratios is within this margin of
    // kA tA + kB tB; where its truncation is not settled the texel is
    // computed exactly (a few hundred texels of the 65,536).
    double margin[3];
    for (int32_t ch = 0; ch < 3; ++ch) margin[ch] = (abs(kA[ch]) + abs(kB[ch])) * 2 * cellRatioError + 1e-9;
    uint32_t* out = target->texels;
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            if (tables) {
                double eA = texgenKernels.distanceRatioEstimate(estimateA, x, y);
                double eB = texgenKernels.distanceRatioEstimate(estimateB, x, y);
                int32_t c[3];
                bool settled = true;
                for (int32_t ch = 0; ch < 3; ++ch)
                    settled = settledTruncClamp(kA[ch] * eA + kB[ch] * eB, &c[ch], margin[ch]) && settled;
                if (settled) {
                    out[y * 256 + x] = packRgb(c[0], c[1], c[2]);
                    continue;
                }
            }
            real tA = distanceRatio(setA, squaresA, countA, x, y);
            real tB = distanceRatio(setB, squaresB, countB, x, y);
            int32_t c[3];
            for (int32_t ch = 0; ch < 3; ++ch) c[ch] = truncClamp(real(kA[ch]) * tA + real(kB[ch]) * tB);
            out[y * 256 + x] = packRgb(c[0], c[1], c[2]);
        }
    }
}

// ---- plasma -------------------------------------------------------------
void plasmaInto(uint32_t* texels, int32_t seed, uint32_t tint) {
    // The multipliers' products are taken in double precision.
    uint32_t w1 = uint32_t(hashInt(int32_t(double(seed) * 230.5)));
    uint32_t w2 = uint32_t(hashInt(int32_t(double(seed) * 1300.25)));
    uint32_t w3 = uint32_t(hashInt(int32_t(double(seed) * 3530.125)));
    auto at = [texels](int32_t x, int32_t y) -> uint32_t& { return texels[(y & 255) * 256 + (x & 255)]; };
    at(0, 0) = 128;
    for (int32_t s = 256; s >= 2; s >>= 1) {
        int32_t h = s / 2, off = 4 * s + 10, range = 8 * s + 20;
        for (int32_t y0 = 0; y0 < 256; y0 += s) {
            for (int32_t x0 = 0; x0 < 256; x0 += s) {
                int32_t a = int32_t(at(x0, y0)), b = int32_t(at(x0 + s, y0));
                int32_t c = int32_t(at(x0, y0 + s)), d = int32_t(at(x0 + s, y0 + s));
                uint32_t k = uint32_t(256 * x0 + y0);
                at(x0 + h, y0) = uint32_t(clampChannel(((a + b) >> 1) + hashInt(int32_t(w1 * k)) % range - off));
                at(x0 + h, y0 + h) =
                    uint32_t(clampChannel(((a + b + c + d) >> 2) + hashInt(int32_t(w2 * k)) % range - off));
                at(x0, y0 + h) = uint32_t(clampChannel(((a + c) >> 1) + hashInt(int32_t(w3 * k)) % range - off));
            }
        }
    }
    // In place: the left and upper neighbours are already smoothed.
    for (int32_t pass = 0; pass < 3; ++pass)
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 256; ++x)
                at(x, y) = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) >> 2;
    // The tint of the 256 possible values, once.
    int32_t tr = redOf(tint), tg = greenOf(tint), tb = blueOf(tint);
    uint32_t tinted[256];
    for (int32_t p = 0; p < 256; ++p) {
        real v = real(p) * byteToUnit;
        tinted[p] = packRgb(truncInt(tr * v), truncInt(tg * v), truncInt(tb * v));
    }
    for (int32_t i = 0; i < layerTexels; ++i) texels[i] = tinted[texels[i] & 255];
}

void plasma(TextureLayer* target, int32_t seed, uint32_t tint) { plasmaInto(target->texels, seed, tint); }

// ---- sineField ----------------------------------------------------------
static constexpr double sinePi = 3.14159265359;

real sineFieldRowTerm(int32_t coordinate, float period) {
    return real(2.0) * extendedSin(real(sinePi) * coordinate / period + real(8.0));
}

real sineFieldSum(int32_t x, int32_t y, const float p[6], real s1, real s2) {
    real t1 = extendedSin(real(sinePi) * (real(x) / p[0] + real(y) / p[1]) + s2 + real(4.0));
    real t2 = extendedSin(real(sinePi) * (real(x) / p[3] + real(y) / p[4]) + s1 + real(4.0));
    return t1 + t2;
}

void prepareSineFieldEstimate(SineFieldEstimate* e, const float p[6], const real s1[256],
                              const real s2[256]) {
    const double q[6] = {p[0], p[1], p[2], p[3], p[4], p[5]};
    for (int32_t i = 0; i < 256; ++i) {
        double a = sinePi * (i / q[0]) + double(s2[i]);  // t1, column part
        double b = sinePi * (i / q[1]) + 4.0;            // t1, row part
        double c = sinePi * (i / q[3]);                  // t2, column part
        double d = sinePi * (i / q[4]) + double(s1[i]) + 4.0;  // t2, row part
        e->sinA[i] = sin(a), e->cosA[i] = cos(a);
        e->sinB[i] = sin(b), e->cosB[i] = cos(b);
        e->sinC[i] = sin(c), e->cosC[i] = cos(c);
        e->sinD[i] = sin(d), e->cosD[i] = cos(d);
    }
}

// Each channel is trunc(tint * v): the double estimate of v gives it unless
// one of the three products lies within the margin of a whole number (about
// one texel in a million), where the texel is computed exactly.
void sineField(TextureLayer* target, const float p[6], uint32_t tint) {
    real s1[256], s2[256];
    for (int32_t i = 0; i < 256; ++i) s1[i] = sineFieldRowTerm(i, p[5]), s2[i] = sineFieldRowTerm(i, p[2]);
    SineFieldEstimate estimate;
    prepareSineFieldEstimate(&estimate, p, s1, s2);
    int32_t tr = redOf(tint), tg = greenOf(tint), tb = blueOf(tint);
    uint32_t* out = target->texels;
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            double e = (sineFieldEstimateAt(estimate, x, y) + 2.0) / 4.0;
            double er = tr * e, eg = tg * e, eb = tb * e;
            if ((tr == 0 || clearOfWholeNumbers(er)) && (tg == 0 || clearOfWholeNumbers(eg)) &&
                (tb == 0 || clearOfWholeNumbers(eb))) {
                out[y * 256 + x] = packRgb(int32_t(er), int32_t(eg), int32_t(eb));
                continue;
            }
            real v = (sineFieldSum(x, y, p, s1[y], s2[x]) + real(2.0)) / real(4.0);
            out[y * 256 + x] = packRgb(truncInt(tr * v), truncInt(tg * v), truncInt(tb * v));
        }
    }
}

// ---- flare --------------------------------------------------------------
// Glow, halo and ring depend on the distance alone. Their weighted sum per
// channel (estimated in double precision) is kept once per
// squared distance d2 = dx^2 + dy^2 < 32,768, red and green in scratch buffer
// 0 and blue in scratch buffer 1. The rays depend on the angle too and are
// estimated per texel in double precision, skipped where they add exactly 0
// (no gain or a black colour). Where a channel's truncation is not settled by
// the estimate, the texel is computed in extended precision throughout.

struct FlareTerms {
    real glow, halo, ring;
};

static float flareRadius(int32_t d2) { return float(real(0.5) * extendedSqrt(real(d2)) + real(0.00001)); }

static FlareTerms flareTerms(const FlareParams& f, float r) {
    FlareTerms t;
    t.glow = real(f.glowGain) * real(1.35) * extendedExp(-f.glowFalloff * (real(r) * r));
    t.halo = real(f.haloGain) * extendedExp(-f.haloFalloff * real(r));
    t.ring = 0;
    if (real(f.ringRadius) - f.ringWidth <= r && r <= real(f.ringRadius) + f.ringWidth) {
        real u = extendedAbs(real(r) - f.ringRadius) / f.ringWidth;
        t.ring = (real(1.0) - (real(3.0) - real(2.0) * u) * (u * u)) * f.ringGain * real(0.5);
    }
    return t;
}

static real flarePartial(const FlareParams& f, const FlareTerms& t, int32_t ch) {
    return channelOf(f.glowColour, ch) * t.glow + channelOf(f.haloColour, ch) * t.halo +
           channelOf(f.ringColour, ch) * t.ring;
}

// The partial sums in double precision for the estimate table: for a
// falloff argument g the terms are within (1 + g) 2^-51 (relative) of the
// extended ones, which for every sum that is not clamped is far inside the
// estimate margin; the ring term is continuous where its window ends, so
// the two window tests may disagree there without effect.
static void flarePartialsEstimate(const FlareParams& f, float r, double out[3]) {
    double glow = double(f.glowGain) * 1.35 * exp(-double(f.glowFalloff) * (double(r) * r));
    double halo = double(f.haloGain) * exp(-double(f.haloFalloff) * double(r));
    double ring = 0;
    if (double(f.ringRadius) - f.ringWidth <= r && r <= double(f.ringRadius) + f.ringWidth) {
        double u = fabs(double(r) - f.ringRadius) / f.ringWidth;
        ring = (1.0 - (3.0 - 2.0 * u) * (u * u)) * f.ringGain * 0.5;
    }
    for (int32_t ch = 0; ch < 3; ++ch)
        out[ch] = channelOf(f.glowColour, ch) * glow + channelOf(f.haloColour, ch) * halo +
                  channelOf(f.ringColour, ch) * ring;
}

static uint32_t flareTexelExact(const FlareParams& f, bool rays, int32_t dx, int32_t dy, float r) {
    FlareTerms t = flareTerms(f, r);
    real ray = 0;
    if (rays) {
        real theta = extendedAtan2(real(dx), real(dy));
        real n = angularNoise(theta * f.rayCount);
        ray = n * n * f.rayGain / (real(0.075) * r + real(1.0));
    }
    int32_t c[3];
    for (int32_t ch = 0; ch < 3; ++ch) {
        real sum = flarePartial(f, t, ch);
        if (rays) sum = sum + channelOf(f.rayColour, ch) * ray;
        c[ch] = truncClamp(sum);
    }
    return packRgb(c[0], c[1], c[2]);
}

void flare(TextureLayer* target, const FlareParams& f) {
    int32_t width = target->width;
    int32_t rows = f.rows < 0 ? 0 : f.rows > 256 ? 256 : f.rows;
    double* partialRG = reinterpret_cast<double*>(textureJobHere->work.scratch[0]);  // [d2][2]
    double* partialB = reinterpret_cast<double*>(textureJobHere->work.scratch[1]);
    uint8_t* known = textureJobHere->flareKnown;
    memset(known, 0, flareTableSize);
    bool rays = f.rayGain != 0 && (f.rayColour & 0xFFFFFF) != 0;
    // The ray estimate is within 1e-12 of the extended value for these
    // counts and gains; the noise cell's hashes come from a small table.
    bool estimated = fabsf(f.rayGain) <= 4 && fabsf(f.rayCount) <= 64;
    float rayHash[2 * 256 + 2];
    for (int32_t i = -256; i <= 257; ++i) rayHash[i + 256] = float(hashReal(0, i));
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < width && x < 256; ++x) {
            int32_t dx = x - f.cx, dy = y - f.cy;
            int32_t d2 = dx * dx + dy * dy;
            float r = flareRadius(d2);
            uint32_t* out = &target->texels[y * width + x];
            if (!estimated || d2 >= flareTableSize) {
                *out = flareTexelExact(f, rays, dx, dy, r);
                continue;
            }
            if (!known[d2]) {
                double partial[3];
                flarePartialsEstimate(f, r, partial);
                partialRG[2 * d2] = partial[0];
                partialRG[2 * d2 + 1] = partial[1];
                partialB[d2] = partial[2];
                known[d2] = 1;
            }
            double sum[3] = {partialRG[2 * d2], partialRG[2 * d2 + 1], partialB[d2]};
            if (rays) {
                double angle = atan2(double(dx), double(dy)) * f.rayCount;
                if (!clearOfWholeNumbers(angle < 0 ? -angle : angle)) {
                    *out = flareTexelExact(f, rays, dx, dy, r);
                    continue;
                }
                double i = floor(angle);
                double lo = rayHash[int32_t(i) + 256], hi = rayHash[int32_t(i) + 257];
                double w = (1.0 - cos((angle - i) * 3.1415927)) * 0.5;
                double n = lo * (1.0 - w) + hi * w;
                double ray = n * n * f.rayGain / (0.075 * r + 1.0);
                for (int32_t ch = 0; ch < 3; ++ch) sum[ch] = sum[ch] + channelOf(f.rayColour, ch) * ray;
            }
            int32_t c[3];
            bool settled = true;
            for (int32_t ch = 0; ch < 3; ++ch) settled = settledTruncClamp(sum[ch], &c[ch]) && settled;
            *out = settled ? packRgb(c[0], c[1], c[2]) : flareTexelExact(f, rays, dx, dy, r);
        }
    }
}

// ---- checkerboard, isoCubes ----------------------------------------------
void checkerboard(TextureLayer* target, uint32_t colour0, uint32_t colour1, int32_t period) {
    int32_t half = period / 2;
    int32_t width = target->width;
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            bool a = x % period < half, b = y % period < half;
            target->texels[y * width + x] = a != b ? colour0 : colour1;
        }
}

static int32_t isoCubeIndex(int32_t X, int32_t Y) {
    int32_t yb = Y & 255;
    int32_t xs = yb >= 128 ? X + 128 : X;
    int32_t f = (3 * xs) & 255, q = (3 * xs) >> 8, t = 3 * (yb & 127);
    if (t + f < 128) q += 1;
    if (f - t >= 128) q += 2;
    return q % 3;
}

void isoCubes(TextureLayer* target, uint32_t colour0, uint32_t colour1, uint32_t colour2, int32_t stepX,
              int32_t stepY) {
    const uint32_t colours[3] = {colour0, colour1, colour2};
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            int32_t sum[3] = {};
            for (int32_t sy = 0; sy < 2; ++sy)
                for (int32_t sx = 0; sx < 2; ++sx) {
                    uint32_t c = colours[isoCubeIndex(x * stepX + sx * stepX, y * 2 * stepY + sy * 2 * stepY)];
                    for (int32_t ch = 0; ch < 3; ++ch) sum[ch] += channelOf(c, ch);
                }
            target->texels[y * 256 + x] = packRgb(sum[0] / 4, sum[1] / 4, sum[2] / 4);
        }
}

// ---- drawText -----------------------------------------------------------
void drawText(TextureLayer* target, int32_t block) {
    if (block < 0 || block >= textBlockCount) return;
    const char* text = textBlocks[block];
    int32_t lastWidth = 1;  // a blank before any glyph of the call advances by 1
    for (int32_t line = 0; line < 8; ++line) {
        int32_t top = 8 + 32 * line;
        int32_t pen = 0;
        for (int32_t i = 0; i < 16; ++i) {
            int32_t code = uint8_t(text[line * 16 + i]);
            if (code >= glyphFirstCode && code < glyphFirstCode + glyphCount) {
                const uint32_t* glyph = glyphFont.rows[code - glyphFirstCode];
                for (int32_t r = 0; r < 32; ++r) {
                    int32_t y = top + r;
                    if (y > 255) break;
                    for (int32_t g = 0; g < 32; ++g) {
                        int32_t x = pen + g;
                        if (x > 255) break;
                        if (glyph[r] >> (31 - g) & 1) target->texels[y * 256 + x] = 0x00FFFFFF;
                    }
                }
                int32_t w = glyphFont.widths[code - glyphFirstCode];
                lastWidth = w == 0 ? 1 : w;
            }
            pen += lastWidth;
        }
    }
}
