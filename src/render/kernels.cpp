// The renderer's per-pixel loops: the plain reference versions, one byte at a
// time, and vector versions (SSE2 on x86, NEON on ARM) that work on four
// channels (and where it pays on four pixels) at once and must give
// identical bytes. The tests compare the two tables on random data. The
// vector versions are built where the compiler targets that unit
// (base/vector_isa.h).
#include "render/internal.h"

// Blends and fills runs of packed four-byte pixels, once in per-byte loops that fix the expected
// result and again in SSE2 or NEON loops that take several pixels per step. A vector kernel works
// through the whole groups first and then finishes the remaining pixels or blocks one at a time,
// mostly by calling its plain counterpart with the pointers and coordinates moved on. Texture
// lookups wrap in a 256 x 256 image, because coordinates are held modulo 2^16 and only their high
// bytes form the index. The finished kernels are gathered in two tables of function pointers, and
// renderKernels starts out pointing at the vector table.
uint32_t saturatingAddBytes(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t sum = byteOf(a, i) + byteOf(b, i);
        result |= (sum > 255 ? 255 : sum) << (8 * i);
    }
    return result;
}

uint32_t saturatingSubBytes(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        // The bytes are subtracted as signed values so that a negative difference can be seen and
        // held at 0: 3 - 5 gives -2 and stores 0. In unsigned arithmetic it would wrap to a huge
        // number and spill over the other channels.
        int32_t difference = static_cast<int32_t>(byteOf(a, i)) - static_cast<int32_t>(byteOf(b, i));
        result |= static_cast<uint32_t>(difference < 0 ? 0 : difference) << (8 * i);
    }
    return result;
}

namespace {

// ---- plain reference kernels -------------------------------------------------

void motionBlendPlain(uint32_t* frame, const uint32_t* previous, int32_t count) {
    // The weighted sum is at most 255 + 3 * 255 = 1020, which shifted by 2 is 255, so no channel
    // can carry into the next. A frame byte of 10 over a previous byte of 20 gives 70 >> 2 = 17.
    for (int32_t p = 0; p < count; ++p) {
        uint32_t result = 0;
        for (int i = 0; i < 4; ++i)
            result |= ((byteOf(frame[p], i) + 3 * byteOf(previous[p], i)) >> 2) << (8 * i);
        frame[p] = result;
    }
}

// t must lie in 0..256: 0 gives b, 256 gives a, and anything between stays within a byte. Outside
// that range a result could exceed eight bits and be ORed into the neighbouring channels. Because
// the shift floors, a = 10, b = 11, t = 128 gives 11 + (-128 >> 8) = 10, not 11.
void crossFadePlain(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t count, int32_t t) {
    for (int32_t p = 0; p < count; ++p) {
        uint32_t result = 0;
        for (int i = 0; i < 4; ++i) {
            int32_t ba = static_cast<int32_t>(byteOf(a[p], i));
            int32_t bb = static_cast<int32_t>(byteOf(b[p], i));
            // floor((a - b) * t / 256): an arithmetic shift floors
            result |= static_cast<uint32_t>(bb + (((ba - bb) * t) >> 8)) << (8 * i);
        }
        dst[p] = result;
    }
}

void alphaGlowPlain(uint32_t* frame, int32_t count) {
    for (int32_t p = 0; p < count; ++p) {
        // The multiplication copies the top byte into the three bytes below it and leaves the
        // product's own top byte 0, so the addition brightens the colour and keeps alpha as it
        // was. Pixel 0x40102030 gets 0x00404040 added and becomes 0x40506070.
        uint32_t alpha = frame[p] >> 24;
        frame[p] = saturatingAddBytes(frame[p], alpha * 0x010101u);
    }
}

void addColourPlain(uint32_t* pixels, int32_t count, uint32_t colour) {
    for (int32_t p = 0; p < count; ++p) pixels[p] = saturatingAddBytes(pixels[p], colour);
}

void fadeByOnePlain(uint32_t* pixels, int32_t count) {
    // The constant holds a 1 in each of the four bytes, so the top byte fades along with the
    // colours.
    for (int32_t p = 0; p < count; ++p) pixels[p] = saturatingSubBytes(pixels[p], 0x01010101u);
}

// Both coordinates are 8.8 with the fraction dropped. The row is masked here but the column is
// only shifted, so u16 must already be below 65536 or the index leaves the texture. For u16 =
// 0x0380 and v16 = 0x0240 the index is 0x0203, row 2, column 3.
inline uint32_t texelAt(const uint32_t* texture, uint32_t u16, uint32_t v16) {
    return texture[(v16 & 0xFF00) | (u16 >> 8)];
}

// The masks keep the range texelAt needs and make the texture repeat at its edges. A negative step
// is held as its 16-bit complement: 0xFF00 is one texel back, so 0x0080 steps to 0xFF80, which is
// column 255.
inline void stepCoords(SpanCoords& c) {
    c.u = (c.u + c.du) & 0xFFFF;
    c.v = (c.v + c.dv) & 0xFFFF;
    c.s = (c.s + c.ds) & 0xFFFF;
    c.t = (c.t + c.dt) & 0xFFFF;
}

// Rounds down, so 5 and 6 average to 5. The vector versions have to round the same way to give
// equal bytes.
uint32_t averageBytes(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) result |= ((byteOf(a, i) + byteOf(b, i)) >> 1) << (8 * i);
    return result;
}

