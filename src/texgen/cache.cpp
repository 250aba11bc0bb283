// The texture bank's slot table, cache flags and cache files.
#include "texgen/bank.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

uint32_t* textureSlots[textureSlotCount];
int32_t textureCacheFlags[textureSlotCount];

// Uncompressed true-colour, 256x256, 32 bits per pixel, no attribute bits.
const uint8_t textureFileHeader[textureFileHeaderBytes] = {0, 0, 2, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 1, 0, 1, 32, 0};

void textureFileName(int32_t index, char* name) {
    name[0] = char('0' + index / 10);
    name[1] = char('0' + index % 10);
    memcpy(name + 2, ".tga", 5);
}

// The files are outside input: anything but a regular file of exactly the
// length this program writes is refused before it is opened (a device or a
// pipe could block or never end).
static bool plausibleTextureFile(const char* name) {
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(name, error);
    if (error || !std::filesystem::is_regular_file(status)) return false;
    uintmax_t size = std::filesystem::file_size(name, error);
    return !error && size == textureFileBytes;
}

int32_t readTextureFile(int32_t index, uint32_t* slot) {
    char name[8];
    textureFileName(index, name);
    if (!plausibleTextureFile(name)) return 0;
    FILE* file = fopen(name, "rb");
    if (!file) return 0;
    uint8_t header[textureFileHeaderBytes];
    bool ok = fread(header, 1, sizeof header, file) == sizeof header &&
              memcmp(header, textureFileHeader, sizeof header) == 0 &&
              fread(slot, 1, textureSlotBytes, file) == textureSlotBytes && fgetc(file) == EOF;
    fclose(file);
    if (!ok) memset(slot, 0, textureSlotBytes);  // the bank's slots start zero-filled
    return ok ? 1 : 0;
}

void writeTextureFile(int32_t index, const uint32_t* slot) {
    char name[8], temporary[16];
    textureFileName(index, name);
    snprintf(temporary, sizeof temporary, "%s.part", name);
    // A stale temporary (or a link planted under its name) is removed, and
    // the new one is created exclusively, so nothing is written through it.
    std::remove(temporary);
    FILE* file = fopen(temporary, "wbx");
    if (!file) return;
    bool ok = fwrite(textureFileHeader, 1, textureFileHeaderBytes, file) == textureFileHeaderBytes &&
              fwrite(slot, 1, textureSlotBytes, file) == textureSlotBytes;
    ok = fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary, name) != 0) std::remove(temporary);
}

void loadTextureCache() {
    for (int32_t i = 0; i < textureSlotCount; ++i) textureCacheFlags[i] = readTextureFile(i, textureSlots[i]);
}

void saveTextureCache() {
    for (int32_t i = 0; i < textureSlotCount; ++i)
        if (textureCacheFlags[i] == 1) writeTextureFile(i, textureSlots[i]);
}
