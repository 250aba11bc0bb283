// The software mixer.
//
// Each voice's frames are mixed in segments: a segment ends where the voice
// reaches its loop or sample end (found once per segment in 8.24 fixed point,
// so the inner loops test nothing), or where its gain ramp ends. Ramp R lasts
// mixRate x 128 / 44100 frames: 128 at 44,100 Hz, 64 at 22,050, 32 at 11,025.
//
// Positions are held as one unsigned 64-bit 32.32 value and compared as
// signed: at a turn the position may lie a few 2^-32 units before the loop
// start (the segment count is found with the step cut to 8.24), which for a
// loop starting at 0 is just below 0, reading the zero guard value the loader
// puts before every sample's data.
#include "music/mixer.h"

#include <cmath>
#include <cstring>

#include "base/vector_isa.h"

Voice voices[voiceTableSize];
MixSettings mixSettings;

namespace {

using Position = uint64_t;  // 32.32

constexpr float fractionScale = 1.0f / 2147483648.0f;  // the top 31 bits of the fraction, as 0..1
constexpr uint32_t boundaryReach = 1u << 24;  // integer distances below this are counted in 8.24

Position toPosition(uint32_t values) { return Position(values) << 32; }
bool before(Position a, Position b) { return int64_t(a) < int64_t(b); }

// The interpolated sample value at a position.
inline float sampleAt(const int16_t* data, Position position) {
    const int32_t i = int32_t(uint32_t(position >> 32));
    const float s0 = data[i];
    const float difference = float(data[i + 1] - data[i]);
    const float t = float(uint32_t(position) >> 1) * fractionScale;
    return s0 + difference * t;
}

// The plain routines, one frame at a time: the reference, and the tails of
// the vector routines.
void mixConstantOneByOne(float* out, int32_t frames, const int16_t* data, Position& position, int64_t step,
                         float left, float right) {
    for (int32_t k = 0; k < frames; ++k) {
        const float x = sampleAt(data, position);
        out[2 * k + 0] += x * left;
        out[2 * k + 1] += x * right;
        position += Position(step);
    }
}

// The gains grow after each frame.
void mixRampOneByOne(float* out, int32_t frames, const int16_t* data, Position& position, int64_t step,
                     float& left, float& right, float stepLeft, float stepRight) {
    for (int32_t k = 0; k < frames; ++k) {
        const float x = sampleAt(data, position);
        out[2 * k + 0] += x * left;
        out[2 * k + 1] += x * right;
        left += stepLeft;
        right += stepRight;
        position += Position(step);
    }
}

#if KELVARIN_SSE2
// The interpolated values of four frames at a time with SSE2: each frame's
// pair of neighbouring values is one 32-bit load, and every float operation
// is the plain routine's, in its order, so the sums are the same bit for bit
// (mixVoicesReference is the plain routine).
struct FourFrames {
    const int16_t* data;
    Position p;
    int64_t step;
    __m128i fraction;  // the low 32 bits of the four positions
    __m128i fractionStep;

    FourFrames(const int16_t* samples, Position start, int64_t perFrame) : data(samples), p(start), step(perFrame) {
        const uint32_t low = uint32_t(start), stepLow = uint32_t(uint64_t(perFrame));
        fraction = _mm_setr_epi32(int32_t(low), int32_t(low + stepLow), int32_t(low + 2 * stepLow),
                                  int32_t(low + 3 * stepLow));
        fractionStep = _mm_set1_epi32(int32_t(4 * stepLow));
    }

    __m128i pairAt(Position position) const {
        int32_t pair;
        std::memcpy(&pair, data + int32_t(uint32_t(position >> 32)), 4);
        return _mm_cvtsi32_si128(pair);
    }

    __m128 next() {
        const __m128i pairs =
            _mm_unpacklo_epi64(_mm_unpacklo_epi32(pairAt(p), pairAt(p + Position(step))),
                               _mm_unpacklo_epi32(pairAt(p + Position(2 * step)), pairAt(p + Position(3 * step))));
        p += Position(4 * step);
        const __m128i first = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
        const __m128i second = _mm_srai_epi32(pairs, 16);
        const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fraction, 1)), _mm_set1_ps(fractionScale));
        fraction = _mm_add_epi32(fraction, fractionStep);
        const __m128 difference = _mm_cvtepi32_ps(_mm_sub_epi32(second, first));
        return _mm_add_ps(_mm_cvtepi32_ps(first), _mm_mul_ps(difference, t));
    }
};

// Adds four frames of x at the given left and right gains.
inline void addFour(float* out, __m128 x, __m128 left, __m128 right) {
    const __m128 l = _mm_mul_ps(x, left), r = _mm_mul_ps(x, right);
    _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_unpacklo_ps(l, r)));
    _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), _mm_unpackhi_ps(l, r)));
}

