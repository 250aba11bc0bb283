/*
 * Times nested phases with a small stack: beginPhase pushes a start reading, endPhase pops the
 * innermost and records its duration. There is no locking, so calls must not overlap across
 * threads.
 */
#include "timeline/stats.h"
#include "platform/sync.h"

#include <chrono>

RunFigures runFigures;
int32_t drivenScene = -1;
uint32_t showEndMs;
double exportMilliseconds;

namespace {

struct OpenPhase {
    const char* name;
    double start;
    double exportAtStart;  // exportMilliseconds when the phase began
};
// The phases begun and not yet ended, innermost last; written by beginPhase
// and endPhase only.
struct OpenPhases {
    OpenPhase phases[4];
    int count;
};
OpenPhases openPhases;

}  // namespace

double wallClockMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(platformSteadyNow().time_since_epoch()).count();
}

void beginPhase(const char* name) {
    if (openPhases.count < 4) openPhases.phases[openPhases.count++] = OpenPhase{name, wallClockMs(), exportMilliseconds};
}

void (*phaseEndObserver)(const char* name);

void endPhase() {
    if (openPhases.count == 0) return;
    OpenPhase phase = openPhases.phases[--openPhases.count];
    // A full table drops the figure, yet the phase is still popped and observed. With 100 ms
    // elapsed and exportMilliseconds risen from 5 to 35, 70 is recorded.
    if (runFigures.phaseCount < maxPhaseFigures)
        runFigures.phases[runFigures.phaseCount++] =
            PhaseFigure{phase.name, wallClockMs() - phase.start - (exportMilliseconds - phase.exportAtStart)};
    // Called after the figure is taken, so the observer's time stays out of this phase.
    if (phaseEndObserver) phaseEndObserver(phase.name);
}

const char* currentPhase() { return openPhases.count ? openPhases.phases[openPhases.count - 1].name : nullptr; }
