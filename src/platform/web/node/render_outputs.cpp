// What the wasm build of kelvarin-render takes from outside libraries on the
// desktop: the CRC-32 of its frame index, and the PNG writer, which this
// build does not have (--frames and --dump-textures report that they could
// not write; the index, the WAV file and the cache files are complete).
#include "app/pictures/texture_dump.h"
#include "zlib.h"

#include <cstdio>
#include <string>

namespace {

// The reflected CRC-32 of polynomial 0xEDB88320, one table of 256 entries
// built on first use.
struct CrcTable {
    uint32_t entries[256];
    CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
    }
};

bool reportNoPng(const char* path) {
    std::fprintf(stderr, "kelvarin-render: no PNG writer in this build, %s not written\n", path);
    return false;
}

}  // namespace

uLong crc32(uLong crc, const Bytef* bytes, uInt length) {
    static const CrcTable table;
    if (!bytes) return 0;
    uint32_t c = uint32_t(crc) ^ 0xFFFFFFFFu;
    for (uInt i = 0; i < length; ++i) c = table.entries[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool dumpTexturesPng(const char* directory, std::string* failedPath) {
    if (failedPath) *failedPath = directory;
    return reportNoPng(directory);
}

bool writePngRows(const char* path, int, int, bool, int, const uint8_t*) { return reportNoPng(path); }

bool writePixelsPng(const char* path, const uint32_t*, int, int, bool) { return reportNoPng(path); }

bool writeTexturePng(const char* path, const uint32_t*, bool) { return reportNoPng(path); }

bool writeTextureSheetPng(const char*, int, int, int) { return reportNoPng("the texture sheet"); }