template <SpanRule rule>
uint32_t spanPixelPlain(uint32_t pixel, uint32_t texel, uint32_t env) {
    // The rule is a template argument, so each instance has a single path through the switch. The
    // default branch serves spanEnvAddToFrame.
    switch (rule) {
    case spanCopy: return texel;
    case spanAdd: return saturatingAddBytes(pixel, texel);
    case spanEnvAverage: return averageBytes(texel, env);
    case spanEnvAdd: return saturatingAddBytes(texel, env);
    default: return saturatingAddBytes(saturatingAddBytes(texel, env), pixel);
    }
}

template <SpanRule rule>
void spanPlain(uint32_t* target, int32_t count, SpanCoords c, const uint32_t* texture,
               const uint32_t* envTexture) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t texel = texelAt(texture, c.u, c.v);
        // This comparison relies on the order of SpanRule: spanCopy and spanAdd come before
        // spanEnvAverage and never read envTexture, the later rules do. A rule added to the enum
        // must go on the correct side of that boundary.
        uint32_t env = rule >= spanEnvAverage ? texelAt(envTexture, c.s, c.t) : 0;
        target[i] = spanPixelPlain<rule>(target[i], texel, env);
        stepCoords(c);
    }
}

template <int subtract>
void spriteLinePlain(uint32_t* target, int32_t count, const uint32_t* textureRow, uint32_t u,
                     uint32_t du) {
    for (int32_t i = 0; i < count; ++i) {
        // The mask repeats the 256-texel row. The 32-bit wrap of u does no harm, since 2^32 is a
        // whole number of rows in 16.16. From u = 0x00FF8000 with du = 0x00010000 the columns read
        // are 255 and then 0.
        uint32_t texel = textureRow[(u >> 16) & 255];
        target[i] = subtract ? saturatingSubBytes(target[i], texel) : saturatingAddBytes(target[i], texel);
        u += du;
    }
}

// 16-bit 8.8 coordinate (bits 8..23) of a 16.16 value
inline uint32_t stepped(int32_t value) { return (static_cast<uint32_t>(value) >> 8) & 0xFFFF; }

// 32-bit wrapping difference shifted right arithmetically by 3.
inline int32_t eighth(int32_t to, int32_t from) { return wrapSub(to, from) >> 3; }

// Block b's corners and their steps per line.
struct BlockCorners {
    // The corner values are 16.16 coordinates on the block's top edge; the bottom corners survive
    // only through the steps. The steps are floored eighths, so a difference of 10 steps by 1 and
    // one of -10 steps by -2.
    int32_t leftU, rightU, leftStepU, rightStepU;
    int32_t leftV, rightV, leftStepV, rightStepV;
};

// Reads grid entries b and b + 1, which is why a row of count blocks needs count + 1 entries in
// each array. The right edge of block b gets the same start and step as the left edge of block b +
// 1, so the texture meets at the seam.
inline BlockCorners blockCorners(const BlockGridRows& g, int32_t b) {
    BlockCorners c;
    c.leftU = g.topU[b], c.rightU = g.topU[b + 1];
    c.leftV = g.topV[b], c.rightV = g.topV[b + 1];
    c.leftStepU = eighth(g.bottomU[b], c.leftU);
    c.rightStepU = eighth(g.bottomU[b + 1], c.rightU);
    c.leftStepV = eighth(g.bottomV[b], c.leftV);
    c.rightStepV = eighth(g.bottomV[b + 1], c.rightV);
    return c;
}

// The block's row y: its left end and its step per pixel, both stepped.
inline void blockRowCoords(const BlockCorners& b, int y, SpanCoords& c) {
    // The line number is made unsigned so that the products and sums below wrap modulo 2^32. That
    // equals adding the step y times, which is how the vector kernels reach the same line.
    uint32_t rows = static_cast<uint32_t>(y);
    int32_t leftU = static_cast<int32_t>(static_cast<uint32_t>(b.leftU) + rows * static_cast<uint32_t>(b.leftStepU));
    int32_t rightU = static_cast<int32_t>(static_cast<uint32_t>(b.rightU) + rows * static_cast<uint32_t>(b.rightStepU));
    int32_t leftV = static_cast<int32_t>(static_cast<uint32_t>(b.leftV) + rows * static_cast<uint32_t>(b.leftStepV));
    int32_t rightV = static_cast<int32_t>(static_cast<uint32_t>(b.rightV) + rows * static_cast<uint32_t>(b.rightStepV));
    c.u = stepped(leftU);
    c.v = stepped(leftV);
    // The step is taken from the two ends of this very line, so it can change from line to line.
    // An arithmetic shift by 3 followed by the 8 in stepped() amounts to one shift by 11. A width
    // of 0x00080000, eight texels, gives 0x0100, one texel per pixel.
    c.du = stepped(wrapSub(rightU, leftU) >> 3);
    c.dv = stepped(wrapSub(rightV, leftV) >> 3);
    // Blocks use no second texture, but stepCoords advances all four coordinates, so these need
    // defined values.
    c.s = c.t = c.ds = c.dt = 0;
}

// Dividing by 256 rather than 255 means that even a full byte darkens slightly: 255 * 255 >> 8 is
// 254, and a texel byte of 255 over a pixel byte of 128 gives 127.
inline uint32_t modulateBytes(uint32_t texel, uint32_t pixel) {
    uint32_t result = 0;
    for (int k = 0; k < 4; ++k) result |= ((byteOf(texel, k) * byteOf(pixel, k)) >> 8) << (8 * k);
    return result;
}

