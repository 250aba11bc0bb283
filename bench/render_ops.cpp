// Renderer full-frame operations: the motion blend of finishFrame, the
// cross-fade, the alpha glow, a full-screen sprite and the light rays, each
// with the plain and the vector (SSE2 or NEON) kernels where both exist.
#include "render_setup.h"

#include <benchmark/benchmark.h>

namespace {

// The benchmark's first argument picks the table: 0 gives the plain kernels, anything else the
// vector ones.
const RenderKernels* kernelsFor(const benchmark::State& state) {
    return state.range(0) ? &vectorKernels : &plainKernels;
}

void BM_MotionBlend(benchmark::State& state) {
    setUpRendererForBench();
    const RenderKernels* kernels = kernelsFor(state);
    for (auto _ : state) {
        // The blend is called straight from the chosen table, so the global renderKernels stays
        // untouched and needs no restoring afterwards.
        kernels->motionBlend(renderTarget, previousFrame, screenPixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MotionBlend)->Arg(0)->Arg(1)->ArgName("vector");

void BM_CrossFade(benchmark::State& state) {
    setUpRendererForBench();
    // crossFade is handed no table, so the choice has to go through the global renderKernels, set
    // before the timed loop.
    renderKernels = kernelsFor(state);
    for (auto _ : state) {
        crossFade(offscreenFrame, renderTarget, renderTarget, 77);
        benchmark::ClobberMemory();
    }
    // Put the vector table back, because the global outlives this run and BM_LightRays chooses no
    // table itself.
    renderKernels = &vectorKernels;
}
BENCHMARK(BM_CrossFade)->Arg(0)->Arg(1)->ArgName("vector");

void BM_AlphaGlow(benchmark::State& state) {
    setUpRendererForBench();
    renderKernels = kernelsFor(state);
    for (auto _ : state) {
        applyAlphaGlow();
        // Makes the compiler treat the pixels as read, so the drawing cannot be dropped as unused
        // work.
        benchmark::ClobberMemory();
    }
    renderKernels = &vectorKernels;
}
BENCHMARK(BM_AlphaGlow)->Arg(0)->Arg(1)->ArgName("vector");

void BM_FullScreenSprite(benchmark::State& state) {
    setUpRendererForBench();
    renderKernels = kernelsFor(state);
    for (auto _ : state) {
        drawSprite(textureSlots[3], renderTarget, 160, 100, 0, 0, 255, 255, 320, 200, 65536, 0);
        benchmark::ClobberMemory();
    }
    renderKernels = &vectorKernels;
}
BENCHMARK(BM_FullScreenSprite)->Arg(0)->Arg(1)->ArgName("vector");

void BM_LightRays(benchmark::State& state) {
    setUpRendererForBench();
    // Set once outside the loop, so only applyLightRays is timed.
    setRayFalloff(7.0f);
    for (auto _ : state) {
        applyLightRays(140, 80);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LightRays);

}  // namespace

BENCHMARK_MAIN();
