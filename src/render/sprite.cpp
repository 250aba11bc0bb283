// Sprites (a texel rectangle stretched over a screen rectangle, added to or
// subtracted from the pixels) and the light rays (the alpha channel smeared
// outward from a point along precomputed 7-step pixel paths).
#include "render/internal.h"
#include "render/ops.h"

#include <cmath>
#include <utility>

uint16_t* rayPathTable;

namespace {

// (mid << 16) + 0.5 +- half, in whole pixels, taken as 16-bit signed.
int32_t spriteEdge(int32_t mid, int64_t half) {
    int64_t edge = (int64_t{mid} * 65536 + 32768 + half) >> 16;
    return static_cast<int16_t>(edge);
}

}  // namespace

void drawSprite(const uint32_t* texture, uint32_t* target, int32_t midX, int32_t midY, int32_t u0,
                int32_t v0, int32_t u1, int32_t v1, int32_t width, int32_t height, Fixed16 scale,
                int32_t alternate) {
    if (alternate == 1) blendMode = 1;
    int32_t mx = static_cast<int16_t>(midX), my = static_cast<int16_t>(midY);
    int64_t halfW = (int64_t{width} * scale) >> 1;
    int64_t halfH = (int64_t{height} * scale) >> 1;
    int32_t x0 = spriteEdge(mx, -halfW), x1 = spriteEdge(mx, halfW);
    int32_t y0 = spriteEdge(my, -halfH), y1 = spriteEdge(my, halfH);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (y1 < 0 || y0 > screenHeight - 1 || x1 < 0 || x0 > screenWidth - 1) {
        if (alternate == 1) blendMode = 0;
        return;
    }
    int32_t uA = u0 < u1 ? u0 : u1, uB = u0 < u1 ? u1 : u0;
    int32_t vA = v0 < v1 ? v0 : v1, vB = v0 < v1 ? v1 : v0;
    // steps from the unclipped rectangle
    uint32_t du = static_cast<uint32_t>((int64_t{uB - uA + 1} * 65536) / (x1 - x0 + 1));
    uint32_t dv = static_cast<uint32_t>((int64_t{vB - vA + 1} * 65536) / (y1 - y0 + 1));
    uint32_t u = static_cast<uint32_t>(uA) << 16, v = static_cast<uint32_t>(vA) << 16;
    if (y0 < 0) {
        v += static_cast<uint32_t>(-y0) * dv;
        y0 = 0;
    }
    if (x0 < 0) {
        u += static_cast<uint32_t>(-x0) * du;
        x0 = 0;
    }
    if (x1 > screenWidth - 1) x1 = screenWidth - 1;
    int32_t lines = y1 - y0 + 1 < screenHeight ? y1 - y0 + 1 : screenHeight;
    int32_t columns = x1 - x0 + 1 < screenWidth ? x1 - x0 + 1 : screenWidth;
    auto line = renderKernels->spriteLine[blendMode == 1 ? 1 : 0];
    for (int32_t i = 0, y = y0; i < lines && y < screenHeight; ++i, ++y) {
        const uint32_t* row = texture + ((v >> 16) & 255) * 256;
        line(target + y * screenWidth + x0, columns, row, u, du);
        v += dv;
    }
    if (alternate == 1) blendMode = 0;
}

// ---- light rays ------------------------------------------------------------------

// Entry (x, y) holds the 7-step path from a pixel towards the origin along
// the direction (x, y): step k's x and y moves at bits 2k and 2k + 1. Bits
// 0-1 are 0, so the smear reads the pixel itself twice.
void buildRayPathTable() {
    rayPathTable = static_cast<uint16_t*>(renderAlloc(screenPixels * 2));
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            double a = y == 0 ? 1.0 : double(y) * y;
            double b = x == 0 ? 1.0 : double(x) * x;
            double d = std::sqrt(a + b);
            int32_t px = x, py = y;
            uint32_t code = 0;
            for (int k = 1; k <= 7; ++k) {
                code >>= 2;
                int32_t qx = x + roundToInt32(k * x / d);
                int32_t qy = y + roundToInt32(k * y / d);
                if (qx > px) code |= 1u << 14;
                if (qy > py) code |= 1u << 15;
                px = qx, py = qy;
            }
            rayPathTable[y * screenWidth + x] = static_cast<uint16_t>(code);
        }
    }
}