// Line y of block b, 8 pixels at row.
template <int modulate>
inline void blockLinePlain(uint32_t* row, const BlockGridRows& grid, int32_t b, int32_t y,
                           const uint32_t* texture) {
    SpanCoords c;
    // The corners are worked out afresh for each line, so a line depends on no earlier call. This
    // lets the vector kernels use the function for single leftover blocks in the middle of their
    // own line loop.
    blockRowCoords(blockCorners(grid, b), y, c);
    for (int i = 0; i < 8; ++i) {
        uint32_t texel = texelAt(texture, c.u, c.v);
        // Modulating reads the pixel it overwrites, so each line of a block must be drawn exactly
        // once per pass; a second call would darken it again.
        row[i] = modulate ? modulateBytes(texel, row[i]) : texel;
        stepCoords(c);
    }
}

template <int modulate>
void blockRowPlain(uint32_t* target, BlockGridRows grid, int32_t count, const uint32_t* texture) {
    // Lines of the target lie screenWidth pixels apart whatever count is, so target must point
    // into a buffer with that pitch and have eight lines available.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t b = 0; b < count; ++b)
            blockLinePlain<modulate>(target + y * screenWidth + 8 * b, grid, b, y, texture);
}

#if KELVARIN_SSE2
// ---- SSE2 kernels ---------------------------------------------------------------

inline __m128i load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Loads and stores are the unaligned forms because spans may start at any pixel, not just at a
// 16-byte boundary.
inline void store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// The value goes into the lowest lane and the other three become 0. Together with store1 this lets
// a single pixel run through the same arithmetic as four.
inline __m128i load1(uint32_t v) { return _mm_cvtsi32_si128(static_cast<int32_t>(v)); }
inline uint32_t store1(__m128i v) { return static_cast<uint32_t>(_mm_cvtsi128_si32(v)); }

// (n + 3p) >> 2 = floor((floor((n + p) / 2) + p) / 2): with n + p = 2k + e,
// (n + 3p) / 4 = (k + p) / 2 + e / 4, and e / 4 never carries past a half.
// floor((a + b) / 2) per byte without widening
inline __m128i averageFloor(__m128i a, __m128i b) {
    // The SSE2 average rounds up, so 1 is taken off wherever the sum is odd, which the lowest bit
    // of a ^ b shows. For 5 and 6 the average is 6, the exclusive or is 3, its low bit is 1, and
    // the result is 5.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}


void motionBlendSse2(uint32_t* frame, const uint32_t* previous, int32_t count) {
    int32_t p = 0;
    for (; p + 8 <= count; p += 8) {
        __m128i n0 = load4(frame + p), o0 = load4(previous + p);
        __m128i n1 = load4(frame + p + 4), o1 = load4(previous + p + 4);
        // With a frame byte of 10 and a previous byte of 20, the inner average is 15 and the outer
        // one 17, as in the plain version. Averaging with the previous frame twice is what gives
        // it the weight of three quarters.
        store4(frame + p, averageFloor(averageFloor(n0, o0), o0));
        store4(frame + p + 4, averageFloor(averageFloor(n1, o1), o1));
    }
    // The remaining 0 to 7 pixels go to the plain loop, which does nothing when the count left is
    // 0.
    motionBlendPlain(frame + p, previous + p, count - p);
}

// b + floor((a - b) * t / 256) = (a * t + b * (256 - t)) >> 8: b * 256 is a
// whole multiple of 256, so the floor is the same, and both products and
// their sum stay within 0..65280, unsigned 16-bit lanes.
void crossFadeSse2(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t count, int32_t t) {
    const __m128i zero = _mm_setzero_si128();
    // The two weights add up to 256, and t must be in 0..256 as for the plain version. The largest
    // sum, 255 * 256 = 65280, fits only if the lanes are read as unsigned.
    const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(t));
    const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(256 - t));
    int32_t p = 0;
    for (; p + 4 <= count; p += 4) {
        __m128i va = load4(a + p), vb = load4(b + p);
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), wa),
                                   _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), wb));
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), wa),
                                   _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), wb));
        // The shift must be the logical one, because sums above 32767 would count as negative in
        // an arithmetic shift. Afterwards every lane is at most 255, so the saturating pack
        // changes nothing.
        store4(dst + p, _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
    }
    crossFadePlain(a + p, b + p, dst + p, count - p, t);
}

// Copies alpha into the three lower bytes with shifts, since SSE2 has no instruction for the low
// half of a 32-bit multiplication. The top byte stays 0, which leaves alpha untouched in the
// addition.
inline __m128i alphaToColour(__m128i pixels) {
    __m128i alpha = _mm_srli_epi32(pixels, 24);
    return _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(alpha, 8)), _mm_slli_epi32(alpha, 16));
}

void alphaGlowSse2(uint32_t* frame, int32_t count) {
    int32_t p = 0;
    for (; p + 4 <= count; p += 4) {
        __m128i v = load4(frame + p);
        store4(frame + p, _mm_adds_epu8(v, alphaToColour(v)));
    }
    alphaGlowPlain(frame + p, count - p);
}

void addColourSse2(uint32_t* pixels, int32_t count, uint32_t colour) {
    // The colour is repeated as a whole 32-bit word, so each of its bytes meets the same channel
    // in all four pixels.
    const __m128i add = _mm_set1_epi32(static_cast<int32_t>(colour));
    int32_t p = 0;
    for (; p + 4 <= count; p += 4) store4(pixels + p, _mm_adds_epu8(load4(pixels + p), add));
    addColourPlain(pixels + p, count - p, colour);
}

