// The scene driver: each scene entered once, stepped once per 32 ms of
// music (several times to catch up after a slow frame), rendered once per
// pass, until the song's order reaches the scene's end order; the show
// ends at order 31.
#include "scenes/driver.h"

#include "platform/win.h"
#include "render/setup.h"
#include "scenes/scenes.h"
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
    beginPhase("textures");
    generateTextures();
    endPhase();
    if (threadStopRequested()) return;
    beginPhase("renderer");
    runRendererSetUp();
    endPhase();
}

void runTicks(void (*step)()) {
    if (tickCount < clockTicks()) {
        while (tickCount < clockTicks() && !threadStopRequested()) step();
        return;
    }
    // Ahead or level: wait for the music. A stop request ends the wait
    // (the worker is being shut down); the step then runs once more.
    while (tickCount > clockTicks() && !threadStopRequested()) idleWait();
    step();
}

void runScenes() {
    bool firstFrame = true;
    for (;;) {
        drivenScene = sceneIndex;
        sceneTable[sceneIndex].enter();
        tickCount = clockTicks();
        for (;;) {
            if (threadStopRequested()) return;
            runTicks(sceneTable[sceneIndex].step);
            if (threadStopRequested()) return;
            std::fesetenv(FE_DFL_ENV);
            if (firstFrame) {
                endPhase();  // "startup": everything before the first scene frame
                firstFrame = false;
            }
            double start = wallClockMs(), exportAtStart = exportMilliseconds;
            sceneTable[sceneIndex].render();
            double took = wallClockMs() - start - (exportMilliseconds - exportAtStart);
            SceneFigure& figure = runFigures.scenes[sceneIndex];
            ++figure.frames;
            figure.totalMilliseconds += took;
            if (took > figure.worstMilliseconds) figure.worstMilliseconds = took;

            uint8_t order = clockOrder();
            if (showOver(order)) return;
            if (order >= sceneEndOrders[sceneIndex]) break;
        }
        ++sceneIndex;
        if (sceneIndex >= 9) return;
    }
}
