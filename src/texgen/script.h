// The texture script's interpreter: the opcode table and the script loop.
// The script's steps and opcodes are the built-in content's
// (content/texture_script.h).
#pragma once

#include "content/texture_script.h"
#include "texgen/layers.h"

#include <cstdint>

// One opcode: its name for traces, its argument count and the routine that
// decodes the words and runs the operation. Unassigned opcodes (9, 11, 12,
// 19, 20) have no routine and are stepped over.
struct TextureOperation {
    const char* name;
    int32_t argCount;
    void (*run)(TextureLayer* target, const uint32_t* args);
};

extern const TextureOperation textureOperations[textureOpcodeCount];

// One frame of the progress bar: rows 190-194 of the progress frame, the
// first textureJob.progressCount * 3200 / 300 pixels light grey, the rest
// dark blue; each call advances the count.
void showProgress();

// Runs `script` into the bank; generateTextures expands the built-in script
// (content/texture_script.cpp).
void runTextureScript(const TextureStep* script);
// The script's textures as jobs of the pool (bank.h, addBuiltInTextureJobs),
// costs[slot] their expected lengths in microseconds (null: all alike). The
// next runTextureScript of the same script waits for them in its order.
struct JobPool;
void addTextureJobs(const TextureStep* script, JobPool& pool, const uint32_t* costs);
