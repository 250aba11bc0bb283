// The texture generators' vector sites: each plain form beside the vector
// forms (SSE2 on x86, NEON on AArch64) that must give the same results, in
// two tables; the generators call the vector table, which is the plain one
// where no vector unit is built (base/vector_isa.h), and the tests compare
// the two.
#pragma once

#include <cstdint>

// cellNoise's squared toroidal distances as doubles, by coordinate and then
// by point, the points padded to a multiple of four with copies of the last
// (a copy changes neither the nearest nor the farthest), for four points per
// vector step.
struct EstimateSquares {
    int32_t padded;  // 0 when the set is empty
    double* x;       // x[c * padded + i]
    double* y;
};

// The ratio from double sums. Each float d2 is then the exact one or a
// neighbour of it (the sums differ by a few units in the 53rd bit), so the
// nearest and farthest are within one float step (2^-23 relative) and the
// ratio within 1.2e-7 of its value.
constexpr double cellRatioError = 1.2e-7;

struct TexgenKernels {
    // sqrt(nearest) / sqrt(farthest) of the float sums x[x * padded + i] +
    // y[y * padded + i] over the padded points; padded > 0.
    double (*distanceRatioEstimate)(const EstimateSquares& e, int32_t x, int32_t y);
};

extern const TexgenKernels plainTexgenKernels;
extern const TexgenKernels vectorTexgenKernels;
// The table the generators use: the vector one.
inline const TexgenKernels& texgenKernels = vectorTexgenKernels;
