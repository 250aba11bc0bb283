// Texture generator timings: every operation on one 256x256 layer with the
// arguments the script gives it, and the whole script (28 textures).
#include "texgen/script.h"
#include "platform/headless/headless.h"
#include "base/settings.h"
#include "display/present.h"
#include "texgen/bank.h"
#include "texgen/layers.h"
#include "texgen/script.h"
#include "timeline/arena.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>


namespace {

struct BenchBank {
    uint8_t* bank;
    uint8_t* work;
    BenchBank() {
        bank = static_cast<uint8_t*>(calloc(1, textureBankBytes));
        work = static_cast<uint8_t*>(calloc(1, (4u << 20) + 4096));
        for (int i = 0; i < textureSlotCount; ++i)
            textureSlots[i] = reinterpret_cast<uint32_t*>(bank + i * textureSlotBytes);
    }
    void resetArena() {
        workArena.next = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work) + 4095) & ~uintptr_t(4095));
    }
};

BenchBank& benchBank() {
    static BenchBank b;
    return b;
}

// Binds the working set to buffers of the benchmark's own, once.
void bindWorkingSet() {
    static bool bound = false;
    if (bound) return;
    bound = true;
    static uint8_t set[3 * scratchBytes + 6 * layerBytes];
    for (int i = 0; i < scratchCount; ++i) textureWork.scratch[i] = set + i * scratchBytes;
    for (int i = 0; i < layerCount; ++i) {
        textureWork.layers[i] = reinterpret_cast<uint32_t*>(set + 3 * scratchBytes + i * layerBytes);
        textureLayers[i] = {0, textureWork.layers[i], 256};
    }
    textureWork.progressFrame = reinterpret_cast<uint32_t*>(set + 3 * scratchBytes + 5 * layerBytes);
}

// The first step of the script with this opcode, run on layer 0 filled with
// the script's first cloud image (orange, blue and grey clouds: tens of
// thousands of colours, as the filters meet in the script).
void benchOpcode(benchmark::State& state, int opcode) {
    bindWorkingSet();
    static uint32_t clouds[layerTexels];
    static bool made = false;
    if (!made) {
        const TextureStep* first = textureScript;
        while (first->slot >= 0 && first->opcode != opCloudNoise) ++first;
        textureOperations[opCloudNoise].run(&textureLayers[0], first->args);
        memcpy(clouds, textureLayers[0].texels, layerBytes);
        made = true;
    }
    const TextureStep* step = textureScript;
    while (step->slot >= 0 && step->opcode != opcode) ++step;
    for (auto _ : state) {
        state.PauseTiming();
        memcpy(textureLayers[0].texels, clouds, layerBytes);
        state.ResumeTiming();
        textureOperations[opcode].run(&textureLayers[step->opcode == opCompose ? 4 : 0], step->args);
        benchmark::DoNotOptimize(textureLayers[0].texels[0]);
    }
}

void BM_wholeScript(benchmark::State& state) {
    for (auto _ : state) {
        benchBank().resetArena();
        memset(textureReadFromFile, 0, sizeof textureReadFromFile);
        memset(textureToWrite, 0, sizeof textureToWrite);
        generateTextures();
        benchmark::DoNotOptimize(textureSlots[27][0]);
    }
}

}  // namespace

BENCHMARK(BM_wholeScript)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // No display is opened: the progress frames are not shown anywhere.
    installHeadlessBackend(HeadlessConfig{});
    InitializeCriticalSection(&displayLock);
    static const int opcodes[] = {opCloudNoise, opCellNoise,  opPlasma,     opSineField, opFlare,
                                  opCheckerboard, opIsoCubes, opBoxBlur,    opGaussianBlur, opEmboss,
                                  opTile2x2,    opSineWarp,   opSwirl,      opPlasmaWarp, opInvert,
                                  opGreyscale,  opContrastBrightness, opHsvAdjust, opCompose, opDrawText};
    for (int op : opcodes)
        benchmark::RegisterBenchmark(textureOperations[op].name, benchOpcode, op)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
