// The texture bank's slot table, cache state and cache files.
#include "texgen/bank.h"

#include "base/crc32.h"
#include "cache/cache_files.h"
#include "cache/cache_manifest.h"

#include <cstring>

uint32_t* textureSlots[textureSlotCount];
bool textureReadFromFile[textureSlotCount];
bool textureToWrite[textureSlotCount];

// Uncompressed true-colour, 256x256, 32 bits per pixel, no attribute bits.
const uint8_t textureFileHeader[textureFileHeaderBytes] = {0, 0, 2, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 1, 0, 1, 32, 0};

void textureFileName(int32_t index, char* name) {
    name[0] = char('0' + index / 10);
    name[1] = char('0' + index % 10);
    memcpy(name + 2, ".tga", 5);
}

// The files are outside input: anything but a regular file of exactly the
// length this program writes is refused (cache_files.h checks the open
// descriptor, so a device or a pipe is never read), and so is a file whose
// checksum differs from its line in the list, or a scripted slot's file the
// list does not name.
int32_t readTextureFile(int32_t index, uint32_t* slot, const CacheManifest& manifest) {
    char name[8];
    textureFileName(index, name);
    const CacheManifestEntry* entry = findCacheManifestEntry(manifest, name);
    if (!entry && index < scriptedTextureSlots) return 0;
    if (entry && entry->byteCount != textureFileBytes) return 0;
    CacheFile file;
    if (openCacheFile(name, &file) != CacheFileOpen::opened) return 0;
    if (file.size != textureFileBytes) {
        closeCacheFile(&file);
        return 0;
    }
    uint8_t header[textureFileHeaderBytes];
    bool ok = readCacheFile(&file, header, sizeof header) && memcmp(header, textureFileHeader, sizeof header) == 0 &&
              readCacheFile(&file, slot, textureSlotBytes) && cacheFileAtEnd(&file);
    closeCacheFile(&file);
    if (ok && entry) ok = crc32Update(crc32Update(0, header, sizeof header), slot, textureSlotBytes) == entry->crc;
    if (!ok) memset(slot, 0, textureSlotBytes);  // the bank's slots start zero-filled
    return ok ? 1 : 0;
}

bool writeTextureFile(int32_t index, const uint32_t* slot) {
    char name[8];
    textureFileName(index, name);
    const CacheFilePiece pieces[2] = {{textureFileHeader, textureFileHeaderBytes}, {slot, textureSlotBytes}};
    return writeCacheFile(name, ".part", pieces, 2);
}

void loadTextureCache() {
    CacheManifest manifest;
    loadCacheManifest(cacheManifestFileName, &manifest);
    for (int32_t i = 0; i < textureSlotCount; ++i) {
        textureReadFromFile[i] = readTextureFile(i, textureSlots[i], manifest) == 1;
        textureToWrite[i] = textureReadFromFile[i];
    }
}

static_assert(textureSlotCount == cacheTextureFileCount, "the checksum list knows one file per slot");

void saveTextureCache() {
    CacheManifest manifest;
    loadCacheManifest(cacheManifestFileName, &manifest);
    CacheManifest additions{};
    bool listChanged = !cacheManifestTidy(manifest);
    for (int32_t i = 0; i < textureSlotCount; ++i) {
        // A file read back is that file already (a warm start writes
        // nothing); a hand-placed one stays unlisted.
        if (!textureToWrite[i] || textureReadFromFile[i] || !writeTextureFile(i, textureSlots[i])) continue;
        char name[8];
        textureFileName(i, name);
        uint32_t crc = crc32Update(crc32Update(0, textureFileHeader, textureFileHeaderBytes), textureSlots[i],
                                   textureSlotBytes);
        listChanged = setCacheManifestEntry(&additions, name, textureFileBytes, crc) || listChanged;
    }
    // The list is written after the files, so it never names an unfinished one.
    if (listChanged) updateCacheManifest(cacheManifestFileName, additions);
}
