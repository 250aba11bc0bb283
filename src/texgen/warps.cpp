// Displacement warps: each result texel is a bilinear fetch of the unchanged
// layer at a displaced position, gathered in scratch buffer 0 first.
#include "texgen/layers.h"
#include "texgen/texmath.h"

#include <cmath>
#include <cstring>

static int32_t toFixed(real v) { return truncInt(v * real(65536.0)); }

// trunc toward zero of a double, saturating like truncInt.
static int32_t fixedOf(double v) {
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

void sineWarp(TextureLayer* target, const float p[6], float amount) {
    // The direction takes one of 256 angles; their cosines and sines once.
    real dxOf[256], dyOf[256];
    double dxOfD[256], dyOfD[256];
    for (int32_t a = 0; a < 256; ++a) {
        real angle = real(a) * 0.02463994238109804;  // 2 pi / 255
        dxOf[a] = real(amount) * extendedCos(angle);
        dyOf[a] = real(amount) * extendedSin(angle);
        dxOfD[a] = double(dxOf[a]), dyOfD[a] = double(dyOf[a]);
    }
    real s1[256], s2[256];
    for (int32_t i = 0; i < 256; ++i) s1[i] = sineFieldRowTerm(i, p[5]), s2[i] = sineFieldRowTerm(i, p[2]);
    // The angle index is a truncation: the double estimate of the field
    // gives it wherever it is clear of a whole number.
    SineFieldEstimate estimate;
    prepareSineFieldEstimate(&estimate, p, s1, s2);
    uint32_t* result = reinterpret_cast<uint32_t*>(textureJobHere->work.scratch[0]);
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            double e = (sineFieldEstimateAt(estimate, x, y) + 2.0) * 64.0;
            int32_t a = clearOfWholeNumbers(e) ? int32_t(e) & 255
                                               : truncInt((sineFieldSum(x, y, p, s1[y], s2[x]) + real(2.0)) * real(64.0)) & 255;
            // The 16.16 position from doubles wherever its truncation is
            // settled (the estimate is within 1e-10 of the extended value).
            int32_t X, Y;
            if (!settledTrunc((x + dxOfD[a]) * 65536.0, &X)) X = toFixed(x + dxOf[a]);
            if (!settledTrunc((y + dyOfD[a]) * 65536.0, &Y)) Y = toFixed(y + dyOf[a]);
            result[y * 256 + x] = sampleBilinear(X, Y, target->texels);
        }
    }
    memcpy(target->texels, result, layerBytes);
}

// The angle depends on the distance from the centre alone: its cosine and
// sine are estimated in double precision once per squared distance d2 <
// 128^2 (inside the circle), and computed in extended precision only for
// the distances whose positions the estimate does not settle; both are kept
// in scratch buffers 1 and 2.
void swirl(TextureLayer* target, float twist) {
    uint32_t* result = reinterpret_cast<uint32_t*>(textureJobHere->work.scratch[0]);
    constexpr int32_t inside = swirlTableSize;
    real* cosOf = reinterpret_cast<real*>(textureJobHere->work.scratch[1]);
    real* sinOf = reinterpret_cast<real*>(textureJobHere->work.scratch[2]);
    double* cosOfD = reinterpret_cast<double*>(cosOf + inside);
    double* sinOfD = reinterpret_cast<double*>(sinOf + inside);
    uint8_t* known = textureJobHere->swirlKnown;  // bit 0: the estimate, bit 1: the extended values
    memset(known, 0, swirlTableSize);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            int32_t d2 = (x - 128) * (x - 128) + (y - 128) * (y - 128);
            double cd = 1, sd = 0;  // outside the circle the angle is 0
            if (d2 < inside) {
                if (!(known[d2] & 1)) {
                    double theta = (1.0 - sqrt(double(d2)) * 0.0078125) * twist;
                    cosOfD[d2] = cos(theta), sinOfD[d2] = sin(theta);
                    known[d2] |= 1;
                }
                cd = cosOfD[d2], sd = sinOfD[d2];
            }
            // The 16.16 position from doubles wherever its truncation is
            // settled (the estimate is within 1e-8 of the extended value).
            double xd = x - 127.5, yd = y - 127.5;
            int32_t X = 0, Y = 0;
            bool settledX = settledTrunc((xd * cd + yd * sd + 127.5) * 65536.0, &X);
            bool settledY = settledTrunc((xd * sd - yd * cd + 127.5) * 65536.0, &Y);
            if (!settledX || !settledY) {
                real c = 1, s = 0;
                if (d2 < inside) {
                    if (!(known[d2] & 2)) {
                        real r = extendedSqrt(real(d2)) * real(0.0078125);
                        real theta = (real(1.0) - r) * twist;
                        cosOf[d2] = extendedCos(theta), sinOf[d2] = extendedSin(theta);
                        known[d2] |= 2;
                    }
                    c = cosOf[d2], s = sinOf[d2];
                }
                real xc = x - real(127.5), yc = y - real(127.5);
                if (!settledX) X = toFixed(xc * c + yc * s + real(127.5));
                if (!settledY) Y = toFixed(xc * s - yc * c + real(127.5));
            }
            result[y * 256 + x] = sampleBilinear(X, Y, target->texels);
        }
    memcpy(target->texels, result, layerBytes);
}

void plasmaWarp(TextureLayer* target, float angleScale, float amount) {
    // B in the second half of scratch buffer 0, C in the first half of
    // scratch buffer 1, the result in the first half of scratch buffer 0.
    uint32_t* result = reinterpret_cast<uint32_t*>(textureJobHere->work.scratch[0]);
    uint32_t* plasmaB = result + layerTexels;
    uint32_t* plasmaC = reinterpret_cast<uint32_t*>(textureJobHere->work.scratch[1]);
    plasmaInto(plasmaB, 246, 0x0000FF);
    plasmaInto(plasmaC, 910, 0x0000FF);
    float dxTable[256], dyTable[256];
    bool dxInDouble[256], dyInDouble[256];
    // A float of 0 or of magnitude at least 2^-21 plus a whole number below
    // 256 is exact in double precision as in extended: those entries give
    // the same 16.16 positions without the x87.
    auto exactInDouble = [](float d) { return d == 0 || std::fabs(d) >= 0x1p-21f; };
    for (int32_t i = 0; i < 256; ++i) {
        dxTable[i] = float(-amount * extendedSin(real(i) / angleScale));
        dyTable[i] = float(amount * extendedCos(real(i) / angleScale));
        dxInDouble[i] = exactInDouble(dxTable[i]);
        dyInDouble[i] = exactInDouble(dyTable[i]);
    }
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            int32_t t = y * 256 + x;
            uint32_t b = plasmaB[t] & 255, c = plasmaC[t] & 255;
            int32_t X = dxInDouble[b] ? fixedOf((double(dxTable[b]) + x) * 65536.0) : toFixed(real(dxTable[b]) + x);
            int32_t Y = dyInDouble[c] ? fixedOf((double(dyTable[c]) + y) * 65536.0) : toFixed(real(dyTable[c]) + y);
            result[t] = sampleBilinear(X, Y, target->texels);
        }
    memcpy(target->texels, result, layerBytes);
}
