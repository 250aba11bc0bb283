// The triangle rasteriser's fill rate on large triangles (texture only and
// with the environment map), and a 2,000-face mesh through submitObject,
// sortFaceList and drawFaceList.
#include "render_setup.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Half the screen: the triangle (0, 0), (320, 0), (0, 200).
void fillHalfScreen(benchmark::State& state, int32_t shadeMode) {
    setUpRendererForBench();
    renderKernels = state.range(0) ? &vectorKernels : &plainKernels;
    currentTexture = textureSlots[2];
    currentEnvTexture = lightMapTexture;
    fillShadeMode = shadeMode, fillAddToTarget = 0, fillEnvAdditive = 1, fillSingleEnvTexel = 0;
    const FillVertex a = {0, 0, 0, 0, 0, 0}, b = {320, 0, 255, 30, 255, 0}, c = {0, 200, 40, 255, 0, 255};
    // the pixels one triangle covers
    std::memset(renderTarget, 0, screenPixels * 4);
    std::vector<uint32_t> white(65536, 0xFFFFFFFF);
    currentTexture = white.data();
    fillTriangle(&a, &b, &c);
    int64_t covered = 0;
    for (int i = 0; i < screenPixels; ++i) covered += renderTarget[i] != 0;
    currentTexture = textureSlots[2];
    for (auto _ : state) {
        fillTriangle(&a, &b, &c);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * covered);
    renderKernels = &vectorKernels;
}

void BM_FillTriangleTexture(benchmark::State& state) { fillHalfScreen(state, 0); }
BENCHMARK(BM_FillTriangleTexture)->Arg(0)->Arg(1)->ArgName("vector");

void BM_FillTriangleEnvironment(benchmark::State& state) { fillHalfScreen(state, 2); }
BENCHMARK(BM_FillTriangleEnvironment)->Arg(0)->Arg(1)->ArgName("vector");

// A torus of 2,000 faces filling much of the screen, environment-mapped.
void BM_MeshPipeline2000Faces(benchmark::State& state) {
    setUpRendererForBench();
    static std::vector<int32_t> torus = torusSource(40, 25, 300, 110);
    objectDefaults.faceFlags = 1;
    static MeshObject* object = createObject(torus.data(), 0, sourceKindMesh);
    CameraRecord camera = {0, 250, -700, 0, 0, 0, 0};
    setCamera(&camera);
    updateCamera();
    int64_t faces = 0;
    for (auto _ : state) {
        object->angleX += 0.01f;
        object->angleY += 0.013f;
        resetFaceList();
        submitObject(object);
        sortFaceList();
        drawFaceList();
        faces += faceList.count;
        benchmark::ClobberMemory();
    }
    state.counters["visibleFaces"] = double(faces) / double(state.iterations());
}
BENCHMARK(BM_MeshPipeline2000Faces);

}  // namespace

BENCHMARK_MAIN();