void fadeByOneSse2(uint32_t* pixels, int32_t count) {
    const __m128i one = _mm_set1_epi8(1);
    int32_t p = 0;
    for (; p + 4 <= count; p += 4) store4(pixels + p, _mm_subs_epu8(load4(pixels + p), one));
    fadeByOnePlain(pixels + p, count - p);
}

template <SpanRule rule>
inline __m128i spanPixelSse2(__m128i pixel, __m128i texel, __m128i env) {
    switch (rule) {
    case spanCopy: return texel;
    case spanAdd: return _mm_adds_epu8(pixel, texel);
    // The plain _mm_avg_epu8 would not do here: it rounds up and would differ from averageBytes
    // whenever a sum is odd.
    case spanEnvAverage: return averageFloor(texel, env);
    case spanEnvAdd: return _mm_adds_epu8(texel, env);
    default: return _mm_adds_epu8(_mm_adds_epu8(texel, env), pixel);
    }
}

// Eight texel indices at once: coordinate i of a span is u0 + i * du modulo
// 2^16, so 16-bit lanes give the same stepped values as the serial walk.
struct IndexLanes {
    // u and v hold the coordinates of the next eight pixels, one per lane; du8 and dv8 move all
    // lanes on by eight pixels.
    __m128i u, v, du8, dv8;
    IndexLanes(uint32_t u0, uint32_t v0, uint32_t du, uint32_t dv) {
        const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        // Lane k starts at u0 + k * du, cut to 16 bits. With u0 = 0x0080 and du = 0x0040 the lanes
        // run 0x0080, 0x00C0, 0x0100 and so on, reading columns 0, 0, 1, 1, 1, 1, 2, 2.
        u = _mm_add_epi16(_mm_set1_epi16(int16_t(u0)), _mm_mullo_epi16(lane, _mm_set1_epi16(int16_t(du))));
        v = _mm_add_epi16(_mm_set1_epi16(int16_t(v0)), _mm_mullo_epi16(lane, _mm_set1_epi16(int16_t(dv))));
        du8 = _mm_set1_epi16(int16_t(du * 8));
        dv8 = _mm_set1_epi16(int16_t(dv * 8));
    }
    // (v & 0xFF00) | (u >> 8) for the next eight pixels
    void next(uint16_t* index) {
        // u is shifted logically so that columns 128 to 255 do not smear a sign bit into the row
        // part of the index.
        __m128i i = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xFF00))), _mm_srli_epi16(u, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index), i);
        u = _mm_add_epi16(u, du8);
        v = _mm_add_epi16(v, dv8);
    }
};

// A 16-bit index cannot go beyond the 65536 texels of a texture, so no range check is needed. SSE2
// has no gather instruction, hence the four separate reads.
inline __m128i gather4(const uint32_t* texture, const uint16_t* index) {
    return _mm_setr_epi32(int32_t(texture[index[0]]), int32_t(texture[index[1]]), int32_t(texture[index[2]]),
                          int32_t(texture[index[3]]));
}

template <SpanRule rule>
void spanSse2(uint32_t* target, int32_t count, SpanCoords c, const uint32_t* texture,
              const uint32_t* envTexture) {
    constexpr bool usesEnv = rule >= spanEnvAverage;
    // Only these two rules combine with what is already in the frame; the others skip the load and
    // pass zeros that spanPixelSse2 ignores.
    constexpr bool readsPixel = rule == spanAdd || rule == spanEnvAddToFrame;
    int32_t i = 0;
    if (count >= 8) {
        IndexLanes tex(c.u, c.v, c.du, c.dv);
        IndexLanes env(c.s, c.t, c.ds, c.dt);
        alignas(16) uint16_t ti[8], ei[8];
        for (; i + 8 <= count; i += 8) {
            tex.next(ti);
            if (usesEnv) env.next(ei);
            for (int half = 0; half < 8; half += 4) {
                __m128i t = gather4(texture, ti + half);
                __m128i e = usesEnv ? gather4(envTexture, ei + half) : _mm_setzero_si128();
                __m128i pixel = readsPixel ? load4(target + i + half) : _mm_setzero_si128();
                store4(target + i + half, spanPixelSse2<rule>(pixel, t, e));
            }
        }
        // Moves the serial coordinates past the pixels already drawn, so that the loop below
        // continues without a seam. The products may wrap at 2^32, since only the low 16 bits
        // count. After 16 pixels with du = 0x0140, u has moved by 0x1400, 20 texels.
        uint32_t done = static_cast<uint32_t>(i);
        c.u = (c.u + done * c.du) & 0xFFFF;
        c.v = (c.v + done * c.dv) & 0xFFFF;
        c.s = (c.s + done * c.ds) & 0xFFFF;
        c.t = (c.t + done * c.dt) & 0xFFFF;
    }
    // Draws the last pixels, or the whole span if it is shorter than eight, through the same
    // spanPixelSse2 with one pixel in the lowest lane.
    for (; i < count; ++i) {
        uint32_t env = usesEnv ? texelAt(envTexture, c.s, c.t) : 0;
        target[i] = store1(spanPixelSse2<rule>(load1(target[i]), load1(texelAt(texture, c.u, c.v)),
                                               load1(env)));
        stepCoords(c);
    }
}

