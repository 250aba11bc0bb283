// Sprites (a texel rectangle stretched over a screen rectangle, added to or
// subtracted from the pixels) and the light rays (the alpha channel smeared
// outward from a point along precomputed 7-step pixel paths).
#include "render/internal.h"
#include "render/ops.h"

#include <cmath>
#include <utility>

int32_t rayOriginX = 160;
int32_t rayOriginY = 100;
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

// The path of a code as positions rather than moves: the x moves of steps
// 1..6 as six bits and the y moves as six more, and for each six-bit
// pattern how many moves the first 1..6 steps make. Then every path pixel
// is addressed at once from its pixel, with no chain of moves.
struct PathSplit {
    uint16_t moves[4096];      // code bits 2..13 -> x bits | y bits << 8
    uint8_t reached[64][6];    // moves made by steps 1..k + 1 of a six-bit pattern
    PathSplit() {
        for (uint32_t bits = 0; bits < 4096; ++bits) {
            uint32_t x = 0, y = 0;
            for (int k = 0; k < 6; ++k) {
                x |= ((bits >> (2 * k)) & 1) << k;
                y |= ((bits >> (2 * k + 1)) & 1) << k;
            }
            moves[bits] = static_cast<uint16_t>(x | y << 8);
        }
        for (int pattern = 0; pattern < 64; ++pattern) {
            int count = 0;
            for (int k = 0; k < 6; ++k) reached[pattern][k] = static_cast<uint8_t>(count += (pattern >> k) & 1);
        }
    }
};

const PathSplit pathSplit;

// A quadrant's steps: the byte offsets of the path pixels for every six-bit
// x pattern and y pattern.
struct PathMoves {
    int32_t stepX, stepY;
    int32_t offsetX[64][6], offsetY[64][6];
    PathMoves(int32_t sx, int32_t sy) : stepX(sx), stepY(sy) {
        for (int pattern = 0; pattern < 64; ++pattern)
            for (int k = 0; k < 6; ++k) {
                offsetX[pattern][k] = 4 * sx * pathSplit.reached[pattern][k];
                offsetY[pattern][k] = 4 * screenWidth * sy * pathSplit.reached[pattern][k];
            }
    }
};

// One pixel of the smear: twice its own alpha plus the six path pixels,
// positions outside the frame counting 0.
inline void smearPixel(uint8_t* frameBytes, int32_t x, int32_t y, uint32_t code, const PathMoves& moves) {
    uint32_t sum = 0;
    uint8_t* alpha = frameBytes + (y * screenWidth + x) * 4 + 3;
    bool inside = x - pathReach >= 0 && x + pathReach < screenWidth && y - pathReach >= 0 &&
                  y + pathReach < screenHeight;
    if (inside) {
        uint32_t split = pathSplit.moves[(code >> 2) & 4095];
        const int32_t* dx = moves.offsetX[split & 63];
        const int32_t* dy = moves.offsetY[split >> 8];
        sum = 2u * alpha[0];
        for (int k = 0; k < 6; ++k) sum += alpha[dx[k] + dy[k]];
    } else {
        int32_t qx = x, qy = y;
        for (int k = 0; k < 8; ++k) {
            if (qx >= 0 && qx < screenWidth && qy >= 0 && qy < screenHeight) sum += alphaOf(frameBytes, qx, qy);
            if (k == 7) break;
            qx += (code & 1) ? moves.stepX : 0;
            qy += (code & 2) ? moves.stepY : 0;
            code >>= 2;
        }
    }
    *alpha = rayFalloff[sum];
}

// The four quadrants' steps, made once.
const PathMoves upperLeftMoves(1, 1), lowerRightMoves(-1, -1), upperRightMoves(-1, 1), lowerLeftMoves(1, -1);

}  // namespace

// The quadrants around the clamped origin are visited nearest first, so each
// path reads alphas already smeared and the streaks accumulate outward.
void applyLightRays() {
    int32_t ox = rayOriginX < 1 ? 1 : rayOriginX > 318 ? 318 : rayOriginX;
    int32_t oy = rayOriginY < 1 ? 1 : rayOriginY > 198 ? 198 : rayOriginY;
    uint8_t* frameBytes = reinterpret_cast<uint8_t*>(renderTarget);
    const uint16_t* table = rayPathTable;
    const PathMoves& upperLeft = upperLeftMoves;
    const PathMoves& lowerRight = lowerRightMoves;
    const PathMoves& upperRight = upperRightMoves;
    const PathMoves& lowerLeft = lowerLeftMoves;
    // upper left: x < X, y <= Y
    for (int32_t y = oy; y >= 0; --y)
        for (int32_t x = ox - 1; x >= 0; --x)
            smearPixel(frameBytes, x, y, table[(oy - y) * screenWidth + (ox - 1 - x)], upperLeft);
    // lower right: x > X, y >= Y
    for (int32_t y = oy; y < screenHeight; ++y)
        for (int32_t x = ox + 1; x < screenWidth; ++x)
            smearPixel(frameBytes, x, y, table[(y - oy) * screenWidth + (x - ox - 1)], lowerRight);
    // upper right: x >= X, y < Y
    for (int32_t y = oy - 1; y >= 0; --y)
        for (int32_t x = ox; x < screenWidth; ++x)
            smearPixel(frameBytes, x, y, table[(oy - 1 - y) * screenWidth + (x - ox)], upperRight);
    // lower left: x <= X, y > Y
    for (int32_t y = oy + 1; y < screenHeight; ++y)
        for (int32_t x = ox; x >= 0; --x)
            smearPixel(frameBytes, x, y, table[(y - oy - 1) * screenWidth + (ox - x)], lowerLeft);
}