inline __m128 gains(float g0, float g1, float g2, float g3) { return _mm_setr_ps(g0, g1, g2, g3); }
inline __m128 gains(float g) { return _mm_set1_ps(g); }
using GainLanes = __m128;

#elif KELVARIN_NEON_FLOAT
// The same four frames at a time with AArch64 NEON, every float operation
// the plain routine's, in its order: the multiply and the add stay two
// operations (no fused multiply-add), and the conversions of the integer
// lanes round to nearest as the scalar ones do.
struct FourFrames {
    const int16_t* data;
    Position p;
    int64_t step;
    uint32x4_t fraction;  // the low 32 bits of the four positions
    uint32x4_t fractionStep;

    FourFrames(const int16_t* samples, Position start, int64_t perFrame) : data(samples), p(start), step(perFrame) {
        const uint32_t low = uint32_t(start), stepLow = uint32_t(uint64_t(perFrame));
        const uint32_t lows[4] = {low, low + stepLow, low + 2 * stepLow, low + 3 * stepLow};
        fraction = vld1q_u32(lows);
        fractionStep = vdupq_n_u32(4 * stepLow);
    }

    uint32_t pairAt(Position position) const {
        uint32_t pair;
        std::memcpy(&pair, data + int32_t(uint32_t(position >> 32)), 4);
        return pair;
    }

    float32x4_t next() {
        uint32x4_t words = vdupq_n_u32(pairAt(p));
        words = vsetq_lane_u32(pairAt(p + Position(step)), words, 1);
        words = vsetq_lane_u32(pairAt(p + Position(2 * step)), words, 2);
        words = vsetq_lane_u32(pairAt(p + Position(3 * step)), words, 3);
        p += Position(4 * step);
        const int16x8_t halves = vreinterpretq_s16_u32(words);
        const int32x4_t first = vmovl_s16(vget_low_s16(vuzp1q_s16(halves, halves)));
        const int32x4_t second = vmovl_s16(vget_low_s16(vuzp2q_s16(halves, halves)));
        const float32x4_t t = vmulq_f32(vcvtq_f32_u32(vshrq_n_u32(fraction, 1)), vdupq_n_f32(fractionScale));
        fraction = vaddq_u32(fraction, fractionStep);
        const float32x4_t difference = vcvtq_f32_s32(vsubq_s32(second, first));
        return vaddq_f32(vcvtq_f32_s32(first), vmulq_f32(difference, t));
    }
};

inline void addFour(float* out, float32x4_t x, float32x4_t left, float32x4_t right) {
    const float32x4_t l = vmulq_f32(x, left), r = vmulq_f32(x, right);
    vst1q_f32(out, vaddq_f32(vld1q_f32(out), vzip1q_f32(l, r)));
    vst1q_f32(out + 4, vaddq_f32(vld1q_f32(out + 4), vzip2q_f32(l, r)));
}

inline float32x4_t gains(float g0, float g1, float g2, float g3) {
    const float g[4] = {g0, g1, g2, g3};
    return vld1q_f32(g);
}
inline float32x4_t gains(float g) { return vdupq_n_f32(g); }
using GainLanes = float32x4_t;
#endif

// Frames of one segment with constant gains.
void mixConstant(float* out, int32_t frames, const int16_t* data, Position& position, int64_t step, float left,
                 float right) {
    int32_t k = 0;
#if KELVARIN_SSE2 || KELVARIN_NEON_FLOAT
    FourFrames four(data, position, step);
    const GainLanes gainLeft = gains(left), gainRight = gains(right);
    for (; k + 8 <= frames; k += 8) {
        const auto x0 = four.next();
        const auto x1 = four.next();
        addFour(out + 2 * k, x0, gainLeft, gainRight);
        addFour(out + 2 * k + 8, x1, gainLeft, gainRight);
    }
    for (; k + 4 <= frames; k += 4) addFour(out + 2 * k, four.next(), gainLeft, gainRight);
    position = four.p;
#endif
    mixConstantOneByOne(out + 2 * k, frames - k, data, position, step, left, right);
}

