// The texture bank: 32 slots of 256x256 texels in one contiguous 8 MiB block
// (some scenes read past a slot's end into the next one), the cache flags,
// and the start-up routines that fill the bank from the cache files and the
// texture script.
//
// textureSlots is filled by the worker; textureCacheFlags is written by
// loadTextureCache (1 = the slot came from its file) and by the generator
// (1 = generated in this run, so saveTextureCache writes it).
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

// The cache file of slot `index` is "NN.tga" in the current directory: an
// 18-byte header for an uncompressed 256x256 32-bit image, then the slot's
// texels as they lie in memory, row 0 first.
constexpr uint32_t textureFileHeaderBytes = 18;
constexpr uint32_t textureFileBytes = textureFileHeaderBytes + textureSlotBytes;  // 262,162
extern const uint8_t textureFileHeader[textureFileHeaderBytes];

// 1 when the file was read into the slot. A file that is missing, not a
// regular file, not exactly 262,162 bytes long or has another header counts
// as missing: the slot is left zero and 0 is returned.
int32_t readTextureFile(int32_t index, uint32_t* slot);
// Writes the file through a temporary file in the same directory renamed
// over it, so an interrupted run never leaves half a file. Nothing is written
// when the file cannot be created.
void writeTextureFile(int32_t index, const uint32_t* slot);
// "NN.tga" for index 0..31 into name (at least 7 bytes).
void textureFileName(int32_t index, char* name);
