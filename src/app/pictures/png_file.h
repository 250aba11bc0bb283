// Writing one PNG picture into an open file, by each build's writer:
// libpng (png_libpng.cpp) or, without it, stored blocks (png_stored.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

// 8-bit rows, top first, packed: RGB (3 bytes a pixel) or grey (1 byte).
// True when every byte reached the file's buffer without an error.
bool writePngFile(FILE* file, int width, int height, bool grey, int compressionLevel, const uint8_t* rows);