// Frames of one ramping segment.
void mixRamp(float* out, int32_t frames, const int16_t* data, Position& position, int64_t step, float& left,
             float& right, float stepLeft, float stepRight) {
    int32_t k = 0;
#if KELVARIN_SSE2 || KELVARIN_NEON_FLOAT
    // The gains still grow one frame at a time, as in the plain loop.
    FourFrames four(data, position, step);
    float l = left, r = right;
    for (; k + 4 <= frames; k += 4) {
        const float l1 = l + stepLeft, l2 = l1 + stepLeft, l3 = l2 + stepLeft;
        const float r1 = r + stepRight, r2 = r1 + stepRight, r3 = r2 + stepRight;
        addFour(out + 2 * k, four.next(), gains(l, l1, l2, l3), gains(r, r1, r2, r3));
        l = l3 + stepLeft;
        r = r3 + stepRight;
    }
    position = four.p;
    left = l;
    right = r;
#endif
    mixRampOneByOne(out + 2 * k, frames - k, data, position, step, left, right, stepLeft, stepRight);
}

// Frames to the voice's boundary (loop end going forward, loop start going
// backward), or -1 when it lies beyond reach of this call.
int64_t framesToBoundary(const Voice& v, Position position, uint64_t step24) {
    const Sample& s = *v.sample;
    uint64_t distance;
    if (v.direction == directionBackward) {
        const Position start = toPosition(s.loopStart);
        distance = before(start, position) ? position - start : 0;
    } else {
        const Position end = toPosition(s.loopStart + s.loopLength);
        distance = before(position, end) ? end - position : 0;
    }
    if (distance == 0) return 0;  // at the boundary now, even for a voice that never got a step
    if ((distance >> 32) >= boundaryReach || step24 == 0) return -1;
    return int64_t(((distance >> 8) + step24 - 1) / step24);
}

// The turn at the boundary: wrap, mirror or stop (the voice's sample is
// then null).
void turnAtBoundary(Voice& v, Position& position) {
    const Sample& s = *v.sample;
    const Position start = toPosition(s.loopStart);
    const Position end = toPosition(s.loopStart + s.loopLength);
    if (s.loopMode == loopForward) {
        const Position length = toPosition(s.loopLength);
        position -= length;
        while (!before(position, end)) position -= length;
        return;
    }
    if (s.loopMode == loopPingPong) {
        // new = 2 x end - old - 2^-32, and the same at the start
        if (v.direction == directionForward) {
            position = 2 * end - position - 1;
            v.direction = directionBackward;
            if (before(position, start)) {
                position = 2 * start - position - 1;
                v.direction = directionForward;
            }
        } else {
            position = 2 * start - position - 1;
            v.direction = directionForward;
            if (!before(position, end)) {
                position = 2 * end - position - 1;
                v.direction = directionBackward;
            }
        }
        return;
    }
    position = 0;
    v.sample = nullptr;
}

using ConstantRoutine = void (*)(float*, int32_t, const int16_t*, Position&, int64_t, float, float);
using RampRoutine = void (*)(float*, int32_t, const int16_t*, Position&, int64_t, float&, float&, float, float);

// How a segment's frames are mixed: the fast variant uses the vector routines
// and skips silent voices (adding x * 0 changes no output value); the
// reference mixes every frame of every voice with the plain routines.
struct MixVariant {
    ConstantRoutine constantFrames;
    RampRoutine rampFrames;
    bool skipSilent;
};

void mixVoice(Voice& v, float* buffer, int32_t frameCount, const MixVariant& variant) {
    Position position = toPosition(v.position) | v.fraction;
    const uint64_t stepBits = (uint64_t(v.stepInteger) << 32) | v.stepFraction;
    const uint64_t step24 = (uint64_t(v.stepInteger) << 24) | (v.stepFraction >> 8);
    const int32_t rampLength = mixSettings.rampLength;
    int32_t done = 0;
    while (done < frameCount && v.sample) {
        const int32_t remaining = frameCount - done;
        int32_t frames = remaining;
        bool endsOnBoundary = false;
        const int64_t n = framesToBoundary(v, position, step24);
        if (n >= 0 && n <= remaining) {
            frames = int32_t(n);
            endsOnBoundary = true;
        }

        if (!(v.rampRemaining != 0 && v.targetLeft == v.rampTargetLeft && v.targetRight == v.rampTargetRight)) {
            v.rampTargetLeft = v.targetLeft;
            v.rampTargetRight = v.targetRight;
            const int32_t dl = v.targetLeft - (v.gainLeft >> 8);
            const int32_t dr = v.targetRight - (v.gainRight >> 8);
            v.rampStepLeft = dl ? float(dl) * (1.0f / 255.0f) * mixSettings.rampReciprocal : 0.0f;
            v.rampStepRight = dr ? float(dr) * (1.0f / 255.0f) * mixSettings.rampReciprocal : 0.0f;
            v.rampRemaining = (dl || dr) ? rampLength : 0;
        }
        const bool ramping = v.rampRemaining != 0;
        if (ramping && v.rampRemaining < frames) {
            frames = v.rampRemaining;
            endsOnBoundary = false;
        }

        // Backward playing is the same loop with the step negated.
        const int64_t step = v.direction == directionBackward ? -int64_t(stepBits) : int64_t(stepBits);
        float* out = buffer + 2 * done;
        if (ramping) {
            float left = float(v.gainLeft) / 256.0f / 255.0f;
            float right = float(v.gainRight) / 256.0f / 255.0f;
            variant.rampFrames(out, frames, v.sample->data, position, step, left, right, v.rampStepLeft,
                               v.rampStepRight);
            v.gainLeft = int32_t(std::nearbyint(left * 255.0f * 256.0f));
            v.gainRight = int32_t(std::nearbyint(right * 255.0f * 256.0f));
            v.rampRemaining -= frames;
            if (v.rampRemaining == 0) {
                v.rampStepLeft = v.rampStepRight = 0.0f;
                v.gainLeft = v.targetLeft * 256;
                v.gainRight = v.targetRight * 256;
            }
        } else if (v.targetLeft == 0 && v.targetRight == 0 && variant.skipSilent) {
            // Silent at constant gain (a voice left behind by its channel):
            // only its position moves.
            position += Position(step) * uint64_t(frames);
        } else {
            const float left = float(v.targetLeft) / 255.0f;
            const float right = float(v.targetRight) / 255.0f;
            variant.constantFrames(out, frames, v.sample->data, position, step, left, right);
        }
        done += frames;
        if (endsOnBoundary) turnAtBoundary(v, position);
    }
    v.position = uint32_t(position >> 32);
    v.fraction = uint32_t(position);
}

