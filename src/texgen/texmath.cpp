// Texture math: hashes, noise, bilinear fetch, colour conversion, FFT blur.
#include "texgen/texmath.h"

#include <bit>
#include <cmath>
#include <utility>
#include <vector>

// Integer steps 2 and 3 of both hashes; the arithmetic wraps modulo 2^32.
static int32_t hashMix(uint32_t n) {
    n ^= n << 13;
    uint32_t m = (n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    return int32_t(m);
}

real hashReal(int32_t a, int32_t b) {
    uint32_t n = uint32_t(a) + 57u * uint32_t(b);
    return real(1.0) - real(hashMix(n)) * (real(1.0) / real(1073741824.0));
}

int32_t hashInt(int32_t a) { return hashMix(58u * uint32_t(a)); }

real cosineWeight(real t) {
    // The constant is the double 3.1415927, not pi to full precision.
    return (real(1.0) - extendedCos(t * real(3.1415927))) * real(0.5);
}

real cosineLerp(real a, real b, real t) {
    return weightedLerp(a, b, cosineWeight(t));
}

float valueNoiseLattice(int32_t x, int32_t y, int32_t p, int32_t q) {
    return float((hashReal(x + p, y + q) + real(1.0)) * real(0.5));
}

real valueNoise(int32_t x, int32_t y, int32_t size, int32_t cell, int32_t p, int32_t q) {
    int32_t x0 = ((x / cell) * cell) % size;
    int32_t x1 = (x0 + cell) % size;
    float tx = float(real(x - x0) / real(cell));
    int32_t y0 = ((y / cell) * cell) % size;
    int32_t y1 = (y0 + cell) % size;
    float ty = float(real(y - y0) / real(cell));
    float v00 = valueNoiseLattice(x0, y0, p, q);
    float v10 = valueNoiseLattice(x1, y0, p, q);
    float v01 = valueNoiseLattice(x0, y1, p, q);
    float v11 = valueNoiseLattice(x1, y1, p, q);
    float top = float(cosineLerp(v00, v10, tx));
    float bottom = float(cosineLerp(v01, v11, tx));
    return cosineLerp(top, bottom, ty);
}

real angularNoise(real t) {
    real fl = extendedFloor(t);
    int32_t i = truncInt(fl);
    float lo = float(hashReal(0, i));
    float hi = float(hashReal(0, int32_t(uint32_t(i) + 1u)));
    return cosineLerp(lo, hi, t - real(i));
}

uint32_t sampleBilinear(int32_t x, int32_t y, const uint32_t* source) {
    int32_t x0 = (x >> 16) & 255, x1 = (x0 + 1) & 255;
    int32_t y0 = (y >> 16) & 255, y1 = (y0 + 1) & 255;
    int32_t wx = (x >> 12) & 15, wy = (y >> 12) & 15;
    uint32_t c00 = source[y0 * 256 + x0], c01 = source[y1 * 256 + x0];
    uint32_t c10 = source[y0 * 256 + x1], c11 = source[y1 * 256 + x1];
    int32_t out[3];
    for (int32_t ch = 0; ch < 3; ++ch) {
        int32_t shift = 16 - 8 * ch;
        int32_t p00 = int32_t(c00 >> shift & 255), p01 = int32_t(c01 >> shift & 255);
        int32_t p10 = int32_t(c10 >> shift & 255), p11 = int32_t(c11 >> shift & 255);
        int32_t a = 16 * p00 + (p01 - p00) * wy;
        int32_t b = 16 * p10 + (p11 - p10) * wy;
        out[ch] = 16 * a + (b - a) * wx;  // 0 .. 65280, in 1/256 units
    }
    // Blue is rounded to nearest, a half to the even neighbour; red and green
    // are truncated. The asymmetry is part of the result.
    int32_t blue = out[2] >> 8, fraction = out[2] & 255;
    if (fraction > 128 || (fraction == 128 && (blue & 1))) blue += 1;
    return packRgb(out[0] >> 8, out[1] >> 8, blue);
}

void rgbToHsv(real r, real g, real b, float* h, float* s, float* v) {
    real mx = r > g ? r : g;
    if (b > mx) mx = b;
    real mn = r < g ? r : g;
    if (b < mn) mn = b;
    *v = float(mx);
    real sat = mx != 0 ? (mx - mn) / mx : real(0.0);
    *s = float(sat);
    if (sat == 0) {
        *h = undefinedHue;
        return;
    }
    real d = mx - mn;
    real hue;
    if (r == mx)
        hue = (g - b) / d;
    else if (g == mx)
        hue = real(2.0) + (b - r) / d;
    else
        hue = real(4.0) + (r - g) / d;
    hue = hue * real(60.0);
    if (hue < 0) hue = hue + real(360.0);
    *h = float(hue);
}

static real clampUnit(real v) { return v < 0 ? real(0.0) : v > 1 ? real(1.0) : v; }

void hsvToRgb(real h, real s, real v, float* r, float* g, float* b) {
    if (v > 1) v = 1;
    if (s == 0) {
        if (h == real(undefinedHue)) *r = *g = *b = float(v);
        return;
    }
    if (!extendedIsFinite(h)) return;  // the wrap loops below would not end
    // A large hue takes its remainder first: each step of the loops is exact
    // (360 is a multiple of the hue's spacing below 2^66), so the remainder
    // is the value they reach, without thousands of steps or, past 2^66,
    // without end.
    if (extendedAbs(h) >= real(0x1p20)) h = extendedFmod(h, real(360.0));
    while (h >= 360) h = h - real(360.0);
    while (h < 0) h = h + real(360.0);
    h = h * real(0.01666666666666667);
    real i = extendedFloor(h);
    real f = h - i;
    real p = clampUnit((real(1.0) - s) * v);
    real q = clampUnit((real(1.0) - s * f) * v);
    real t = clampUnit((real(1.0) - (real(1.0) - f) * s) * v);
    real rgb[3];
    switch (truncInt(i)) {
        case 0: rgb[0] = v, rgb[1] = t, rgb[2] = p; break;
        case 1: rgb[0] = q, rgb[1] = v, rgb[2] = p; break;
        case 2: rgb[0] = p, rgb[1] = v, rgb[2] = t; break;
        case 3: rgb[0] = p, rgb[1] = q, rgb[2] = v; break;
        case 4: rgb[0] = t, rgb[1] = p, rgb[2] = v; break;
        case 5: rgb[0] = v, rgb[1] = p, rgb[2] = q; break;
        default: return;
    }
    *r = float(rgb[0]);
    *g = float(rgb[1]);
    *b = float(rgb[2]);
}

// The float nearest to every value within `margin` of the double v, when
// they all round to the same float (compared by bits, so that +0 and -0
// differ): *out is set and true returned.
static bool settledFloat(double v, double margin, float* out) {
    float low = float(v - margin), high = float(v + margin);
    *out = low;
    return margin < HUGE_VAL && std::bit_cast<uint32_t>(low) == std::bit_cast<uint32_t>(high);
}

// One twiddle factor of a butterfly stage, and the same as doubles.
struct Twiddle {
    real wr, wi;
    double wrD, wiD;
};

// The twiddles of the stage of span mmax (mmax / 2 of them, for m = 1, 3,
// ...), advanced by the trigonometric recurrence from sin(theta / 2) and
// sin(theta) in extended precision.
static void stageTwiddles(int32_t mmax, int32_t direction, Twiddle* out) {
    real theta = real(6.28318530717959) / real(mmax * direction);
    real wtemp = extendedSin(real(0.5) * theta);
    real wpr = -real(2.0) * wtemp * wtemp;
    real wpi = extendedSin(theta);
    real wr = real(1.0), wi = real(0.0);
    for (int32_t m = 1; m < mmax; m += 2) {
        out[m / 2] = {wr, wi, double(wr), double(wi)};
        wtemp = wr;
        wr = wr * wpr - wi * wpi + wr;
        wi = wi * wpr + wtemp * wpi + wi;
    }
}

// Every stage's twiddles for transforms of up to 256 values in both
// directions, made once: the stage of span mmax starts at mmax / 2 - 1.
constexpr int32_t tabledSpan = 256;
struct TwiddleTable {
    Twiddle stages[2][tabledSpan - 1];  // [direction > 0]
};

static const TwiddleTable& twiddleTable() {
    static const TwiddleTable table = [] {
        TwiddleTable t;
        for (int32_t forward = 0; forward < 2; ++forward)
            for (int32_t mmax = 2; mmax <= tabledSpan; mmax <<= 1)
                stageTwiddles(mmax, forward ? 1 : -1, t.stages[forward] + mmax / 2 - 1);
        return t;
    }();
    return table;
}

// One butterfly on the complex values at i and k. The double estimate is
// within 2^-50 (|d_i| + |d_i+1| + |d_k| + |d_k+1|) of each extended result
// (|w| <= 1; three roundings of 2^-53 against the extended ones), so the
// floats it settles are the extended results' floats; elsewhere (about one
// butterfly in ten million) the butterfly is computed in extended precision.
// The estimate pays where the extended type is the software one; the
// processor's own computes every butterfly directly, faster (a 256 x 256
// blur: 5.9 ms against 9.4 ms with the estimates).
static void butterfly(float* d, int32_t i, int32_t k, const Twiddle& w) {
    float out[4];
    bool settled = false;
    if constexpr (!KELVARIN_HARDWARE_EXTENDED) {
        double a = d[i], b = d[i + 1], c = d[k], e = d[k + 1];
        double tr = w.wrD * c - w.wiD * e, ti = w.wrD * e + w.wiD * c;
        double margin = 0x1p-49 * (std::fabs(a) + std::fabs(b) + std::fabs(c) + std::fabs(e));
        settled = settledFloat(a - tr, margin, &out[0]);
        settled = settledFloat(b - ti, margin, &out[1]) && settled;
        settled = settledFloat(a + tr, margin, &out[2]) && settled;
        settled = settledFloat(b + ti, margin, &out[3]) && settled;
    }
    if (!settled) {
        real tempr = w.wr * d[k] - w.wi * d[k + 1];
        real tempi = w.wr * d[k + 1] + w.wi * d[k];
        out[0] = float(d[i] - tempr);
        out[1] = float(d[i + 1] - tempi);
        out[2] = float(d[i] + tempr);
        out[3] = float(d[i + 1] + tempi);
    }
    d[k] = out[0], d[k + 1] = out[1], d[i] = out[2], d[i + 1] = out[3];
}

// Bit-reversal reordering, then Danielson-Lanczos butterflies with the
// twiddle factor advanced by the trigonometric recurrence. The twiddles and
// the products stay in extended precision; every stored value is a float.
void fft1d(float* data, int32_t count, int32_t direction) {
    float* d = data - 1;  // the loops below count reals from 1
    int32_t n = count << 1;
    int32_t j = 1;
    for (int32_t i = 1; i < n; i += 2) {
        if (j > i) {
            std::swap(d[j], d[i]);
            std::swap(d[j + 1], d[i + 1]);
        }
        int32_t m = n >> 1;
        while (m >= 2 && j > m) {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
    bool tabled = count <= tabledSpan && (direction == 1 || direction == -1);
    std::vector<Twiddle> computed;
    int32_t mmax = 2;
    while (n > mmax) {
        int32_t istep = mmax << 1;
        const Twiddle* w;
        if (tabled) {
            w = twiddleTable().stages[direction > 0] + mmax / 2 - 1;
        } else {
            computed.resize(size_t(mmax / 2));
            stageTwiddles(mmax, direction, computed.data());
            w = computed.data();
        }
        for (int32_t m = 1; m < mmax; m += 2)
            for (int32_t i = m; i <= n; i += istep) butterfly(d, i, i + mmax, w[m / 2]);
        mmax = istep;
    }
}

static bool isPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

static void transformColumns(float* buffer, int32_t width, int32_t height, int32_t direction,
                             float* column) {
    for (int32_t u = 0; u < width; ++u) {
        for (int32_t v = 0; v < height; ++v) {
            column[2 * v] = buffer[2 * (v * width + u)];
            column[2 * v + 1] = buffer[2 * (v * width + u) + 1];
        }
        fft1d(column, height, direction);
        for (int32_t v = 0; v < height; ++v) {
            float re = column[2 * v], im = column[2 * v + 1];
            // Dividing by a power of two is exact in double as in extended.
            if (direction > 0) re = float(double(re) / height), im = float(double(im) / height);
            buffer[2 * (v * width + u)] = re;
            buffer[2 * (v * width + u) + 1] = im;
        }
    }
}

static void transformRows(float* buffer, int32_t width, int32_t height, int32_t direction) {
    for (int32_t v = 0; v < height; ++v) {
        float* row = buffer + 2 * v * width;
        fft1d(row, width, direction);
        if (direction > 0)
            for (int32_t i = 0; i < 2 * width; ++i) row[i] = float(double(row[i]) / width);
    }
}

int32_t fftFilterGaussian(float* buffer, int32_t width, int32_t height, float sigmaX, float sigmaY,
                          float* columnScratch) {
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height)) return 0;
    transformColumns(buffer, width, height, -1, columnScratch);
    transformRows(buffer, width, height, -1);
    float denomX = float(real(sigmaX) * sigmaX * -real(2.0));
    float denomY = float(real(sigmaY) * sigmaY * -real(2.0));
    // The gain depends on the folded frequencies (fu, fv) alone: rows v and
    // height - v share one row of gains, columns u and width - u one gain.
    // Each product is the float of c * gain with the extended gain; the
    // double estimate (its exponent within 2^-51 |arg|, exp within an ulp)
    // settles nearly all of them, and below e^-800 every product is a
    // signed zero. The extended gain is computed only where one is not.
    for (int32_t fv = 0; fv <= height / 2; ++fv) {
        for (int32_t fu = 0; fu <= width / 2; ++fu) {
            double argument = double(fu * fu) / denomX + double(fv * fv) / denomY;
            double estimate = exp(argument);
            double relative = 0x1p-45 * (1 + std::fabs(argument));
            bool vanishing = argument < -800;
            bool known = false;
            real gain = 0;
            int32_t rows[2] = {fv, height - fv}, columns[2] = {fu, width - fu};
            for (int32_t i = 0; i < 2; ++i) {
                if (rows[i] >= height || (i == 1 && rows[1] == rows[0])) continue;
                for (int32_t j = 0; j < 2; ++j) {
                    if (columns[j] >= width || (j == 1 && columns[1] == columns[0])) continue;
                    float* c = buffer + 2 * (rows[i] * width + columns[j]);
                    for (int32_t h = 0; h < 2; ++h) {
                        float v;
                        double product = c[h] * estimate;
                        if (vanishing && std::isfinite(c[h])) {
                            v = c[h] * 0.0f;
                        } else if (!(estimate >= 0x1p-900 &&
                                     settledFloat(product, std::fabs(product) * relative, &v))) {
                            if (!known) gain = extendedExp(real(fu * fu) / denomX + real(fv * fv) / denomY);
                            known = true;
                            v = float(c[h] * gain);
                        }
                        c[h] = v;
                    }
                }
            }
        }
    }
    transformRows(buffer, width, height, 1);
    transformColumns(buffer, width, height, 1, columnScratch);
    return 1;
}