template <int subtract>
void spriteLineSse2(uint32_t* target, int32_t count, const uint32_t* textureRow, uint32_t u,
                    uint32_t du) {
    // The four texels go straight into a register: storing them to memory
    // and reading them back as one 16-byte word stalls, the store cannot be
    // forwarded to the wider load.
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint32_t t0 = textureRow[(u >> 16) & 255];
        uint32_t t1 = textureRow[((u + du) >> 16) & 255];
        uint32_t t2 = textureRow[((u + 2 * du) >> 16) & 255];
        uint32_t t3 = textureRow[((u + 3 * du) >> 16) & 255];
        // u always stands at the first texel not yet drawn, so it can be handed to the plain loop
        // for the last 0 to 3 pixels.
        u += 4 * du;
        __m128i pixel = load4(target + i);
        __m128i texel = _mm_setr_epi32(int32_t(t0), int32_t(t1), int32_t(t2), int32_t(t3));
        store4(target + i, subtract ? _mm_subs_epu8(pixel, texel) : _mm_adds_epu8(pixel, texel));
    }
    spriteLinePlain<subtract>(target + i, count - i, textureRow, u, du);
}

// Four blocks at a time, one block per 32-bit lane. The coordinates of each
// grid column go down a line at a time by adding their step, the same as
// top + y * step modulo 2^32. Along a line, pixel i of a block has
// u0 + i * du modulo 2^16, and only bits 8..15 of it reach the texel index,
// so the lanes may carry past bit 15. The 32 indices of a line's four
// blocks are made with no multiply, then the texels fetched one by one.
template <int modulate>
void blockRowSse2(uint32_t* target, BlockGridRows grid, int32_t count, const uint32_t* texture) {
    // A full screen line has 320 / 8 = 40 blocks and therefore 41 grid columns. count must not
    // exceed 40; the loop that fills these arrays relies on that and does not check it.
    constexpr int32_t maxColumns = screenWidth / 8 + 1;
    alignas(16) int32_t columnU[maxColumns + 3], columnV[maxColumns + 3];
    alignas(16) int32_t stepU[maxColumns + 3], stepV[maxColumns + 3];
    int32_t groups = count / 4;
    int32_t columns = count + 1;
    for (int32_t c = 0; c < columns; ++c) {
        columnU[c] = grid.topU[c], columnV[c] = grid.topV[c];
        stepU[c] = eighth(grid.bottomU[c], grid.topU[c]);
        stepV[c] = eighth(grid.bottomV[c], grid.topV[c]);
    }
    const __m128i low16 = _mm_set1_epi32(0xFFFF), highByte = _mm_set1_epi32(0xFF00), lowByte = _mm_set1_epi32(0xFF);
    const __m128i zero = _mm_setzero_si128();
    alignas(16) uint32_t index[8][4];
    for (int32_t y = 0; y < 8; ++y) {
        uint32_t* line = target + y * screenWidth;
        for (int32_t g = 0; g < groups; ++g) {
            // Group g starts at column 4 * g, a 16-byte boundary thanks to alignas, so the left
            // corners may use the aligned load. The right corners are the same array read one
            // column further on, which needs the unaligned load. The last column touched is 4 *
            // groups, at most count, which has been filled.
            const __m128i* lu = reinterpret_cast<const __m128i*>(columnU + 4 * g);
            const __m128i* lv = reinterpret_cast<const __m128i*>(columnV + 4 * g);
            __m128i leftU = _mm_load_si128(lu), rightU = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columnU + 4 * g + 1));
            __m128i leftV = _mm_load_si128(lv), rightV = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columnV + 4 * g + 1));
            __m128i u = _mm_srli_epi32(leftU, 8), v = _mm_srli_epi32(leftV, 8);
            // One arithmetic shift by 11 joins the eighth and the drop to 8.8, matching
            // blockRowCoords. The mask then keeps the 16 bits that stepped() would.
            __m128i du = _mm_and_si128(_mm_srai_epi32(_mm_sub_epi32(rightU, leftU), 11), low16);
            __m128i dv = _mm_and_si128(_mm_srai_epi32(_mm_sub_epi32(rightV, leftV), 11), low16);
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) {
                __m128i texelIndex = _mm_or_si128(_mm_and_si128(v, highByte), _mm_and_si128(_mm_srli_epi32(u, 8), lowByte));
                // index[i][j] belongs to pixel i of block j: the lanes run across blocks, while
                // the drawing below takes one block at a time.
                _mm_store_si128(reinterpret_cast<__m128i*>(index[i]), texelIndex);
                u = _mm_add_epi32(u, du);
                v = _mm_add_epi32(v, dv);
            }
            uint32_t* row = line + 32 * g;
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j, row += 8) {
                if (!modulate) {
#pragma GCC unroll 8
                    for (int i = 0; i < 8; ++i) row[i] = texture[index[i][j]];
                    continue;
                }
                // (texel * pixel) >> 8 per byte: the texel's bytes in the high
                // halves of 16-bit lanes, the high half of the product
#pragma GCC unroll 2
                for (int half = 0; half < 8; half += 4) {
                    __m128i texel = _mm_setr_epi32(int32_t(texture[index[half][j]]), int32_t(texture[index[half + 1][j]]),
                                                   int32_t(texture[index[half + 2][j]]),
                                                   int32_t(texture[index[half + 3][j]]));
                    __m128i pixel = load4(row + half);
                    // With the texel byte times 256 in its lane, the upper half of the 32-bit
                    // product is (texel * pixel) >> 8. For 255 and 128 that is 65280 * 128 >> 16 =
                    // 127. The results are at most 254, so the pack does not clamp.
                    __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, texel), _mm_unpacklo_epi8(pixel, zero));
                    __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, texel), _mm_unpackhi_epi8(pixel, zero));
                    store4(row + half, _mm_packus_epi16(lo, hi));
                }
            }
        }
        // The last 0 to 3 blocks start from the grid itself, not from the stepped columns; both
        // give the same coordinates for line y.
        for (int32_t b = 4 * groups; b < count; ++b)
            blockLinePlain<modulate>(line + 8 * b, grid, b, y, texture);
        // The columns move on only after the whole line is drawn, so line y sees the top value
        // plus y steps. All count + 1 columns must move, as the last one is the right edge of the
        // last block.
        for (int32_t c = 0; c < columns; ++c) {
            columnU[c] = wrapAdd(columnU[c], stepU[c]);
            columnV[c] = wrapAdd(columnV[c], stepV[c]);
        }
    }
}

