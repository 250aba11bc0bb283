// The texture bank: 32 slots of 256x256 texels in one contiguous 8 MiB block
// (some scenes read past a slot's end into the next one), the cache flags,
// and the start-up routines that fill the bank from the cache files and the
// texture script.
#pragma once

#include <cstdint>

constexpr int textureSlotCount = 32;
constexpr uint32_t textureSlotBytes = 262144;
constexpr uint32_t textureBankBytes = textureSlotCount * textureSlotBytes;

extern uint32_t* textureSlots[textureSlotCount];  // filled by the worker
extern int32_t textureCacheFlags[textureSlotCount];

void loadTextureCache();
void generateTextures();
void saveTextureCache();
