// Wall-clock figures of one run, for kelvarin-render --stats: how long each
// start-up phase took and how long each scene's frames took to render. The
// worker and the scene driver record them; nothing in the show reads them.
// Also the render tool's early end of the show.
#pragma once

#include <cstdint>

struct PhaseFigure {
    const char* name;
    double milliseconds;
};

struct SceneFigure {
    uint32_t frames;
    double totalMilliseconds;
    double worstMilliseconds;
};

constexpr int maxPhaseFigures = 32;

struct RunFigures {
    PhaseFigure phases[maxPhaseFigures];
    int phaseCount;
    SceneFigure scenes[9];
};

// Written by the phase and scene timers here (called by the start-up and
// the scene driver, on the worker); kelvarin-render reads it at the end.
extern RunFigures runFigures;

// Wall-clock time a program spends writing its own outputs from inside the
// show's calls: kelvarin-render's frame and sound observers run inside the
// flip and the clock's advance and add what they take here. The figures
// leave it out: a phase or a scene frame counts only the time that was not
// added here while it ran (the render tool reports the total as its own
// phase "export"). Only the observers write it, on the one virtual thread
// that runs at a time.
extern double exportMilliseconds;

// Phases nest at most one deep inside "startup"; begin and end pair up.
void beginPhase(const char* name);
void endPhase();
double wallClockMs();
// The innermost phase still open, or null.
const char* currentPhase();
// Called with a phase's name as it ends, when set (kelvarin-render's
// --dump-textures acts at the end of "textures"). Set only by the render
// tool's main before the show; endPhase only calls it.
extern void (*phaseEndObserver)(const char* name);

// The scene driver's own state for observers: -1 before runScenes starts,
// then the running scene's index.
extern int32_t drivenScene;
// When non-zero, the driver ends the show as at the song's end once the
// clock reaches this many milliseconds (kelvarin-render --until-ms). Set by
// the render tool's main before the show starts; the driver only reads it.
extern uint32_t showEndMs;