#endif  // KELVARIN_SSE2

#if KELVARIN_NEON
// ---- NEON kernels ---------------------------------------------------------------
// The same steps as the SSE2 kernels; NEON has the per-byte floor average
// (halving add) and the widening byte multiply itself. Only ARMv7 NEON
// operations are used, so 32-bit ARM builds with NEON get them too.

inline uint8x16_t load16(const uint32_t* p) { return vreinterpretq_u8_u32(vld1q_u32(p)); }
inline void store16(uint32_t* p, uint8x16_t v) { vst1q_u32(p, vreinterpretq_u32_u8(v)); }

void motionBlendNeon(uint32_t* frame, const uint32_t* previous, int32_t count) {
    int32_t p = 0;
    for (; p + 8 <= count; p += 8) {
        uint8x16_t n0 = load16(frame + p), o0 = load16(previous + p);
        uint8x16_t n1 = load16(frame + p + 4), o1 = load16(previous + p + 4);
        // The halving add keeps the ninth bit of the sum internally and rounds down, so it needs
        // no correction like the one in averageFloor.
        store16(frame + p, vhaddq_u8(vhaddq_u8(n0, o0), o0));
        store16(frame + p + 4, vhaddq_u8(vhaddq_u8(n1, o1), o1));
    }
    motionBlendPlain(frame + p, previous + p, count - p);
}

// (a * t + b * (256 - t)) >> 8 in unsigned 16-bit lanes, as crossFadeSse2.
void crossFadeNeon(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t count, int32_t t) {
    const uint16x8_t wa = vdupq_n_u16(static_cast<uint16_t>(t));
    const uint16x8_t wb = vdupq_n_u16(static_cast<uint16_t>(256 - t));
    int32_t p = 0;
    for (; p + 4 <= count; p += 4) {
        uint8x16_t va = load16(a + p), vb = load16(b + p);
        uint16x8_t lo = vmlaq_u16(vmulq_u16(vmovl_u8(vget_low_u8(va)), wa), vmovl_u8(vget_low_u8(vb)), wb);
        uint16x8_t hi = vmlaq_u16(vmulq_u16(vmovl_u8(vget_high_u8(va)), wa), vmovl_u8(vget_high_u8(vb)), wb);
        // The narrowing shift keeps bits 8 to 15 of each unsigned lane, so shift and pack are a
        // single step here.
        store16(dst + p, vcombine_u8(vshrn_n_u16(lo, 8), vshrn_n_u16(hi, 8)));
    }
    crossFadePlain(a + p, b + p, dst + p, count - p, t);
}

void alphaGlowNeon(uint32_t* frame, int32_t count) {
    int32_t p = 0;
    for (; p + 4 <= count; p += 4) {
        uint32x4_t v = vld1q_u32(frame + p);
        // The multiplication spreads alpha over the three lower bytes as in alphaGlowPlain; NEON
        // can multiply 32-bit lanes directly.
        uint32x4_t colour = vmulq_n_u32(vshrq_n_u32(v, 24), 0x010101u);
        store16(frame + p, vqaddq_u8(vreinterpretq_u8_u32(v), vreinterpretq_u8_u32(colour)));
    }
    alphaGlowPlain(frame + p, count - p);
}

void addColourNeon(uint32_t* pixels, int32_t count, uint32_t colour) {
    const uint8x16_t add = vreinterpretq_u8_u32(vdupq_n_u32(colour));
    int32_t p = 0;
    for (; p + 4 <= count; p += 4) store16(pixels + p, vqaddq_u8(load16(pixels + p), add));
    addColourPlain(pixels + p, count - p, colour);
}

void fadeByOneNeon(uint32_t* pixels, int32_t count) {
    const uint8x16_t one = vdupq_n_u8(1);
    int32_t p = 0;
    // The saturating subtraction holds bytes that are already 0 at 0 instead of wrapping them to
    // 255.
    for (; p + 4 <= count; p += 4) store16(pixels + p, vqsubq_u8(load16(pixels + p), one));
    fadeByOnePlain(pixels + p, count - p);
}

template <SpanRule rule>
inline uint8x16_t spanPixelNeon(uint8x16_t pixel, uint8x16_t texel, uint8x16_t env) {
    switch (rule) {
    case spanCopy: return texel;
    case spanAdd: return vqaddq_u8(pixel, texel);
    case spanEnvAverage: return vhaddq_u8(texel, env);
    case spanEnvAdd: return vqaddq_u8(texel, env);
    default: return vqaddq_u8(vqaddq_u8(texel, env), pixel);
    }
}

