// The texture interpreter: the working set, the opcode table, the script loop
// and the progress display.
#include "texgen/script.h"
#include "display/present.h"
#include "platform/win.h"
#include "base/frame.h"
#include "texgen/bank.h"
#include "texgen/extended.h"
#include "texgen/script.h"
#include "timeline/arena.h"
#include "base/job_pool.h"
#include "base/working_memory.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TextureJob textureJob;
KELVARIN_JOB_LOCAL TextureJob* textureJobHere = &textureJob;

// ---- opcode table -------------------------------------------------------
static float realArg(uint32_t word) { return std::bit_cast<float>(word); }
// Keeps the 32 bits and reads them as signed, so 0xFFFFFFFF becomes -1. Words carry no type tag:
// 0x3F800000 is 1.0 through realArg but 1065353216 here, so each decoder has to pick the reader
// that fits the word.
static int32_t intArg(uint32_t word) { return int32_t(word); }

static void runCloudNoise(TextureLayer* t, const uint32_t* a) {
    int32_t cells[4] = {intArg(a[4]), intArg(a[5]), intArg(a[6]), intArg(a[7])};
    float amps[4] = {realArg(a[8]), realArg(a[9]), realArg(a[10]), realArg(a[11])};
    float freqs[4] = {realArg(a[14]), realArg(a[15]), realArg(a[16]), realArg(a[17])};
    cloudNoise(t, a, cells, amps, intArg(a[12]), intArg(a[13]), freqs);
}
static void runCellNoise(TextureLayer* t, const uint32_t* a) {
    cellNoise(t, a[0], a[1], intArg(a[2]), intArg(a[3]), realArg(a[4]), realArg(a[5]));
}
static void runPlasma(TextureLayer* t, const uint32_t* a) { plasma(t, intArg(a[0]), a[1]); }
static void runSineField(TextureLayer* t, const uint32_t* a) {
    float p[6] = {realArg(a[0]), realArg(a[1]), realArg(a[2]), realArg(a[3]), realArg(a[4]), realArg(a[5])};
    sineField(t, p, a[6]);
}
static void runFlare(TextureLayer* t, const uint32_t* a) {
    FlareParams f = {intArg(a[0]), intArg(a[1]), intArg(a[2]),  realArg(a[3]),  realArg(a[4]),  a[5],
                     realArg(a[6]), realArg(a[7]), a[8],         realArg(a[9]),  realArg(a[10]), realArg(a[11]),
                     a[12],         realArg(a[13]), realArg(a[14]), a[15]};
    flare(t, f);
}
static void runCheckerboard(TextureLayer* t, const uint32_t* a) { checkerboard(t, a[0], a[1], intArg(a[2])); }
static void runIsoCubes(TextureLayer* t, const uint32_t* a) {
    isoCubes(t, a[0], a[1], a[2], intArg(a[3]), intArg(a[4]));
}
static void runBoxBlur(TextureLayer* t, const uint32_t* a) { boxBlur(t, realArg(a[0])); }
static void runGaussianBlur(TextureLayer* t, const uint32_t* a) { gaussianBlur(t, realArg(a[0])); }
static void runEmboss(TextureLayer* t, const uint32_t*) { emboss(t); }
static void runTile2x2(TextureLayer* t, const uint32_t*) { tile2x2(t); }
static void runSineWarp(TextureLayer* t, const uint32_t* a) {
    float p[6] = {realArg(a[0]), realArg(a[1]), realArg(a[2]), realArg(a[3]), realArg(a[4]), realArg(a[5])};
    sineWarp(t, p, realArg(a[6]));
}
static void runSwirl(TextureLayer* t, const uint32_t* a) { swirl(t, realArg(a[0])); }
static void runPlasmaWarp(TextureLayer* t, const uint32_t* a) { plasmaWarp(t, realArg(a[0]), realArg(a[1])); }
static void runInvert(TextureLayer* t, const uint32_t*) { invert(t); }
static void runGreyscale(TextureLayer* t, const uint32_t*) { greyscale(t); }
static void runContrastBrightness(TextureLayer* t, const uint32_t* a) {
    contrastBrightness(t, intArg(a[0]), intArg(a[1]));
}
static void runHsvAdjust(TextureLayer* t, const uint32_t* a) {
    hsvAdjust(t, realArg(a[0]), realArg(a[1]), realArg(a[2]));
}
// Always into layer 4, from layers 0-3.
static void runCompose(TextureLayer*, const uint32_t* a) {
    ComposeParams p;
    for (int32_t i = 0; i < 4; ++i) {
        p.enable[i] = intArg(a[i]);
        p.mode[i] = intArg(a[4 + i]);
        p.weight[i] = intArg(a[8 + i]);
    }
    p.gainR = intArg(a[12]), p.gainG = intArg(a[13]), p.gainB = intArg(a[14]), p.contrast = intArg(a[15]);
    TextureJob& job = *textureJobHere;
    const uint32_t* const sources[4] = {job.work.layers[0], job.work.layers[1], job.work.layers[2],
                                        job.work.layers[3]};
    compose(&job.layers[4], p, sources);
}
static void runDrawText(TextureLayer* t, const uint32_t* a) { drawText(t, intArg(a[0])); }