const MixVariant fastMix = {mixConstant, mixRamp, true};
const MixVariant referenceMix = {mixConstantOneByOne, mixRampOneByOne, false};

void mixAll(float* buffer, int32_t frameCount, const MixVariant& variant) {
    if (frameCount <= 0) return;
    for (int i = 0; i < mixedVoiceCount; ++i)
        if (voices[i].sample) mixVoice(voices[i], buffer, frameCount, variant);
}

}  // namespace

void setMixRate(uint32_t mixRate) {
    mixSettings.mixRate = mixRate;
    mixSettings.rampLength = int32_t(uint64_t(mixRate) * 128 / 44100);
    if (mixSettings.rampLength < 1) mixSettings.rampLength = 1;
    mixSettings.rampReciprocal = 1.0f / float(mixSettings.rampLength);
}

void clearVoices() {
    memset(static_cast<void*>(voices), 0, sizeof voices);
    for (int i = 0; i < voiceTableSize; ++i) {
        voices[i].index = i;
        voices[i].direction = directionForward;
    }
}

void mixVoices(float* buffer, int32_t frameCount) { mixAll(buffer, frameCount, fastMix); }

void mixVoicesReference(float* buffer, int32_t frameCount) { mixAll(buffer, frameCount, referenceMix); }

void convertToPcm16(int16_t* destination, const float* source, int32_t frameCount) {
    if (frameCount <= 0 || !destination || !source) return;
    int32_t i = 0;
#if KELVARIN_SSE2
    // The same clamps as below (minps and maxps keep the second operand when
    // the comparison fails), then the unit's round-to-nearest-even.
    const __m128 high = _mm_set1_ps(32767.0f), low = _mm_set1_ps(-32768.0f);
    for (; i + 8 <= 2 * frameCount; i += 8) {
        const __m128 a = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(source + i), high), low);
        const __m128 b = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(source + i + 4), high), low);
        const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), packed);
    }
#elif KELVARIN_NEON_FLOAT
    // The plain routine's clamps as compare and select (NEON's minimum and
    // maximum would give NaN for NaN, the plain clamps give 32767), then
    // rounding to nearest even and narrowing.
    const float32x4_t high = vdupq_n_f32(32767.0f), low = vdupq_n_f32(-32768.0f);
    for (; i + 8 <= 2 * frameCount; i += 8) {
        float32x4_t a = vld1q_f32(source + i), b = vld1q_f32(source + i + 4);
        a = vbslq_f32(vcltq_f32(a, high), a, high);
        b = vbslq_f32(vcltq_f32(b, high), b, high);
        a = vbslq_f32(vcgtq_f32(a, low), a, low);
        b = vbslq_f32(vcgtq_f32(b, low), b, low);
        vst1q_s16(destination + i, vcombine_s16(vqmovn_s32(vcvtnq_s32_f32(a)), vqmovn_s32(vcvtnq_s32_f32(b))));
    }
#endif
    for (; i < 2 * frameCount; ++i) {
        float v = source[i] < 32767.0f ? source[i] : 32767.0f;
        v = v > -32768.0f ? v : -32768.0f;
        destination[i] = int16_t(std::nearbyint(v));
    }
}