// Eight texel indices at once in 16-bit lanes, as IndexLanes: the shift
// right and insert keeps the high byte of v and puts the high byte of u
// below it.
struct IndexLanesNeon {
    uint16x8_t u, v, du8, dv8;
    IndexLanesNeon(uint32_t u0, uint32_t v0, uint32_t du, uint32_t dv) {
        static const uint16_t laneNumbers[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        const uint16x8_t lane = vld1q_u16(laneNumbers);
        // Multiply and add in one step: lane k becomes u0 + k * du modulo 2^16.
        u = vmlaq_n_u16(vdupq_n_u16(uint16_t(u0)), lane, uint16_t(du));
        v = vmlaq_n_u16(vdupq_n_u16(uint16_t(v0)), lane, uint16_t(dv));
        du8 = vdupq_n_u16(uint16_t(du * 8));
        dv8 = vdupq_n_u16(uint16_t(dv * 8));
    }
    void next(uint16_t* index) {
        // For v = 0x0240 and u = 0x0380 the insert keeps 0x02 from v and puts 0x03 below it,
        // giving index 0x0203 as texelAt does. The index must be stored before the coordinates are
        // advanced.
        vst1q_u16(index, vsriq_n_u16(v, u, 8));
        u = vaddq_u16(u, du8);
        v = vaddq_u16(v, dv8);
    }
};

inline uint8x16_t gather4Neon(const uint32_t* texture, const uint16_t* index) {
    // The first texel is spread over all lanes only to start the vector; lanes 1 to 3 are then
    // replaced.
    uint32x4_t t = vdupq_n_u32(texture[index[0]]);
    t = vsetq_lane_u32(texture[index[1]], t, 1);
    t = vsetq_lane_u32(texture[index[2]], t, 2);
    t = vsetq_lane_u32(texture[index[3]], t, 3);
    return vreinterpretq_u8_u32(t);
}

template <SpanRule rule>
void spanNeon(uint32_t* target, int32_t count, SpanCoords c, const uint32_t* texture,
              const uint32_t* envTexture) {
    constexpr bool usesEnv = rule >= spanEnvAverage;
    constexpr bool readsPixel = rule == spanAdd || rule == spanEnvAddToFrame;
    int32_t i = 0;
    if (count >= 8) {
        IndexLanesNeon tex(c.u, c.v, c.du, c.dv);
        IndexLanesNeon env(c.s, c.t, c.ds, c.dt);
        alignas(16) uint16_t ti[8], ei[8];
        const uint8x16_t zero = vdupq_n_u8(0);
        for (; i + 8 <= count; i += 8) {
            tex.next(ti);
            if (usesEnv) env.next(ei);
            for (int half = 0; half < 8; half += 4) {
                uint8x16_t t = gather4Neon(texture, ti + half);
                uint8x16_t e = usesEnv ? gather4Neon(envTexture, ei + half) : zero;
                uint8x16_t pixel = readsPixel ? load16(target + i + half) : zero;
                store16(target + i + half, spanPixelNeon<rule>(pixel, t, e));
            }
        }
        // The coordinates must be moved on before the plain loop takes over, since it starts from
        // c. A span shorter than eight skips this and is drawn entirely by spanPlain from the
        // original coordinates.
        uint32_t done = static_cast<uint32_t>(i);
        c.u = (c.u + done * c.du) & 0xFFFF;
        c.v = (c.v + done * c.dv) & 0xFFFF;
        c.s = (c.s + done * c.ds) & 0xFFFF;
        c.t = (c.t + done * c.dt) & 0xFFFF;
    }
    spanPlain<rule>(target + i, count - i, c, texture, envTexture);
}

template <int subtract>
void spriteLineNeon(uint32_t* target, int32_t count, const uint32_t* textureRow, uint32_t u,
                    uint32_t du) {
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        uint32x4_t t = vdupq_n_u32(textureRow[(u >> 16) & 255]);
        t = vsetq_lane_u32(textureRow[((u + du) >> 16) & 255], t, 1);
        t = vsetq_lane_u32(textureRow[((u + 2 * du) >> 16) & 255], t, 2);
        t = vsetq_lane_u32(textureRow[((u + 3 * du) >> 16) & 255], t, 3);
        u += 4 * du;
        uint8x16_t pixel = load16(target + i), texel = vreinterpretq_u8_u32(t);
        store16(target + i, subtract ? vqsubq_u8(pixel, texel) : vqaddq_u8(pixel, texel));
    }
    spriteLinePlain<subtract>(target + i, count - i, textureRow, u, du);
}

