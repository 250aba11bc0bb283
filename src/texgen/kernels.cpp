// The texture generators' plain and vector kernels (texgen/kernels.h).
#include "texgen/kernels.h"

#include "base/vector_isa.h"

#include <cmath>

namespace {

// The plain form: the same float minimum and maximum, one point at a time
// (the order does not change a minimum or maximum of non-negative floats).
double distanceRatioEstimatePlain(const EstimateSquares& e, int32_t x, int32_t y) {
    const double* xs = e.x + x * e.padded;
    const double* ys = e.y + y * e.padded;
    float smallest = 100000000.0f, largest = 0.0f;
    for (int32_t i = 0; i < e.padded; ++i) {
        float d2 = float(xs[i] + ys[i]);
        smallest = d2 < smallest ? d2 : smallest;
        largest = d2 > largest ? d2 : largest;
    }
    return std::sqrt(double(smallest)) / std::sqrt(double(largest));
}

#if KELVARIN_SSE2
double distanceRatioEstimateSse2(const EstimateSquares& e, int32_t x, int32_t y) {
    const double* xs = e.x + x * e.padded;
    const double* ys = e.y + y * e.padded;
    __m128 smallest = _mm_set1_ps(100000000.0f), largest = _mm_setzero_ps();
    for (int32_t i = 0; i < e.padded; i += 4) {
        __m128 low = _mm_cvtpd_ps(_mm_add_pd(_mm_loadu_pd(xs + i), _mm_loadu_pd(ys + i)));
        __m128 high = _mm_cvtpd_ps(_mm_add_pd(_mm_loadu_pd(xs + i + 2), _mm_loadu_pd(ys + i + 2)));
        __m128 d2 = _mm_movelh_ps(low, high);
        smallest = _mm_min_ps(smallest, d2);
        largest = _mm_max_ps(largest, d2);
    }
    smallest = _mm_min_ps(smallest, _mm_movehl_ps(smallest, smallest));
    smallest = _mm_min_ss(smallest, _mm_shuffle_ps(smallest, smallest, 1));
    largest = _mm_max_ps(largest, _mm_movehl_ps(largest, largest));
    largest = _mm_max_ss(largest, _mm_shuffle_ps(largest, largest, 1));
    return std::sqrt(double(_mm_cvtss_f32(smallest))) / std::sqrt(double(_mm_cvtss_f32(largest)));
}

#elif KELVARIN_NEON_FLOAT
// The minimum and maximum as the plain form's compare and select, which
// keeps the plain form's answer for every input.
double distanceRatioEstimateNeon(const EstimateSquares& e, int32_t x, int32_t y) {
    const double* xs = e.x + x * e.padded;
    const double* ys = e.y + y * e.padded;
    float32x4_t smallest = vdupq_n_f32(100000000.0f), largest = vdupq_n_f32(0.0f);
    for (int32_t i = 0; i < e.padded; i += 4) {
        float32x2_t low = vcvt_f32_f64(vaddq_f64(vld1q_f64(xs + i), vld1q_f64(ys + i)));
        float32x2_t high = vcvt_f32_f64(vaddq_f64(vld1q_f64(xs + i + 2), vld1q_f64(ys + i + 2)));
        float32x4_t d2 = vcombine_f32(low, high);
        smallest = vbslq_f32(vcltq_f32(d2, smallest), d2, smallest);
        largest = vbslq_f32(vcgtq_f32(d2, largest), d2, largest);
    }
    float smallLanes[4], largeLanes[4];
    vst1q_f32(smallLanes, smallest);
    vst1q_f32(largeLanes, largest);
    float small = smallLanes[0], large = largeLanes[0];
    for (int32_t k = 1; k < 4; ++k) {
        small = smallLanes[k] < small ? smallLanes[k] : small;
        large = largeLanes[k] > large ? largeLanes[k] : large;
    }
    return std::sqrt(double(small)) / std::sqrt(double(large));
}
#endif

}  // namespace

const TexgenKernels plainTexgenKernels = {
    distanceRatioEstimatePlain,
};

#if KELVARIN_SSE2
const TexgenKernels vectorTexgenKernels = {
    distanceRatioEstimateSse2,
};
#elif KELVARIN_NEON_FLOAT
const TexgenKernels vectorTexgenKernels = {
    distanceRatioEstimateNeon,
};
#else
// Without a vector unit (or on 32-bit NEON, which flushes denormal floats)
// the vector table is the plain one.
const TexgenKernels vectorTexgenKernels = plainTexgenKernels;
#endif
