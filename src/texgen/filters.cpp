// Texture filters: blurs, emboss, tiling and the per-texel colour operations.
// Filters that read neighbours build their result apart and then overwrite
// the layer, so every read sees the unchanged input.
#include "texgen/layers.h"
#include "texgen/texmath.h"

#include <cmath>
#include <cstring>

static uint32_t texelAt(const uint32_t* t, int32_t x, int32_t y) { return t[(y & 255) * 256 + (x & 255)]; }


// Sums of `count` = 256 q + rem consecutive entries of a wrapping row of
// 256, starting at each position x - first: q whole turns plus a sliding
// window of rem entries. `at(i)` reads entry i (0..255).
template <typename Value, typename Read>
static void wrappedWindowSums(int64_t count, int32_t first, Read at, Value* sums) {
    int64_t turns = count / 256;
    int32_t rem = int32_t(count % 256);
    Value total = 0;
    for (int32_t i = 0; i < 256; ++i) total += at(i);
    Value window = 0;
    for (int32_t i = 0; i < rem; ++i) window += at((i - first) & 255);
    for (int32_t x = 0; x < 256; ++x) {
        sums[x] = Value(turns) * total + window;
        window += at((x - first + rem) & 255) - at((x - first) & 255);
    }
}

// The 2n x 2n window sums: directly for small windows; for larger ones
// through running row sums and running column sums of them, so that each
// texel costs a few additions whatever the radius. Integer sums either way:
// the order does not change them.
void boxBlur(TextureLayer* target, float radius) {
    uint32_t* boxBlurResult = textureJobHere->boxBlurResult;
    int32_t* boxRowSums = textureJobHere->boxRowSums;
    int32_t n = truncInt(extendedFloor(real(radius) - real(0.5)));
    uint32_t* t = target->texels;
    if (n <= 0) {
        memset(t, 0, layerBytes);
        return;
    }
    // Beyond 2^20 (a radius of a million texels) the sums would leave 64
    // bits; every such window holds the whole layer thousands of times over.
    if (n > (1 << 20)) n = 1 << 20;
    if (n <= 4) {
        // Small windows, as the script uses: the sums taken directly.
        int32_t area = 4 * n * n;
        for (int32_t y = 0; y < 256; ++y)
            for (int32_t x = 0; x < 256; ++x) {
                int32_t s[3] = {};
                for (int32_t j = -n; j < n; ++j)
                    for (int32_t i = -n; i < n; ++i) {
                        uint32_t c = texelAt(t, x + i, y + j);
                        s[0] += redOf(c), s[1] += greenOf(c), s[2] += blueOf(c);
                    }
                boxBlurResult[y * 256 + x] = packRgb(s[0] / area, s[1] / area, s[2] / area);
            }
        memcpy(t, boxBlurResult, layerBytes);
        return;
    }
    int64_t span = 2 * int64_t(n), area = span * span;
    memset(boxBlurResult, 0, layerBytes);
    for (int32_t ch = 0; ch < 3; ++ch) {
        int32_t shift = 16 - 8 * ch;
        for (int32_t y = 0; y < 256; ++y) {
            const uint32_t* row = t + y * 256;
            wrappedWindowSums<int32_t>(span, n, [row, shift](int32_t i) { return int32_t(row[i] >> shift & 255); },
                                       boxRowSums + y * 256);
        }
        for (int32_t x = 0; x < 256; ++x) {
            int64_t column[256];
            wrappedWindowSums<int64_t>(
                span, n, [x, boxRowSums](int32_t j) { return int64_t(boxRowSums[j * 256 + x]); }, column);
            for (int32_t y = 0; y < 256; ++y) boxBlurResult[y * 256 + x] |= uint32_t(column[y] / area) << shift;
        }
    }
    memcpy(t, boxBlurResult, layerBytes);
}

void gaussianBlur(TextureLayer* target, float sigma) {
    // A black layer stays black: its transform is zero throughout, and a
    // zero (of either sign) times 255 truncates to 0.
    bool black = true;
    for (int32_t i = 0; i < layerTexels && black; ++i) black = (target->texels[i] & 0xFFFFFF) == 0;
    if (black) {
        memset(target->texels, 0, layerBytes);
        return;
    }
    float* blueGreen = reinterpret_cast<float*>(textureJobHere->work.scratch[0]);
    float* red = reinterpret_cast<float*>(textureJobHere->work.scratch[1]);
    float* column = reinterpret_cast<float*>(textureJobHere->work.scratch[2]);
    uint32_t* t = target->texels;
    for (int32_t i = 0; i < layerTexels; ++i) {
        blueGreen[2 * i] = float(real(blueOf(t[i])) * byteToUnit);
        blueGreen[2 * i + 1] = float(real(greenOf(t[i])) * byteToUnit);
        red[2 * i] = float(real(redOf(t[i])) * byteToUnit);
        red[2 * i + 1] = 0.0f;
    }
    fftFilterGaussian(blueGreen, 256, 256, sigma, sigma, column);
    fftFilterGaussian(red, 256, 256, sigma, sigma, column);
    for (int32_t i = 0; i < layerTexels; ++i)
        t[i] = packRgb(truncClamp(real(red[2 * i]) * 255), truncClamp(real(blueGreen[2 * i + 1]) * 255),
                       truncClamp(real(blueGreen[2 * i]) * 255));
}

