// The ray-cast plane (with waves) and tunnel, and the tube.
#include "render_setup.h"

#include <benchmark/benchmark.h>

namespace {

void BM_PlaneSurfaceWaves(benchmark::State& state) {
    setUpRendererForBench();
    renderKernels = state.range(0) ? &vectorKernels : &plainKernels;
    CameraRecord camera = {0, 0, 400, 100, 50, 0, 0};
    setCamera(&camera);
    updateCamera();
    // surfaceWaves is a global that drawPlaneSurface is not passed; it is cleared after the loop
    // so that later benchmarks do not inherit it.
    surfaceWaves = 1;
    for (auto _ : state) {
        // Stepping the time is part of what is measured, once per drawn plane.
        advanceSurfaceTime();
        drawPlaneSurface(textureSlots[0], 0);
        benchmark::ClobberMemory();
    }
    surfaceWaves = 0;
    renderKernels = &vectorKernels;
}
BENCHMARK(BM_PlaneSurfaceWaves)->Arg(0)->Arg(1)->ArgName("vector");

void BM_CylinderSurface(benchmark::State& state) {
    setUpRendererForBench();
    renderKernels = state.range(0) ? &vectorKernels : &plainKernels;
    CameraRecord camera = {100, -50, 0, 0, 0, 1000, 15};
    setCamera(&camera);
    updateCamera();
    for (auto _ : state) {
        drawCylinderSurface(textureSlots[1], 1);
        benchmark::ClobberMemory();
    }
    renderKernels = &vectorKernels;
}
BENCHMARK(BM_CylinderSurface)->Arg(0)->Arg(1)->ArgName("vector");

// The block fill alone, over the grid the waved plane leaves (copy, then modulate).
void BM_SurfaceBlockFill(benchmark::State& state) {
    setUpRendererForBench();
    CameraRecord camera = {0, 0, 400, 100, 50, 0, 0};
    setCamera(&camera);
    updateCamera();
    surfaceWaves = 1;
    // One untimed draw leaves rayGridU and rayGridV filled; the timed loop only reads them.
    drawPlaneSurface(textureSlots[0], 0);
    surfaceWaves = 0;
    // The second argument picks the table and the first the row routine, so {1, 0} runs modulate
    // with the plain kernels.
    auto fillRow = (state.range(1) ? &vectorKernels : &plainKernels)->blockRow[state.range(0)];
    for (auto _ : state) {
        for (int r = 0; r < 25; ++r) {
            BlockGridRows grid = {rayGridU[r], rayGridV[r], rayGridU[r + 1], rayGridV[r + 1]};
            fillRow(renderTarget + 8 * r * 320, grid, 40, textureSlots[0]);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SurfaceBlockFill)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"modulate", "vector"});

void BM_DrawTube(benchmark::State& state) {
    setUpRendererForBench();
    static bool built = false;
    // The library may call this function several times while it settles the iteration count; the
    // static flag keeps the tube from being rebuilt.
    if (!built) buildTube(0), built = true;
    currentTexture = textureSlots[4];
    fillShadeMode = fillAddToTarget = fillEnvAdditive = 0;
    int steps = 0;
    for (auto _ : state) {
        drawTube();
        // Draws 8, 16, 24 and so on are followed by an advance, so its cost is spread over eight
        // draws.
        if (++steps % 8 == 0) advanceTube();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTube);

}  // namespace

BENCHMARK_MAIN();
