// The geometry builder's speed: one buildImplicitSurface (build walk and
// reset walk) of the spiky ball that scene 1 bakes, and of a moving blob pool
// like the one scene 2 rebuilds every frame (five blobs at full strength over
// the puddle, their seeds moved as the scene moves them from tick to tick).
//
//   bench_scenes_surface --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "render_setup.h"
#include "scenes/scenes.h"
#include "scenes/surface.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    initGeometryBuffers();
    setUpRendererForBench();
}

void placeBlobs(double t) {
    auto seed = [](int i, double x, double y, double z) {
        surfaceGrid.seeds[i] = {float(x), float(y), float(z)};
    };
    seed(0, 0.0, -10.0 * std::cos(t / 15.0), 10.0 * std::sin(t / 30.0));
    seed(1, 0.0, 10.0 * std::sin(t / 15.0), 10.0 * std::cos(t / 30.0));
    seed(2, -10.0 * std::cos(t / 30.0), 10.0 * std::cos(t / 15.0), 0.0);
    seed(3, 0.0, -13.0, 0.0);
    seed(4, 10.0 * std::cos(t / 15.0), 10.0 * std::cos(t / 30.0), 0.0);
    seed(5, -10.0 * std::cos(t / 30.0), 10.0 * std::sin(t / 15.0), 0.0);
}

void spikyBall(benchmark::State& state) {
    prepare();
    surfaceGrid.fieldCallback = spikyBallField;
    surfaceGrid.seedCount = 6;
    for (int i = 0; i < 6; ++i) surfaceGrid.seeds[i] = {0.0f, 0.0f, 0.0f};
    for (auto _ : state) buildImplicitSurface();
    state.counters["faces"] = scratchObject->faceCount - 1;
}
BENCHMARK(spikyBall)->Unit(benchmark::kMillisecond);

void blobPool(benchmark::State& state) {
    prepare();
    surfaceGrid.fieldCallback = blobPoolField;
    surfaceGrid.seedCount = 6;
    blobStrengthA = blobStrengthB = 30.0f;
    double t = 0.0;
    for (auto _ : state) {
        placeBlobs(t);
        t += 1.0;
        buildImplicitSurface();
    }
    state.counters["faces"] = scratchObject->faceCount - 1;
}
BENCHMARK(blobPool)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
