// The scene driver: each scene entered once, stepped once per 32 ms of
// music (several times to catch up after a slow frame), rendered once per
// pass, until the song's order reaches the scene's end order; the show
// ends at order 31.
#include "scenes/driver.h"

#include "platform/win.h"
#include "render/setup.h"
#include "scenes/scenes.h"
#include "scenes/seek.h"
#include "texgen/bank.h"
#include "timeline/arena.h"
#include "timeline/clock.h"
#include "timeline/stats.h"

#include <cfenv>

uint32_t tickCount;
int32_t sceneIndex;
const uint32_t sceneEndOrders[9] = {4, 8, 12, 16, 18, 22, 24, 28, 34};

namespace {

uint32_t clockTicks() { return clockElapsedMs() >> 5; }

bool showOver(uint8_t order) {
    if (order == lastOrder) return true;
    return showEndMs != 0 && clockElapsedMs() >= showEndMs;
}

}  // namespace

void prepareContent(uint8_t* block) {
    workArena.next = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 4095) & ~uintptr_t(4095));
#ifndef KELVARIN_SIZE_BUILD
    noteArenaStart(workArena.next);
#endif
    beginPhase("textures");
    generateTextures();
    endPhase();
    if (threadStopRequested()) return;
    beginPhase("renderer");
    runRendererSetUp();
    endPhase();
}

bool runTicks(void (*step)()) {
    if (tickCount < clockTicks()) {
        while (tickCount < clockTicks() && !threadStopRequested()) step();
        return true;
    }
    // Ahead or level: wait for the music. A stop request ends the wait
    // (the worker is being shut down); the step then runs once more. A seek
    // ends it without the step: the driver starts the seek before the
    // next frame.
    while (tickCount > clockTicks() && !threadStopRequested()) {
#ifndef KELVARIN_SIZE_BUILD
        if (seekWaiting()) return false;
        waitForClock();
#else
        idleWait();
#endif
    }
    step();
    return true;
}

void runScenes() {
    bool firstFrame = true;
    for (;;) {
#ifndef KELVARIN_SIZE_BUILD
        keepSceneEntry(sceneIndex);
        bool sought = false;
#endif
        drivenScene = sceneIndex;
        sceneTable[sceneIndex].enter();
        tickCount = clockTicks();
        for (;;) {
            if (threadStopRequested()) return;
#ifndef KELVARIN_SIZE_BUILD
            const bool stepped = runTicks(sceneTable[sceneIndex].step);
            if (threadStopRequested()) return;
            // A seek puts back a scene's entry: the loop enters it again.
            // A request that seeks nowhere leaves the wait as it was.
            if (seekWaiting()) {
                sought = startSeek();
                if (sought) break;
            }
            if (!stepped) continue;
#else
            runTicks(sceneTable[sceneIndex].step);
            if (threadStopRequested()) return;
#endif
            std::fesetenv(FE_DFL_ENV);
            if (firstFrame) {
                endPhase();  // "startup": everything before the first scene frame
                firstFrame = false;
            }
#ifndef KELVARIN_SIZE_BUILD
            beforeFrame();
#endif
            double start = wallClockMs(), exportAtStart = exportMilliseconds;
            sceneTable[sceneIndex].render();
            double took = wallClockMs() - start - (exportMilliseconds - exportAtStart);
            SceneFigure& figure = runFigures.scenes[sceneIndex];
            ++figure.frames;
            figure.totalMilliseconds += took;
            if (took > figure.worstMilliseconds) figure.worstMilliseconds = took;

#ifndef KELVARIN_SIZE_BUILD
            afterHeldFrame();
#endif
            uint8_t order = clockOrder();
            if (showOver(order)) return;
            if (order >= sceneEndOrders[sceneIndex]) break;
        }
#ifndef KELVARIN_SIZE_BUILD
        if (sought) continue;
#endif
        ++sceneIndex;
        if (sceneIndex >= 9) return;
    }
}
