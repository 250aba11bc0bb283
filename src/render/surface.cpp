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

int32_t surfaceGridU[surfaceGridRows][surfaceGridColumns];
int32_t surfaceGridV[surfaceGridRows][surfaceGridColumns];

namespace {

constexpr int gridColumns = surfaceGridColumns;
constexpr int gridRows = surfaceGridRows;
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

void fixedSurfaceMatrix(int32_t* s) {
    for (int i = 0; i < 12; ++i) s[i] = roundToInt32(static_cast<double>(surfaceMatrix[i]) * 65536.0);
}

// Casts the ray of every grid point from the eye and stores the texture
// coordinates `hit` gives for it.
template <typename Hit>
void castGrid(Hit hit) {
    int32_t s[12];
    fixedSurfaceMatrix(s);
    const Ray eye = {cameraRecord.eyeX, cameraRecord.eyeY, cameraRecord.eyeZ};
    for (int r = 0; r < gridRows; ++r)
        for (int c = 0; c < gridColumns; ++c) hit(eye, gridRay(s, c, r), surfaceGridU[r][c], surfaceGridV[r][c]);
}

void castPlane() {
    castGrid([](const Ray& e, const Ray& d, int32_t& u, int32_t& v) {
        double t = -e.z / d.z;
        double x = e.x + t * d.x;
        double y = e.y + t * d.y;
        if (surfaceWaves == 1) {  // h = 100 (w1 + w2 + 2), in 0..400
            double swell = 2 * std::sin(pi * x / 2560);
            double w1 = std::sin(pi * std::sin((x + y) / 2560) + swell);
            double w2 = std::sin(pi * std::sin(x / 5120 + y / 2560) + swell + surfaceTime);
            double h = 100 * (w1 + w2 + 2);
            x += h;
            y += h;
        }
        u = roundToInt32(x * 65536 / 10 + 8389888.0 + 4194304);
        v = roundToInt32(y * 65536 / 10 + 8389888.0 + 15728640);
    });
}

void castCylinder() {
    castGrid([](const Ray& e, const Ray& d, int32_t& u, int32_t& v) {
        double a = d.x * d.x + d.y * d.y;
        double b = 2 * (d.x * e.x + d.y * e.y);
        double k = e.x * e.x + e.y * e.y - tunnelRadiusSquared;
        // the far root: seen from inside, the wall ahead
        double t = (-b + std::sqrt(b * b - 4 * a * k)) / (2 * a);
        double hx = e.x + t * d.x, hy = e.y + t * d.y, hz = e.z + t * d.z;
        u = roundToInt32(-(std::fabs(std::atan2(hx, hy)) * 5221000.0 + 8388608));
        v = roundToInt32(hz * 1500.0 + 8388608);
    });
}

void fillBlocks() {
    auto fillRow = renderKernels->blockRow[blendMode == 1 ? 1 : 0];
    const uint32_t* texture = currentTexture;
    for (int br = 0; br < gridRows - 1; ++br) {
        BlockGridRows grid = {surfaceGridU[br], surfaceGridV[br], surfaceGridU[br + 1], surfaceGridV[br + 1]};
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