namespace {

// The longest reach of a path from its pixel: 6 moves on each axis.
constexpr int32_t pathReach = 6;

inline uint32_t alphaOf(const uint8_t* frameBytes, int32_t x, int32_t y) {
    return frameBytes[(y * screenWidth + x) * 4 + 3];
}

// What the smear of a pixel whose path stays inside the frame reads, for
// each path (code bits 2..13, the moves of steps 1..6) in one quadrant: the
// byte offsets of the six path pixels from the pixel's alpha. Every pixel of a
// quadrant row is smeared right after its neighbour one step towards the
// origin, so a path whose first position is that neighbour would wait for
// the alpha just stored; there the first offset is 0 (the pixel itself)
// and sameAsLast = ~0 says to add the neighbour's new alpha, still in a
// register, in place of a second read of the pixel.
struct PathReads {
    int16_t offset[6];
    uint16_t sameAsLast;  // 0 or 0xFFFF
    uint16_t unused;
};

struct QuadrantPaths {
    int32_t stepX, stepY;
    PathReads reads[4096];
    QuadrantPaths(int32_t sx, int32_t sy) : stepX(sx), stepY(sy) {
        for (uint32_t bits = 0; bits < 4096; ++bits) {
            PathReads& r = reads[bits];
            int32_t x = 0, y = 0;
            for (int k = 0; k < 6; ++k) {
                x += (bits >> (2 * k)) & 1;
                y += (bits >> (2 * k + 1)) & 1;
                r.offset[k] = static_cast<int16_t>(4 * (sx * x + screenWidth * sy * y));
            }
            bool neighbourFirst = (bits & 3) == 1;
            r.sameAsLast = neighbourFirst ? 0xFFFF : 0;
            if (neighbourFirst) r.offset[0] = 0;
            r.unused = 0;
        }
    }
};

// Twice its own alpha plus the path's six, positions outside the frame
// counting 0: the walk for pixels whose path may leave the frame.
inline void smearNearEdge(uint8_t* frameBytes, int32_t x, int32_t y, uint32_t code, const QuadrantPaths& q) {
    uint32_t sum = 0;
    int32_t qx = x, qy = y;
    for (int k = 0; k < 8; ++k) {
        if (qx >= 0 && qx < screenWidth && qy >= 0 && qy < screenHeight) sum += alphaOf(frameBytes, qx, qy);
        if (k == 7) break;
        qx += (code & 1) ? q.stepX : 0;
        qy += (code & 2) ? q.stepY : 0;
        code >>= 2;
    }
    frameBytes[(y * screenWidth + x) * 4 + 3] = rayFalloff[sum];
}

// One quadrant row: `count` pixels from x0 walking away from the origin
// (x0, x0 - stepX, ...), codes[i] the path of the i-th. A path moves only
// towards the origin, up to 6 steps on each axis, so it can leave the frame
// only on the far side of the origin: just the first pixels of a row, and
// whole rows, when the origin is within 6 pixels of an edge.
void smearRow(uint8_t* frameBytes, int32_t y, int32_t x0, int32_t count, const uint16_t* codes,
              const QuadrantPaths& q) {
    int32_t walk = -q.stepX;
    // pixels from `first` on have their whole path inside the frame
    int32_t first = count;
    if (q.stepY > 0 ? y + pathReach < screenHeight : y - pathReach >= 0) {
        first = q.stepX > 0 ? x0 - (screenWidth - 1 - pathReach) : pathReach - x0;
        first = first < 0 ? 0 : first > count ? count : first;
    }
    int32_t i = 0;
    for (; i < first; ++i) smearNearEdge(frameBytes, x0 + walk * i, y, codes[i], q);
    if (i < count) {
        uint8_t* alpha = frameBytes + (y * screenWidth + x0 + walk * i) * 4 + 3;
        uint32_t newest = alpha[4 * q.stepX];
        for (; i < count; ++i, alpha += 4 * walk) {
            const PathReads& r = q.reads[(codes[i] >> 2) & 4095];
            uint32_t own = alpha[0];
            uint32_t sum = alpha[r.offset[0]] + alpha[r.offset[1]] + alpha[r.offset[2]] + alpha[r.offset[3]] +
                           alpha[r.offset[4]] + alpha[r.offset[5]] + own + (own & ~uint32_t{r.sameAsLast});
            newest = rayFalloff[sum + (newest & r.sameAsLast)];
            alpha[0] = static_cast<uint8_t>(newest);
        }
    }
}

// The four quadrants' reads, made once.
const QuadrantPaths upperLeftPaths(1, 1), lowerRightPaths(-1, -1), upperRightPaths(-1, 1), lowerLeftPaths(1, -1);

}  // namespace

// The quadrants around the clamped origin are visited nearest first, so each
// path reads alphas already smeared and the streaks accumulate outward.
void applyLightRays(int32_t originX, int32_t originY) {
    int32_t ox = originX < 1 ? 1 : originX > 318 ? 318 : originX;
    int32_t oy = originY < 1 ? 1 : originY > 198 ? 198 : originY;
    uint8_t* frameBytes = reinterpret_cast<uint8_t*>(renderTarget);
    const uint16_t* table = rayPathTable;
    // upper left: x < X, y <= Y
    for (int32_t y = oy; y >= 0; --y)
        smearRow(frameBytes, y, ox - 1, ox, table + (oy - y) * screenWidth, upperLeftPaths);
    // lower right: x > X, y >= Y
    for (int32_t y = oy; y < screenHeight; ++y)
        smearRow(frameBytes, y, ox + 1, screenWidth - 1 - ox, table + (y - oy) * screenWidth, lowerRightPaths);
    // upper right: x >= X, y < Y
    for (int32_t y = oy - 1; y >= 0; --y)
        smearRow(frameBytes, y, ox, screenWidth - ox, table + (oy - 1 - y) * screenWidth, upperRightPaths);
    // lower left: x <= X, y > Y
    for (int32_t y = oy + 1; y < screenHeight; ++y)
        smearRow(frameBytes, y, ox, ox + 1, table + (y - oy - 1) * screenWidth, lowerLeftPaths);
}
