/*
 * Open phases form a small stack: beginPhase pushes a name with its start readings, and endPhase
 * pops the innermost one and stores its time less the export time added meanwhile.
 */
#include "timeline/stats.h"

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
OpenPhase openPhases[4];
int openCount;

}  // namespace

double wallClockMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void beginPhase(const char* name) {
    if (openCount < 4) openPhases[openCount++] = OpenPhase{name, wallClockMs(), exportMilliseconds};
}

void (*phaseEndObserver)(const char* name);

void endPhase() {
    if (openCount == 0) return;
    // Popping comes before the observer call, so currentPhase there already gives the enclosing
    // phase.
    OpenPhase phase = openPhases[--openCount];
    // A full table drops the figure, but the observer still runs.
    if (runFigures.phaseCount < maxPhaseFigures)
        runFigures.phases[runFigures.phaseCount++] =
            PhaseFigure{phase.name, wallClockMs() - phase.start - (exportMilliseconds - phase.exportAtStart)};
    if (phaseEndObserver) phaseEndObserver(phase.name);
}

const char* currentPhase() { return openCount ? openPhases[openCount - 1].name : nullptr; }