// The index is the opcode, so the unassigned rows must stay to keep later entries in place. The
// script loop does not read argCount; it should equal the highest word index the decoder reads
// plus one, as cloudNoise reads up to a[17] and lists 18.
const TextureOperation textureOperations[textureOpcodeCount] = {
    {"cloudNoise", 18, runCloudNoise},                 // 0
    {"cellNoise", 6, runCellNoise},                    // 1
    {"plasma", 2, runPlasma},                          // 2
    {"sineField", 7, runSineField},                    // 3
    {"flare", 16, runFlare},                           // 4
    {"checkerboard", 3, runCheckerboard},              // 5
    {"isoCubes", 5, runIsoCubes},                      // 6
    {"boxBlur", 1, runBoxBlur},                        // 7
    {"gaussianBlur", 1, runGaussianBlur},              // 8
    {"unassigned", 0, nullptr},                        // 9
    {"emboss", 0, runEmboss},                          // 10
    {"unassigned", 0, nullptr},                        // 11
    {"unassigned", 0, nullptr},                        // 12
    {"tile2x2", 0, runTile2x2},                        // 13
    {"sineWarp", 7, runSineWarp},                      // 14
    {"swirl", 1, runSwirl},                            // 15
    {"plasmaWarp", 2, runPlasmaWarp},                  // 16
    {"invert", 0, runInvert},                          // 17
    {"greyscale", 0, runGreyscale},                    // 18
    {"unassigned", 0, nullptr},                        // 19
    {"unassigned", 0, nullptr},                        // 20
    {"contrastBrightness", 2, runContrastBrightness},  // 21
    {"hsvAdjust", 3, runHsvAdjust},                    // 22
    {"compose", 16, runCompose},                       // 23
    {"drawText", 1, runDrawText},                      // 24
};

// ---- progress display ---------------------------------------------------
constexpr uint32_t progressDivisor = 300;
constexpr int32_t progressTop = 190, progressRows = 5;

void showProgress() {
    textureJob.progressCount += 1;
    renderTarget = textureWork.progressFrame;
    uint32_t width = textureJob.progressCount * 3200u / progressDivisor;
    if (width > uint32_t(frameWidth)) width = frameWidth;
    for (int32_t y = progressTop; y < progressTop + progressRows; ++y) {
        uint32_t* row = renderTarget + y * frameWidth;
        for (int32_t x = 0; x < frameWidth; ++x) row[x] = uint32_t(x) < width ? 0xAAAAAAu : 0x112233u;
    }
    presentRenderTarget();
}

// ---- working set and script loop ------------------------------------------
static void* takeZeroed(uint32_t size) {
    void* p = arenaAlloc(size);
    memset(p, 0, size);
    return p;
}

static void clearWorkingLayers(TextureJob& job) {
    for (int32_t i = 0; i < layerCount; ++i) memset(job.work.layers[i], 0, layerBytes);
    for (int32_t i = 0; i < scratchCount; ++i) memset(job.work.scratch[i], 0, scratchBytes);
}

// A texture's steps run up to its compose, which puts layer 4 into the slot;
// a record that lacks one ends where the next slot's steps begin, and its
// slot is left alone. Returns the first step after the texture's.
static const TextureStep* textureEnd(const TextureStep* step) {
    const int32_t slot = step->slot;
    for (; step->slot == slot; ++step)
        if (step->opcode == opCompose) return step + 1;
    return step;
}

