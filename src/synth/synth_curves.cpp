// Curve lists rendered into buffers: piecewise-linear runs of single-precision
// values, one segment per point with a non-zero duration.
#include "synth/synth_internal.h"

#include <cmath>

// Segment k covers n = round(duration_k * count) steps and emits n + 1 values,
// from value_k towards value_k+1 by a constant slope (a float running sum),
// so each segment repeats the end value of the one before. Rendering stops
// once count + 1 values have been emitted; durations summing to less than 1
// leave the rest of the buffer as it was.
void renderCurveWindow(int slot, int32_t count, int32_t windowStart, int32_t windowEnd, float* buffer,
                       int32_t room, int32_t storeAt) {
    const SynthCurve& curve = synth.curves[slot];
    int32_t emitted = 0;
    for (int32_t k = 0; k < curve.count; k++) {
        // A segment of 0 steps (or less) emits nothing; one longer than the
        // curve still sets the slope by its own length.
        const double steps = std::nearbyint(double(curve.points[k][1]) * count);
        if (!(steps > 0)) continue;
        float value = curve.points[k][0];
        const double slope = (double(curve.points[k + 1][0]) - value) / steps;
        for (double t = 0; t <= steps; t++) {
            if (emitted > count || emitted > windowEnd) return;
            if (emitted >= windowStart) {
                int64_t at = int64_t(storeAt) + (emitted - windowStart);
                if (at >= 0 && at < room) buffer[at] = value;
            }
            emitted++;
            value = float(value + slope);
        }
    }
}
