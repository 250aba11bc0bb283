// The built-in texture script: the 28 textures of bank slots 0-27, each as
// the ordered steps that make it, in slot order, ended by a step of slot -1.
#pragma once

#include "texgen/script.h"

extern const TextureStep textureScript[];
extern const int32_t textureScriptSteps;  // including the end marker