// Each tap is exact in double precision, so it equals the extended-precision
// sum and avoids the x87 conversions: a channel (8 bits) times a float weight
// (24 bits) is exact, and adding it to the accumulator (|acc| < 2^12 for the
// emboss kernel) spans at most 12 + 24 bits of the 53 available.
static void convolve5x5(TextureLayer* target, const float kernel[25]) {
    uint32_t* t = target->texels;
    uint32_t* result = reinterpret_cast<uint32_t*>(textureJobHere->work.scratch[0]);
    struct Tap {
        int32_t dx, dy;
        float weight;
        int32_t whole;  // the weight when it is a whole number (|w| < 2^15), else 0
    } taps[25];
    int32_t tapCount = 0;
    for (int32_t j = 0; j < 5; ++j)
        for (int32_t i = 0; i < 5; ++i) {
            float w = kernel[j * 5 + i];
            if (w == 0) continue;
            bool whole = w > -32768 && w < 32768 && w == float(int32_t(w));
            taps[tapCount++] = {i - 2, j - 2, w, whole ? int32_t(w) : 0};
        }
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            int32_t acc[3] = {};
            for (int32_t k = 0; k < tapCount; ++k) {
                uint32_t c = texelAt(t, x + taps[k].dx, y + taps[k].dy);
                if (int32_t w = taps[k].whole) {
                    // A whole weight keeps the accumulator whole: nothing to truncate.
                    acc[0] += redOf(c) * w, acc[1] += greenOf(c) * w, acc[2] += blueOf(c) * w;
                    continue;
                }
                double w = taps[k].weight;
                acc[0] = int32_t(acc[0] + redOf(c) * w);
                acc[1] = int32_t(acc[1] + greenOf(c) * w);
                acc[2] = int32_t(acc[2] + blueOf(c) * w);
            }
            result[y * 256 + x] = packRgb(clampChannel(acc[0]), clampChannel(acc[1]), clampChannel(acc[2]));
        }
    memcpy(t, result, layerBytes);
}

void emboss(TextureLayer* target) {
    static const float kernel[25] = {
        0, 0,  0,    0, 0,  //
        0, -2, -1,   0, 0,  //
        0, -1, 0.9f, 1, 0,  //
        0, 0,  1,    2, 0,  //
        0, 0,  0,    0, 0,  //
    };
    convolve5x5(target, kernel);
}

void tile2x2(TextureLayer* target) {
    uint32_t* t = target->texels;
    uint32_t* result = reinterpret_cast<uint32_t*>(textureJobHere->work.scratch[0]);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) result[y * 256 + x] = texelAt(t, 2 * x, 2 * y);
    memcpy(t, result, layerBytes);
}

void invert(TextureLayer* target) {
    for (int32_t i = 0; i < layerTexels; ++i) target->texels[i] = ~target->texels[i];
}

void greyscale(TextureLayer* target) {
    for (int32_t i = 0; i < layerTexels; ++i) {
        uint32_t c = target->texels[i];
        int32_t v = truncClamp(real(greenOf(c)) * 0.59 + real(redOf(c)) * 0.3 + real(blueOf(c)) * 0.11);
        target->texels[i] = packRgb(v, v, v);
    }
}

void contrastBrightness(TextureLayer* target, int32_t contrast, int32_t brightness) {
    for (int32_t i = 0; i < layerTexels; ++i) {
        uint32_t c = target->texels[i];
        int32_t v[3] = {redOf(c), greenOf(c), blueOf(c)};
        for (int32_t ch = 0; ch < 3; ++ch) {
            if (contrast != 256) v[ch] = (((v[ch] - 127) * contrast) >> 8) + 127;
            v[ch] = clampChannel(v[ch] + brightness);
        }
        target->texels[i] = packRgb(v[0], v[1], v[2]);
    }
}

static uint32_t hsvAdjustTexel(uint32_t c, float hueShift, float satScale, float valScale) {
    float r = float(real(redOf(c)) * byteToUnit);
    float g = float(real(greenOf(c)) * byteToUnit);
    float b = float(real(blueOf(c)) * byteToUnit);
    float h, s, v;
    rgbToHsv(r, g, b, &h, &s, &v);
    h = float(real(h) + hueShift);
    s = float(real(s) * satScale);
    v = float(real(v) * valScale);
    hsvToRgb(h, s, v, &r, &g, &b);
    return packRgb(truncClamp(real(r) * 255), truncClamp(real(g) * 255), truncClamp(real(b) * 255));
}

// The result depends on the colour alone, and neighbouring texels often
// share one: a direct-mapped table of 65,536 colours in scratch buffer 0
// remembers the latest result per slot (key: the colour with bit 31 set).
void hsvAdjust(TextureLayer* target, float hueShift, float satScale, float valScale) {
    uint32_t* keys = reinterpret_cast<uint32_t*>(textureJobHere->work.scratch[0]);
    uint32_t* results = keys + layerTexels;
    memset(keys, 0, layerBytes);
    for (int32_t i = 0; i < layerTexels; ++i) {
        uint32_t colour = target->texels[i] & 0xFFFFFF;
        uint32_t slot = (colour * 2654435761u) >> 16;
        if (keys[slot] != (colour | 0x80000000u)) {
            keys[slot] = colour | 0x80000000u;
            results[slot] = hsvAdjustTexel(colour, hueShift, satScale, valScale);
        }
        target->texels[i] = results[slot];
    }
}
