// What the wasm build of kelvarin-render takes from an outside library on
// the desktop: the PNG writer, which this build does not have (--frames and
// --dump-textures report that they could not write; the index, the WAV file
// and the cache files are complete).
#include "app/pictures/texture_dump.h"

#include <cstdio>
#include <string>

namespace {

bool reportNoPng(const char* path) {
    std::fprintf(stderr, "kelvarin-render: no PNG writer in this build, %s not written\n", path);
    return false;
}

}  // namespace

bool dumpTexturesPng(const char* directory, std::string* failedPath) {
    if (failedPath) *failedPath = directory;
    return reportNoPng(directory);
}

bool writePngRows(const char* path, int, int, bool, int, const uint8_t*, bool) { return reportNoPng(path); }

bool writePixelsPng(const char* path, const uint32_t*, int, int, bool) { return reportNoPng(path); }

bool writeTexturePng(const char* path, const uint32_t*, bool) { return reportNoPng(path); }

bool writeTextureSheetPng(const char*, int, int, int) { return reportNoPng("the texture sheet"); }
