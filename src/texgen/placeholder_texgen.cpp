// Placeholder texture generator until the real one exists: the bank stays
// zero-filled and no cache file is read or written.
#include "texgen/bank.h"

uint32_t* textureSlots[textureSlotCount];
int32_t textureCacheFlags[textureSlotCount];

void loadTextureCache() {}
void generateTextures() {}
void saveTextureCache() {}
