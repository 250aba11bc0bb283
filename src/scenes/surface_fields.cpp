// The scalar fields of the geometry builders: the primitives and the field
// routines the scenes install as fieldCallback. Sums are float additions in
// the order written; spikyField alone computes in double.
#include "scenes/surface.h"

#include <cmath>

float blobStrengthA;
float blobStrengthB;

namespace {

// The common tail of the bounded primitives: s / q - 1, or 1000 close to
// the centre.
inline float strengthOver(float s, float q) { return q > 0.1 ? s / q - 1.0f : 1000.0f; }

inline float square(float value) { return value * value; }

// The low 32 bits of the 64-bit conversion toward zero; NaN converts to
// 0x8000000000000000, whose low half is 0. Used on values in -1..1.
inline int32_t truncLow32(double value) {
    if (value != value) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(value));
}

inline int32_t absolute(int32_t value) { return value < 0 ? -value : value; }

constexpr int32_t gridCentre = 15;

}  // namespace

float sphereField(float cx, float cy, float cz, float s, int32_t x, int32_t y, int32_t z) {
    float dx = cx - static_cast<float>(x), dy = cy - static_cast<float>(y), dz = cz - static_cast<float>(z);
    return strengthOver(s, dx * dx + dy * dy + dz * dz);
}

float roundedCubeField(float cx, float cy, float cz, float s, int32_t x, int32_t y, int32_t z) {
    float dx = cx - static_cast<float>(x), dy = cy - static_cast<float>(y), dz = cz - static_cast<float>(z);
    return strengthOver(s, square(square(dx)) + square(square(dy)) + square(square(dz)));
}

float slabCylinderField(float cx, float cy, float cz, float s, int32_t x, int32_t y, int32_t z) {
    float dx = cx - static_cast<float>(x), dy = cy - static_cast<float>(y), dz = cz - static_cast<float>(z);
    if (dy > 3.0f || dy < -3.0f) return -1000.0f;
    return strengthOver(s, dx * dx + dz * dz);
}

float discField(float cx, float cy, float cz, float s, int32_t x, int32_t y, int32_t z) {
    float dx = cx - static_cast<float>(x), dy = cy - static_cast<float>(y), dz = cz - static_cast<float>(z);
    return strengthOver(s, square(square(dx)) / 40.0f + square(square(dz)) / 40.0f + 5.0f * square(square(dy)));
}

// 5 / r, doubled to 10 / r wherever cos 4 phi or sin 4 theta comes out as
// exactly +-1. phi is NaN at many points (0/0 on y = 0, x >= 0; a quotient
// beyond +-1 where the float rounding of r makes r smaller than |y / sin
// theta|); those points count like the plain ones. On the half-plane y = 0,
// x < 0 theta is pi, sin theta a tiny non-zero number and phi 0, which
// raises the half-disc fin.
float spikyField(float cx, float cy, float cz, float, int32_t x, int32_t y, int32_t z) {
    float dx = cx - static_cast<float>(x), dy = cy - static_cast<float>(y), dz = cz - static_cast<float>(z);
    double sum = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz;
    float r = static_cast<float>(std::sqrt(sum));
    double theta = std::atan2(static_cast<double>(y), static_cast<double>(x));
    double phi = std::asin(static_cast<double>(y) / (std::sin(theta) * r));
    int32_t k = absolute(truncLow32(std::cos(4.0 * phi))) + absolute(truncLow32(std::sin(4.0 * theta))) + 1;
    return static_cast<float>(1.0 / ((r / 5.0) / k));
}

float roomField(int32_t gx, int32_t gy, int32_t gz) {
    return roundedCubeField(0.0f, 0.0f, 0.0f, 500.0f, gx - gridCentre, gy - gridCentre, gz - gridCentre);
}

float blobPoolField(int32_t gx, int32_t gy, int32_t gz) {
    int32_t x = gx - gridCentre, y = gy - gridCentre, z = gz - gridCentre;
    const SurfaceSeed* seed = surfaceGrid.seeds;
    float sum = sphereField(seed[5].x, seed[5].y, seed[5].z, blobStrengthA, x, y, z);
    sum += sphereField(seed[4].x, seed[4].y, seed[4].z, blobStrengthA, x, y, z);
    sum += sphereField(seed[0].x, seed[0].y, seed[0].z, blobStrengthB, x, y, z);
    sum += sphereField(seed[2].x, seed[2].y, seed[2].z, blobStrengthB, x, y, z);
    sum += sphereField(seed[1].x, seed[1].y, seed[1].z, blobStrengthB, x, y, z);
    sum += discField(0.0f, -13.0f, 0.0f, 1500.0f, x, y, z);
    return sum;
}

float smallBallField(int32_t gx, int32_t gy, int32_t gz) {
    return sphereField(0.0f, 0.0f, 0.0f, 23.0f, gx - gridCentre, gy - gridCentre, gz - gridCentre);
}

float cubeTrioField(int32_t gx, int32_t gy, int32_t gz) {
    int32_t x = gx - gridCentre, y = gy - gridCentre, z = gz - gridCentre;
    const SurfaceSeed* seed = surfaceGrid.seeds;
    float sum = roundedCubeField(seed[0].x, seed[0].y, seed[0].z, 560.0f, x, y, z);
    sum += roundedCubeField(seed[2].x, seed[2].y, seed[2].z, 560.0f, x, y, z);
    sum += roundedCubeField(seed[1].x, seed[1].y, seed[1].z, 560.0f, x, y, z);
    return sum;
}

float ballField(int32_t gx, int32_t gy, int32_t gz) {
    return sphereField(0.0f, 0.0f, 0.0f, 40.0f, gx - gridCentre, gy - gridCentre, gz - gridCentre);
}

float pillarField(int32_t gx, int32_t gy, int32_t gz) {
    return slabCylinderField(0.0f, 0.0f, 0.0f, 20.0f, gx - gridCentre, gy - gridCentre, gz - gridCentre);
}

float spikyBallField(int32_t gx, int32_t gy, int32_t gz) {
    return spikyField(0.0f, 0.0f, 0.0f, 0.0f, gx - gridCentre, gy - gridCentre, gz - gridCentre);
}
