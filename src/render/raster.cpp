// The triangle rasteriser: affine texture and environment lookup, scanned
// top to bottom as an upper and a lower half with one pair of horizontal
// gradients per triangle. Edge positions and attributes are 16.16; the span
// fillers step the coordinates as 16-bit 8.8 values (bits 8..23).
//
// Fill convention: rows A.y .. C.y - 1, and in each row the columns
// floor(left x) .. floor(right x) - 1, edges evaluated at the integer row
// without sub-pixel correction. A shared edge is walked with the same start
// and step by both triangles, so they neither overlap nor leave a gap.
#include "render/internal.h"
#include "render/ops.h"

#include <utility>

namespace {

constexpr int attributeCount = 4;  // u, v, s, t

// Fill rule for the current selection, or -1 where none exists (shadeMode 1,
// and shadeMode 2 adding to the frame without adding the layers).
int spanRuleIndex(int32_t shadeMode, int32_t addToTarget, int32_t envAdditive) {
    if (shadeMode == 0) return addToTarget == 1 ? spanAdd : spanCopy;
    if (shadeMode != 2) return -1;
    if (addToTarget != 1) return envAdditive == 1 ? spanEnvAdd : spanEnvAverage;
    return envAdditive == 1 ? spanEnvAddToFrame : -1;
}

inline int32_t attributeOf(const FillVertex& v, int index) {
    return index == 0 ? v.u : index == 1 ? v.v : index == 2 ? v.s : v.t;
}

// One edge walked row by row: x in 16.16 kept in 64 bits (screen positions
// far outside the frame must not wrap), attributes in 16.16 wrapping (only
// bits 8..23 are ever used).
struct Edge {
    int64_t x, xStep;
    uint32_t a[attributeCount], aStep[attributeCount];
};

void startEdge(Edge& e, const FillVertex& from, const FillVertex& to, int attributes) {
    int64_t rows = to.y - from.y;
    e.x = int64_t{from.x} * 65536;
    e.xStep = (int64_t{to.x - from.x} * 65536) / rows;
    for (int i = 0; i < attributeCount; ++i) e.a[i] = e.aStep[i] = 0;
    for (int i = 0; i < attributes; ++i) {
        int32_t a0 = attributeOf(from, i), a1 = attributeOf(to, i);
        e.a[i] = static_cast<uint32_t>(a0) << 16;
        e.aStep[i] = static_cast<uint32_t>((int64_t{a1 - a0} * 65536) / rows);
    }
}

void advanceEdge(Edge& e, int attributes, int64_t rows) {
    e.x += e.xStep * rows;
    for (int i = 0; i < attributes; ++i) e.a[i] += e.aStep[i] * static_cast<uint32_t>(rows);
}

struct Triangle {
    SpanFiller filler;
    int attributes;
    uint32_t gradient[attributeCount];
    const uint32_t* texture;
    const uint32_t* envTexture;
};

void drawSpan(const Triangle& tri, int32_t y, const Edge& shortEdge, const Edge& longEdge) {
    const Edge& left = shortEdge.x < longEdge.x ? shortEdge : longEdge;
    const Edge& right = shortEdge.x < longEdge.x ? longEdge : shortEdge;
    int64_t xl = left.x >> 16, xr = right.x >> 16;
    uint32_t a[attributeCount] = {left.a[0], left.a[1], left.a[2], left.a[3]};
    if (xl < 0) {
        for (int i = 0; i < attributeCount; ++i) a[i] += static_cast<uint32_t>(-xl) * tri.gradient[i];
        xl = 0;
    }
    if (xr > screenWidth) xr = screenWidth;
    int64_t n = xr - xl;
    if (n <= 0 || n > screenWidth) return;
    SpanCoords c;
    c.u = (a[0] >> 8) & 0xFFFF, c.du = (tri.gradient[0] >> 8) & 0xFFFF;
    c.v = (a[1] >> 8) & 0xFFFF, c.dv = (tri.gradient[1] >> 8) & 0xFFFF;
    c.s = (a[2] >> 8) & 0xFFFF, c.ds = (tri.gradient[2] >> 8) & 0xFFFF;
    c.t = (a[3] >> 8) & 0xFFFF, c.dt = (tri.gradient[3] >> 8) & 0xFFFF;
    tri.filler(renderTarget + y * screenWidth + xl, static_cast<int32_t>(n), c, tri.texture, tri.envTexture);
}

// Rows from y while y < endY and y < 200; rows above the frame are skipped
// but the edges still advance past them.
int32_t walkRows(const Triangle& tri, int32_t y, int32_t endY, Edge& shortEdge, Edge& longEdge) {
    if (y < 0) {
        int32_t skipped = (endY < 0 ? endY : 0) - y;
        if (skipped > 0) {
            advanceEdge(shortEdge, tri.attributes, skipped);
            advanceEdge(longEdge, tri.attributes, skipped);
            y += skipped;
        }
    }
    for (; y < endY && y < screenHeight; ++y) {
        drawSpan(tri, y, shortEdge, longEdge);
        advanceEdge(shortEdge, tri.attributes, 1);
        advanceEdge(longEdge, tri.attributes, 1);
    }
    return y;
}

}  // namespace

void fillTriangle(const FillVertex* first, const FillVertex* second, const FillVertex* third) {
    FillVertex a = *first, b = *second, c = *third;
    if (a.y > b.y) std::swap(a, b);
    if (b.y > c.y) std::swap(b, c);
    if (a.y > b.y) std::swap(a, b);

    if (a.y >= screenHeight || c.y < 0 || c.y - a.y <= 0) return;
    if (a.x < 0 && b.x < 0 && c.x < 0) return;
    if (a.x >= screenWidth && b.x >= screenWidth && c.x >= screenWidth) return;
    int rule = spanRuleIndex(fillShadeMode, fillAddToTarget, fillEnvAdditive);
    if (rule < 0) return;

    if (fillSingleEnvTexel) {
        int32_t s = (((a.s + b.s) >> 1) + c.s) >> 1;
        int32_t t = (((a.t + b.t) >> 1) + c.t) >> 1;
        a.s = b.s = c.s = s;
        a.t = b.t = c.t = t;
    }

    Triangle tri;
    tri.filler = renderKernels->spans[rule];
    tri.attributes = fillShadeMode != 0 ? 4 : 2;
    tri.texture = currentTexture;
    tri.envTexture = currentEnvTexture;

    // Horizontal gradients taken at row B.y across the triangle's widest row.
    int64_t height = c.y - a.y;
    int64_t upper = b.y - a.y;
    int64_t xm = a.x + (upper * (c.x - a.x)) / height;
    int64_t width = xm - b.x;
    for (int i = 0; i < attributeCount; ++i) {
        tri.gradient[i] = 0;
        if (i >= tri.attributes || width == 0) continue;
        int64_t aa = attributeOf(a, i), ab = attributeOf(b, i), ac = attributeOf(c, i);
        int64_t onLongEdge = aa * 65536 + (upper * 65536 * (ac - aa)) / height;
        tri.gradient[i] = static_cast<uint32_t>((onLongEdge - ab * 65536) / width);
    }

    Edge longEdge, shortEdge;
    startEdge(longEdge, a, c, tri.attributes);
    int32_t y = a.y;
    if (b.y > a.y) {
        startEdge(shortEdge, a, b, tri.attributes);
        y = walkRows(tri, y, b.y, shortEdge, longEdge);
    }
    if (c.y > b.y && y < screenHeight) {
        startEdge(shortEdge, b, c, tri.attributes);
        walkRows(tri, b.y, c.y, shortEdge, longEdge);
    }
}
