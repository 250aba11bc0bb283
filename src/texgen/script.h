// The texture script and its interpreter.
//
// The script (content/texture_script.cpp) is a table of steps read front to
// back. A texture is the run of steps that starts with the texture's slot and
// ends with `compose`, whose target is always layer 4; a slot below 0 ends
// the script. Each step names an opcode, its argument words in script order
// (integers, 0x00RRGGBB colours, float bit patterns, text-block numbers) and
// the target layer 0-4.
#pragma once

#include "texgen/layers.h"

#include <cstdint>

enum TextureOpcode : uint8_t {
    opCloudNoise = 0,
    opCellNoise = 1,
    opPlasma = 2,
    opSineField = 3,
    opFlare = 4,
    opCheckerboard = 5,
    opIsoCubes = 6,
    opBoxBlur = 7,
    opGaussianBlur = 8,
    opEmboss = 10,
    opTile2x2 = 13,
    opSineWarp = 14,
    opSwirl = 15,
    opPlasmaWarp = 16,
    opInvert = 17,
    opGreyscale = 18,
    opContrastBrightness = 21,
    opHsvAdjust = 22,
    opCompose = 23,
    opDrawText = 24,
};

constexpr int32_t textureOpcodeCount = 25;
constexpr int32_t maxStepArgs = 18;

struct TextureStep {
    int32_t slot;  // the texture's bank slot, the same on all its steps; < 0 ends the script
    uint8_t opcode;
    uint8_t layer;
    uint32_t args[maxStepArgs];
};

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

// Runs `script` into the bank; generateTextures runs the built-in script.
void runTextureScript(const TextureStep* script);

// The built-in texture script (src/content/texture_script.cpp): the 28
// textures of bank slots 0-27, each as the ordered steps that make it, in
// slot order, ended by a step of slot -1.
extern const TextureStep textureScript[];
extern const int32_t textureScriptSteps;  // including the end marker
