// What the renderer's own sources share and its tests reach: the integer
// helpers for the show's exact arithmetic, and the pixel kernels with their
// plain reference versions next to the vector versions that must give the same
// bytes. The kernel set is chosen once (renderKernels); tests may point it at
// either table.
#pragma once

#include <cstdint>

#include "base/vector_isa.h"

// ---- exact arithmetic ---------------------------------------------------------
// The show relies on 32-bit wrap-around and on shifting negative values; both
// go through unsigned arithmetic here so that C++ sees no undefined behaviour.
inline int32_t shiftLeft(int32_t value, int count) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) << count);
}
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// 64-bit product shifted right arithmetically by 16, low 32 bits kept.
inline int32_t mulShift16(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}
// Real to int32 the way the processor converts, rounding to nearest even; a
// result that does not fit (or NaN) gives 0x80000000.
// The plain form rounds through the double itself: nearest-even is the
// default rounding mode, as the vector unit's.
inline int32_t roundToInt32Plain(double value) {
    double whole = __builtin_nearbyint(value);
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return INT32_MIN;
    return static_cast<int32_t>(whole);
}
#if KELVARIN_SSE2
inline int32_t roundToInt32(double value) { return _mm_cvtsd_si32(_mm_set_sd(value)); }
#else
inline int32_t roundToInt32(double value) { return roundToInt32Plain(value); }
#endif

// A float 3 x 4 matrix as 16.16 entries, each rounded to nearest.
inline void toFixedMatrix(int32_t* out, const float* m) {
    for (int i = 0; i < 12; ++i) out[i] = roundToInt32(static_cast<double>(m[i]) * 65536.0);
}

// Per-byte helpers of the plain reference kernels.
inline uint32_t byteOf(uint32_t word, int index) { return (word >> (8 * index)) & 255; }

uint32_t saturatingAddBytes(uint32_t a, uint32_t b);
uint32_t saturatingSubBytes(uint32_t a, uint32_t b);

// ---- kernels ---------------------------------------------------------------------
// A span of the triangle rasteriser or of a surface block row: `count`
// pixels from `target`, texture coordinates stepped as 16-bit values made of
// bits 8..23 of the 16.16 coordinate (column = high byte of u16, row = high
// byte of v16).
struct SpanCoords {
    uint32_t u, v, s, t;      // 16-bit stepped values (8.8)
    uint32_t du, dv, ds, dt;  // their steps (8.8, wrapping)
};
using SpanFiller = void (*)(uint32_t* target, int32_t count, SpanCoords coords,
                            const uint32_t* texture, const uint32_t* envTexture);

// Fill rules of the rasteriser, by spanRuleIndex().
enum SpanRule {
    spanCopy,           // T
    spanAdd,            // sat(pixel + T)
    spanEnvAverage,     // (T + E) >> 1
    spanEnvAdd,         // sat(T + E)
    spanEnvAddToFrame,  // sat(sat(T + E) + pixel)
    spanRuleCount,
};

// A row of 8 x 8 blocks of the surface ray-caster is given by two rows of
// its grid: the 16.16 texture coordinates at the blocks' top corners and at
// their bottom corners, count + 1 of each. Down a block's left and right
// edges the coordinates step by the floor of an eighth of the difference
// from top to bottom; along each pixel row of a block by an eighth of the
// difference from its left end to its right end, in 8.8.
struct BlockGridRows {
    const int32_t* topU;
    const int32_t* topV;
    const int32_t* bottomU;
    const int32_t* bottomV;
};

struct RenderKernels {
    // frame = (frame + 3 * previous) >> 2 per byte
    void (*motionBlend)(uint32_t* frame, const uint32_t* previous, int32_t count);
    void (*crossFade)(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t count,
                      int32_t t);
    void (*alphaGlow)(uint32_t* frame, int32_t count);
    // pixels[i] = sat(pixels[i] + colour) per byte
    void (*addColour)(uint32_t* pixels, int32_t count, uint32_t colour);
    // every byte of every pixel one lower, held at 0
    void (*fadeByOne)(uint32_t* pixels, int32_t count);
    SpanFiller spans[spanRuleCount];
    // Sprite line: target[i] op= texture row[(u + i * du) >> 16 & 255]
    void (*spriteLine[2])(uint32_t* target, int32_t count, const uint32_t* textureRow,
                          uint32_t u, uint32_t du);
    // A row of `count` surface blocks side by side, 8 lines of 8 pixels
    // each from `target` (blendMode 0 copy, 1 modulate). The blocks are
    // filled line by line, which keeps the frame writes sequential; each
    // pixel depends only on its block's corners and its place in the block.
    void (*blockRow[2])(uint32_t* target, BlockGridRows grid, int32_t count, const uint32_t* texture);
};

extern const RenderKernels plainKernels;
extern const RenderKernels vectorKernels;
extern const RenderKernels* renderKernels;

// Frame geometry used across the renderer.
constexpr int32_t screenWidth = 320;
constexpr int32_t screenHeight = 200;
constexpr int32_t screenPixels = screenWidth * screenHeight;
constexpr int32_t texturePixels = 65536;

void* renderAlloc(uint32_t size);  // zero-filled arena memory

// The surface ray-caster's grid of texture coordinates (16.16 texels) for
// screen positions (8c, 8r), left by the last surface drawn.
constexpr int rayGridColumns = 41;
constexpr int rayGridRows = 26;
extern int32_t rayGridU[rayGridRows][rayGridColumns];
extern int32_t rayGridV[rayGridRows][rayGridColumns];
