// One tick of scenes 2 to 8 (step and render, as the driver runs them in
// steady state) at a representative moment of each, over random textures.
// Scenes 2 and 5 rebuild their implicit surface in every render.
#include "render_setup.h"

#include "scenes/scene_list.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/surface.h"
#include "timeline/clock.h"
#include "scenes/driver.h"

#include <benchmark/benchmark.h>

namespace {

void prepareLateScenes() {
    static bool done = false;
    if (done) return;
    done = true;
    initGeometryBuffers();
    setUpRendererForBench();
    for (void (*precalculate)() : scenePrecalculations) precalculate();
}

struct Moment {
    void (*enter)();
    void (*step)();
    void (*render)();
    uint32_t order, row;
};

// Mid-scene moments, and the fades where two scenes are drawn per frame.
const Moment moments[] = {
    {enterScene2, stepScene2, renderScene2, 10, 60},  {enterScene2, stepScene2, renderScene2, 11, 110},
    {enterScene3, stepScene3, renderScene3, 14, 60},  {enterScene3, stepScene3, renderScene3, 15, 110},
    {enterScene4, stepScene4, renderScene4, 16, 60},  {enterScene5, stepScene5, renderScene5, 19, 60},
    {enterScene5, stepScene5, renderScene5, 21, 110}, {enterScene6, stepScene6, renderScene6, 22, 60},
    {enterScene6, stepScene6, renderScene6, 23, 110}, {enterScene7, stepScene7, renderScene7, 24, 60},
    {enterScene7, stepScene7, renderScene7, 26, 60},  {enterScene7, stepScene7, renderScene7, 27, 110},
    {enterScene8, stepScene8, renderScene8, 28, 60},
};

void BM_SceneTick(benchmark::State& state) {
    prepareLateScenes();
    const Moment& m = moments[state.range(0)];
    demoClock.order.store(m.order);
    demoClock.row.store(m.row);
    m.enter();
    for (auto _ : state) {
        m.step();
        m.render();
    }
    state.SetLabel("order " + std::to_string(m.order) + " row " + std::to_string(m.row));
}
BENCHMARK(BM_SceneTick)->DenseRange(0, sizeof(moments) / sizeof(moments[0]) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