// Runs one texture in the calling thread's job, whose layers the caller
// has cleared.
static void runTexture(const TextureStep* first) {
    TextureJob& job = *textureJobHere;
    const int32_t slot = first->slot;
    for (const TextureStep* step = first; step->slot == slot; ++step) {
        uint8_t opcode = step->opcode;
        if (opcode < textureOpcodeCount && textureOperations[opcode].run)
            textureOperations[opcode].run(&job.layers[step->layer % layerCount], step->args);
        if (opcode == opCompose) {
            memcpy(textureSlots[slot], job.work.layers[4], layerBytes);
            return;
        }
    }
}

// ---- textures as jobs of the start-up's pool --------------------------------
namespace {

// The textures of the script the pool makes: where each one's steps begin
// and its job. Written by addTextureJobs before the pool starts; read by
// the script loop and the jobs.
struct PlannedTexture {
    const TextureStep* first;
    int32_t job;
    bool made;  // by the job; false when it found no memory of its own
};

struct TexturePlan {
    const TextureStep* script;  // null: no plan, the loop makes every texture itself
    JobPool* pool;
    PlannedTexture textures[maxPoolJobs];
    int32_t count;
};

TexturePlan texturePlan;

// A pool thread's own job and working set, made by its first texture.
thread_local TextureJob* ownTextureJob;
constexpr size_t ownTextureMemoryBytes = size_t(scratchCount) * scratchBytes + size_t(layerCount) * layerBytes;

TextureJob* threadTextureJob() {
    if (!ownTextureJob) {
        auto* job = static_cast<TextureJob*>(takeWorkingMemory(sizeof(TextureJob)));
        uint8_t* memory = static_cast<uint8_t*>(takeWorkingMemory(ownTextureMemoryBytes));
        if (!job || !memory) {
            releaseWorkingMemory(job, sizeof(TextureJob));
            releaseWorkingMemory(memory, ownTextureMemoryBytes);
            return nullptr;
        }
        for (int32_t i = 0; i < scratchCount; ++i) job->work.scratch[i] = memory + size_t(i) * scratchBytes;
        for (int32_t i = 0; i < layerCount; ++i) {
            job->work.layers[i] =
                reinterpret_cast<uint32_t*>(memory + size_t(scratchCount) * scratchBytes + size_t(i) * layerBytes);
            job->layers[i] = {0, job->work.layers[i], layerSize};
        }
        ownTextureJob = job;
    }
    return ownTextureJob;
}

// The operations work in the thread's own job only while the texture runs:
// the worker takes pool jobs too, between the textures it makes itself in
// textureJob and before the scene set-ups, which must find textureJob's.
void makeTextureJob(void* argument) {
    PlannedTexture& texture = *static_cast<PlannedTexture*>(argument);
    // Without memory of its own the job is left to the script loop.
    TextureJob* own = threadTextureJob();
    if (!own) return;
    textureJobHere = own;
    {
        ExtendedPrecision precision;
        clearWorkingLayers(*own);
        runTexture(texture.first);
    }
    textureJobHere = &textureJob;
    texture.made = true;
}

}  // namespace

void releaseTextureThreadMemory() {
    if (ownTextureJob) {
        releaseWorkingMemory(ownTextureJob->work.scratch[0], ownTextureMemoryBytes);
        releaseWorkingMemory(ownTextureJob, sizeof(TextureJob));
        ownTextureJob = nullptr;
    }
}

void addTextureJobs(const TextureStep* script, JobPool& pool, const uint32_t* costs) {
    texturePlan = TexturePlan{};
    // The textures as the script loop meets them; a slot made twice (only a
    // hand-made script does) keeps the loop's order: no jobs then.
    bool seen[textureSlotCount] = {};
    int32_t count = 0;
    for (const TextureStep* step = script; step->slot >= 0 && step->slot < textureSlotCount; step = textureEnd(step)) {
        if (seen[step->slot] || count == maxPoolJobs) return;
        seen[step->slot] = true;
        if (!textureReadFromFile[step->slot]) texturePlan.textures[count++] = PlannedTexture{step, -1, false};
    }
    for (int32_t k = 0; k < count; ++k) {
        PlannedTexture& texture = texturePlan.textures[k];
        texture.job = addPoolJob(pool, makeTextureJob, &texture, costs ? costs[texture.first->slot] : 1);
    }
    texturePlan.script = script;
    texturePlan.pool = &pool;
    texturePlan.count = count;
}

