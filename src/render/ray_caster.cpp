// The surface ray-caster: a textured plane z = 0 (optionally rippled) or the
// inside of a tunnel around the z axis, seen from the camera record's eye
// through the surface matrix. One ray per corner of each 8 x 8 pixel block
// (a 41 x 26 grid); inside a block the texture coordinates are interpolated
// bilinearly with shifts by 3.
#include "render/internal.h"
#include "render/ops.h"

#include <cmath>

float surfaceTime = 0.0f;
float surfaceTimeStep = 0.06f;
int32_t surfaceWaves = 0;

int32_t rayGridU[rayGridRows][rayGridColumns];
int32_t rayGridV[rayGridRows][rayGridColumns];

namespace {

constexpr int gridColumns = rayGridColumns;
constexpr int gridRows = rayGridRows;
constexpr double pi = 3.14159265358979323846;
constexpr double tunnelRadiusSquared = 400000.0;

struct Ray {
    double x, y, z;
};

// The screen direction of grid point (c, r), (8c - 160, 8r - 100, 160)
// normalised, in 16.16; the same for every frame, so made once.
struct ScreenDirections {
    int32_t d[gridRows][gridColumns][3];
    ScreenDirections() {
        for (int r = 0; r < gridRows; ++r)
            for (int c = 0; c < gridColumns; ++c) {
                double dx = 8 * c - 160, dy = 8 * r - 100, dz = 160;
                double length = std::sqrt(dx * dx + dy * dy + dz * dz);
                d[r][c][0] = roundToInt32(dx / length * 65536);
                d[r][c][1] = roundToInt32(dy / length * 65536);
                d[r][c][2] = roundToInt32(dz / length * 65536);
            }
    }
};

const ScreenDirections screenDirections;

// The ray through grid point (c, r) turned by the surface matrix in 16.16,
// as a real vector.
Ray gridRay(const int32_t* s, int c, int r) {
    const int32_t* d = screenDirections.d[r][c];
    int32_t rotated[3];
    for (int i = 0; i < 3; ++i) {
        const int32_t* row = s + 4 * i;
        int64_t sum = int64_t{row[0]} * d[0] + int64_t{row[1]} * d[1] + int64_t{row[2]} * d[2];
        rotated[i] = static_cast<int32_t>(sum >> 16);
    }
    return {rotated[0] / 65536.0, rotated[1] / 65536.0, rotated[2] / 65536.0};
}

// Casts the rays of the grid a row at a time from the eye; `hitRow` stores
// the texture coordinates of the row's hits. Each step of the hit is taken
// for the whole row before the next, so that the long chains of divisions
// and library calls of different rays overlap instead of waiting on each
// other; every ray's arithmetic is the same as on its own.
template <typename HitRow>
void castGrid(HitRow hitRow) {
    int32_t s[12];
    toFixedMatrix(s, surfaceMatrix);
    const Ray eye = {cameraRecord.eyeX, cameraRecord.eyeY, cameraRecord.eyeZ};
    Ray rays[gridColumns];
    for (int r = 0; r < gridRows; ++r) {
        for (int c = 0; c < gridColumns; ++c) rays[c] = gridRay(s, c, r);
        hitRow(eye, rays, rayGridU[r], rayGridV[r]);
    }
}

void castPlane() {
    castGrid([](const Ray& e, const Ray* d, int32_t* u, int32_t* v) {
        double x[gridColumns], y[gridColumns];
        for (int c = 0; c < gridColumns; ++c) {
            double t = -e.z / d[c].z;
            x[c] = e.x + t * d[c].x;
            y[c] = e.y + t * d[c].y;
        }
        if (surfaceWaves == 1) {  // h = 100 (w1 + w2 + 2), in 0..400
            double swell[gridColumns], inner1[gridColumns], inner2[gridColumns];
            for (int c = 0; c < gridColumns; ++c) {
                swell[c] = 2 * std::sin(pi * x[c] / 2560);
                inner1[c] = std::sin((x[c] + y[c]) / 2560);
                inner2[c] = std::sin(x[c] / 5120 + y[c] / 2560);
            }
            for (int c = 0; c < gridColumns; ++c) {
                double w1 = std::sin(pi * inner1[c] + swell[c]);
                double w2 = std::sin(pi * inner2[c] + swell[c] + surfaceTime);
                double h = 100 * (w1 + w2 + 2);
                x[c] += h;
                y[c] += h;
            }
        }
        for (int c = 0; c < gridColumns; ++c) {
            u[c] = roundToInt32(x[c] * 65536 / 10 + 8389888.0 + 4194304);
            v[c] = roundToInt32(y[c] * 65536 / 10 + 8389888.0 + 15728640);
        }
    });
}

void castCylinder() {
    castGrid([](const Ray& e, const Ray* d, int32_t* u, int32_t* v) {
        double k = e.x * e.x + e.y * e.y - tunnelRadiusSquared;
        double hx[gridColumns], hy[gridColumns];
        for (int c = 0; c < gridColumns; ++c) {
            double a = d[c].x * d[c].x + d[c].y * d[c].y;
            double b = 2 * (d[c].x * e.x + d[c].y * e.y);
            // the far root: seen from inside, the wall ahead
            double t = (-b + std::sqrt(b * b - 4 * a * k)) / (2 * a);
            hx[c] = e.x + t * d[c].x, hy[c] = e.y + t * d[c].y;
            double hz = e.z + t * d[c].z;
            v[c] = roundToInt32(hz * 1500.0 + 8388608);
        }
        for (int c = 0; c < gridColumns; ++c)
            u[c] = roundToInt32(-(std::fabs(std::atan2(hx[c], hy[c])) * 5221000.0 + 8388608));
    });
}

void fillBlocks() {
    auto fillRow = renderKernels->blockRow[blendMode == 1 ? 1 : 0];
    const uint32_t* texture = currentTexture;
    for (int br = 0; br < gridRows - 1; ++br) {
        BlockGridRows grid = {rayGridU[br], rayGridV[br], rayGridU[br + 1], rayGridV[br + 1]};
        fillRow(renderTarget + 8 * br * screenWidth, grid, gridColumns - 1, texture);
    }
}

void drawSurface(const uint32_t* texture, int32_t alternate, void (*cast)()) {
    if (alternate == 1) blendMode = 1;
    currentTexture = texture;
    cast();
    fillBlocks();
    if (alternate == 1) blendMode = 0;
}

}  // namespace

void drawPlaneSurface(const uint32_t* texture, int32_t alternate) { drawSurface(texture, alternate, castPlane); }

void drawCylinderSurface(const uint32_t* texture, int32_t alternate) {
    drawSurface(texture, alternate, castCylinder);
}

void advanceSurfaceTime() { surfaceTime += surfaceTimeStep; }
