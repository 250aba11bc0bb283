// The texture bank: 32 slots of 256x256 texels in one contiguous 8 MiB block
// (some scenes read past a slot's end into the next one), the cache state,
// and the start-up routines that fill the bank from the cache files and the
// texture script.
//
// textureSlots is filled by the worker. textureReadFromFile is written by
// loadTextureCache only: the slot holds its file's texels, and the script
// skips the texture. textureToWrite says which files saveTextureCache
// writes: loadTextureCache sets it for every slot read from its file, the
// script clears it when it skips a slot so read and sets it for each slot it
// generates. A file read for a slot the script never visits (a hand-placed
// 30.tga) is thus written back unchanged.
#pragma once

#include <cstdint>

struct CacheManifest;

constexpr int textureSlotCount = 32;
constexpr uint32_t textureSlotBytes = 262144;
constexpr uint32_t textureBankBytes = textureSlotCount * textureSlotBytes;

// Pointers into the texture bank, set by workerMain on the worker
// before the textures are made; the texels are written by the texture
// script, the cache and the scene set-ups, and read by the scenes.
extern uint32_t* textureSlots[textureSlotCount];
// The script fills slots 0..27; 28..31 take only hand-placed files.
constexpr int scriptedTextureSlots = 28;

// Written by loadTextureCache (which slots came from the cache) and by
// the texture script (which it made and the cache should keep); read by
// saveTextureCache. All on the worker, during the start-up.
extern bool textureReadFromFile[textureSlotCount];
extern bool textureToWrite[textureSlotCount];

void loadTextureCache();
void generateTextures();
void saveTextureCache();

// The built-in script's textures as jobs of the start-up's pool, added after
// loadTextureCache (a texture read from its file is no job) and before the
// pool starts; generateTextures then waits for each job as its turn comes.
struct JobPool;
void addBuiltInTextureJobs(JobPool& pool);
// Frees the working memory the texture jobs gave the calling thread (a pool
// thread as it leaves the pool).
void releaseTextureThreadMemory();

// The cache file of slot `index` is "NN.tga" in the current directory: an
// 18-byte header for an uncompressed 256x256 32-bit image, then the slot's
// texels as they lie in memory, row 0 first.
constexpr uint32_t textureFileHeaderBytes = 18;
constexpr uint32_t textureFileBytes = textureFileHeaderBytes + textureSlotBytes;  // 262,162
extern const uint8_t textureFileHeader[textureFileHeaderBytes];

// 1 when the file was read into the slot. A file that is missing, not a
// regular file, not exactly 262,162 bytes long, has another header, or
// differs from its line in the checksum list (cache/cache_manifest.h)
// counts as missing, and so does a file of a scripted slot (0..27) that the
// list does not name: the slot is left zero and 0 is returned. Unlisted
// files of slots 28..31 are taken on their length and header alone.
int32_t readTextureFile(int32_t index, uint32_t* slot, const CacheManifest& manifest);
// Writes the file through "NN.tga.part" (a stale one or a link under that
// name removed, created exclusively) renamed over it, so an interrupted run
// never leaves half a file. A file that cannot be written is said once on
// standard error; returns whether it was written.
bool writeTextureFile(int32_t index, const uint32_t* slot);
// "NN.tga" for index 0..31 into name (at least 7 bytes).
void textureFileName(int32_t index, char* name);