void runTextureScript(const TextureStep* script) {
    // The thread may have started at a precision that would change the
    // textures; the arithmetic runs at the extended format's own.
    ExtendedPrecision precision;
    if (!precision.holds)
        std::fputs("kelvarin: the processor did not take 64-bit precision: the textures will differ\n", stderr);
    uint8_t* arenaMark = workArena.next;
    // The layers and scratch buffers are cleared before every texture.
    for (int32_t i = 0; i < scratchCount; ++i) textureWork.scratch[i] = static_cast<uint8_t*>(arenaAlloc(scratchBytes));
    for (int32_t i = 0; i < layerCount; ++i) {
        textureWork.layers[i] = static_cast<uint32_t*>(arenaAlloc(layerBytes));
        textureLayers[i] = {0, textureWork.layers[i], layerSize};
    }
    textureWork.progressFrame = static_cast<uint32_t*>(takeZeroed(layerBytes));

    // The pool's textures are waited for as their turn comes, so the
    // progress bar advances in the script's order whatever order they end in.
    // The plan holds while its pool runs: the jobs read it until the pool
    // has finished, even after a stop request has ended this loop.
    const bool planned = texturePlan.script == script && texturePlan.pool->started;
    int32_t plannedAt = 0;
    const TextureStep* step = script;
    for (;;) {
        if (threadStopRequested()) break;  // the worker is being stopped
        showProgress();
        int32_t slot = step->slot;
        const bool end = slot < 0 || slot >= textureSlotCount;
        // The pool's jobs leave these layers alone: cleared at the end they
        // are as the loop that makes every texture itself leaves them.
        if (!planned || end) clearWorkingLayers(textureJob);
        if (end) {
            showProgress();
            break;
        }
        bool skip = textureReadFromFile[slot];  // filled from the cache: keep the loaded texels
        textureToWrite[slot] = !skip;
        if (!skip && planned && plannedAt < texturePlan.count && texturePlan.textures[plannedAt].first == step) {
            PlannedTexture& texture = texturePlan.textures[plannedAt++];
            waitForPoolJob(*texturePlan.pool, texture.job);
            // A job that found no memory of its own is made here.
            if (!texture.made && !threadStopRequested()) {
                clearWorkingLayers(textureJob);
                runTexture(step);
            }
        } else if (!skip) {
            if (planned) clearWorkingLayers(textureJob);
            runTexture(step);
        }
        step = textureEnd(step);
    }
    workArena.next = arenaMark;
    for (int32_t i = 0; i < scratchCount; ++i) textureWork.scratch[i] = nullptr;
    for (int32_t i = 0; i < layerCount; ++i) textureWork.layers[i] = nullptr;
    textureWork.progressFrame = nullptr;
}

// The built-in script, expanded from its packed form on its first use (by
// the worker, before the pool starts): the jobs read their textures' steps
// from it while the script loop runs, so it outlives both.
const TextureStep* builtInTextureScript() {
    static TextureStep script[textureScriptSteps];
    static bool expanded;
    if (!expanded) expandTextureScript(script);
    expanded = true;
    return script;
}

void generateTextures() { runTextureScript(builtInTextureScript()); }

// How long each built-in texture takes to make, in microseconds by slot
// (x86-64, one core): the pool takes the longest first.
static const uint32_t builtInTextureCosts[textureSlotCount] = {
    12000, 7500,  13700, 6700, 3900, 4000, 18300, 10100, 14600, 11700, 14500, 14400, 5600, 10300, 11900, 31000,
    6600,  4600,  3400,  6800, 4000, 4800, 4100,  9500,  7400,  7300,  4700,  3500,  0,    0,     0,     0,
};

void addBuiltInTextureJobs(JobPool& pool) { addTextureJobs(builtInTextureScript(), pool, builtInTextureCosts); }