// Four blocks at a time, one block per 32-bit lane, as blockRowSse2.
template <int modulate>
void blockRowNeon(uint32_t* target, BlockGridRows grid, int32_t count, const uint32_t* texture) {
    // The arrays have the same limit as in blockRowSse2: count may be at most 40, giving 41
    // columns.
    constexpr int32_t maxColumns = screenWidth / 8 + 1;
    alignas(16) int32_t columnU[maxColumns + 3], columnV[maxColumns + 3];
    alignas(16) int32_t stepU[maxColumns + 3], stepV[maxColumns + 3];
    int32_t groups = count / 4;
    int32_t columns = count + 1;
    for (int32_t c = 0; c < columns; ++c) {
        columnU[c] = grid.topU[c], columnV[c] = grid.topV[c];
        stepU[c] = eighth(grid.bottomU[c], grid.topU[c]);
        stepV[c] = eighth(grid.bottomV[c], grid.topV[c]);
    }
    const uint32x4_t low16 = vdupq_n_u32(0xFFFF), highByte = vdupq_n_u32(0xFF00), lowByte = vdupq_n_u32(0xFF);
    alignas(16) uint32_t index[8][4];
    for (int32_t y = 0; y < 8; ++y) {
        uint32_t* line = target + y * screenWidth;
        for (int32_t g = 0; g < groups; ++g) {
            int32x4_t leftU = vld1q_s32(columnU + 4 * g), rightU = vld1q_s32(columnU + 4 * g + 1);
            int32x4_t leftV = vld1q_s32(columnV + 4 * g), rightV = vld1q_s32(columnV + 4 * g + 1);
            uint32x4_t u = vshrq_n_u32(vreinterpretq_u32_s32(leftU), 8);
            uint32x4_t v = vshrq_n_u32(vreinterpretq_u32_s32(leftV), 8);
            // The difference is shifted while its lanes are still signed, so a texture running
            // backwards keeps its negative step. Only then is it viewed as unsigned and cut to 16
            // bits.
            uint32x4_t du = vandq_u32(vreinterpretq_u32_s32(vshrq_n_s32(vsubq_s32(rightU, leftU), 11)), low16);
            uint32x4_t dv = vandq_u32(vreinterpretq_u32_s32(vshrq_n_s32(vsubq_s32(rightV, leftV), 11)), low16);
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) {
                vst1q_u32(index[i], vorrq_u32(vandq_u32(v, highByte), vandq_u32(vshrq_n_u32(u, 8), lowByte)));
                u = vaddq_u32(u, du);
                v = vaddq_u32(v, dv);
            }
            uint32_t* row = line + 32 * g;
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j, row += 8) {
                if (!modulate) {
#pragma GCC unroll 8
                    for (int i = 0; i < 8; ++i) row[i] = texture[index[i][j]];
                    continue;
                }
                // (texel * pixel) >> 8 per byte: the widening multiply, then
                // the high byte of each 16-bit product
#pragma GCC unroll 2
                for (int half = 0; half < 8; half += 4) {
                    uint32x4_t t = vdupq_n_u32(texture[index[half][j]]);
                    t = vsetq_lane_u32(texture[index[half + 1][j]], t, 1);
                    t = vsetq_lane_u32(texture[index[half + 2][j]], t, 2);
                    t = vsetq_lane_u32(texture[index[half + 3][j]], t, 3);
                    uint8x16_t texel = vreinterpretq_u8_u32(t), pixel = load16(row + half);
                    // The largest product, 255 * 255 = 65025, fits a 16-bit lane, so the high byte
                    // taken below is exactly the shift by 8 of modulateBytes.
                    uint16x8_t lo = vmull_u8(vget_low_u8(texel), vget_low_u8(pixel));
                    uint16x8_t hi = vmull_u8(vget_high_u8(texel), vget_high_u8(pixel));
                    store16(row + half, vcombine_u8(vshrn_n_u16(lo, 8), vshrn_n_u16(hi, 8)));
                }
            }
        }
        for (int32_t b = 4 * groups; b < count; ++b)
            blockLinePlain<modulate>(line + 8 * b, grid, b, y, texture);
        // Stepping comes after the leftover blocks and covers the right-hand column too, so that
        // the next line finds both edges of every block moved on.
        for (int32_t c = 0; c < columns; ++c) {
            columnU[c] = wrapAdd(columnU[c], stepU[c]);
            columnV[c] = wrapAdd(columnV[c], stepV[c]);
        }
    }
}

#endif  // KELVARIN_NEON

}  // namespace

// The entries are matched by position, so they must follow the member order of RenderKernels, and
// the spans the order of SpanRule. alphaGlow and fadeByOne have the same type, so swapping them
// would still compile. In the pairs, index 0 adds or copies and index 1 subtracts or modulates.
const RenderKernels plainKernels = {
    motionBlendPlain,
    crossFadePlain,
    alphaGlowPlain,
    addColourPlain,
    fadeByOnePlain,
    {spanPlain<spanCopy>, spanPlain<spanAdd>, spanPlain<spanEnvAverage>, spanPlain<spanEnvAdd>,
     spanPlain<spanEnvAddToFrame>},
    {spriteLinePlain<0>, spriteLinePlain<1>},
    {blockRowPlain<0>, blockRowPlain<1>},
};

#if KELVARIN_SSE2
const RenderKernels vectorKernels = {
    motionBlendSse2,
    crossFadeSse2,
    alphaGlowSse2,
    addColourSse2,
    fadeByOneSse2,
    {spanSse2<spanCopy>, spanSse2<spanAdd>, spanSse2<spanEnvAverage>, spanSse2<spanEnvAdd>,
     spanSse2<spanEnvAddToFrame>},
    {spriteLineSse2<0>, spriteLineSse2<1>},
    {blockRowSse2<0>, blockRowSse2<1>},
};
#elif KELVARIN_NEON
const RenderKernels vectorKernels = {
    motionBlendNeon,
    crossFadeNeon,
    alphaGlowNeon,
    addColourNeon,
    fadeByOneNeon,
    {spanNeon<spanCopy>, spanNeon<spanAdd>, spanNeon<spanEnvAverage>, spanNeon<spanEnvAdd>,
     spanNeon<spanEnvAddToFrame>},
    {spriteLineNeon<0>, spriteLineNeon<1>},
    {blockRowNeon<0>, blockRowNeon<1>},
};
#else
// Without a vector unit the vector table is the plain one, so that the show
// and the tests that compare the two tables run unchanged.
const RenderKernels vectorKernels = plainKernels;
#endif

// The pointer may be changed but the tables are const, so switching kernels means pointing it at
// the other table, never editing an entry.
const RenderKernels* renderKernels = &vectorKernels;
