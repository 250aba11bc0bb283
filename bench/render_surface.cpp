// The ray-cast plane (with waves) and tunnel, and the tube.
#include "render_setup.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PlaneSurfaceWaves(benchmark::State& state) {
    setUpRendererForBench();
    renderKernels = state.range(0) ? &sse2Kernels : &plainKernels;
    CameraRecord camera = {0, 0, 400, 100, 50, 0, 0};
    setCamera(&camera);
    updateCamera();
    surfaceWaves = 1;
    for (auto _ : state) {
        advanceSurfaceTime();
        drawPlaneSurface(textureSlots[0], 0);
        benchmark::ClobberMemory();
    }
    surfaceWaves = 0;
    renderKernels = &sse2Kernels;
}
BENCHMARK(BM_PlaneSurfaceWaves)->Arg(0)->Arg(1)->ArgName("sse2");

void BM_CylinderSurface(benchmark::State& state) {
    setUpRendererForBench();
    renderKernels = state.range(0) ? &sse2Kernels : &plainKernels;
    CameraRecord camera = {100, -50, 0, 0, 0, 1000, 15};
    setCamera(&camera);
    updateCamera();
    for (auto _ : state) {
        drawCylinderSurface(textureSlots[1], 1);
        benchmark::ClobberMemory();
    }
    renderKernels = &sse2Kernels;
}
BENCHMARK(BM_CylinderSurface)->Arg(0)->Arg(1)->ArgName("sse2");

void BM_DrawTube(benchmark::State& state) {
    setUpRendererForBench();
    static bool built = false;
    if (!built) buildTube(0), built = true;
    currentTexture = textureSlots[4];
    fillShadeMode = fillAddToTarget = fillEnvAdditive = 0;
    int steps = 0;
    for (auto _ : state) {
        drawTube();
        if (++steps % 8 == 0) advanceTube();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTube);

}  // namespace

BENCHMARK_MAIN();
