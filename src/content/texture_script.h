// The texture script's form, and the built-in script.
//
// The script is a table of steps read front to back. A texture is the run of
// steps that starts with the texture's slot and ends with `compose`, whose
// target is always layer 4; a slot below 0 ends the script. Each step names
// an opcode, its argument words in script order (integers, 0x00RRGGBB
// colours, float bit patterns, text-block numbers) and the target layer 0-4.
// The interpreter is texgen's (texgen/script.h).
#pragma once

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

// The built-in texture script (src/content/texture_script.cpp): the 28
// textures of bank slots 0-27, each as the ordered steps that make it, in
// slot order, ended by a step of slot -1.
extern const TextureStep textureScript[];
constexpr int32_t textureScriptSteps = 146;  // including the end marker

// The program carries the script in a packed form, made from textureScript
// when it is compiled: each step's opcode and layer in one byte, its count
// of argument words in another, and its arguments up to the last that is
// not zero; the slots are implied by the order. Most of the table is the
// zeros past the arguments, which the packed form leaves out.
// expandTextureScript writes the textureScriptSteps steps of textureScript
// into steps, word for word.
void expandTextureScript(TextureStep* steps);
