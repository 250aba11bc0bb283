// Pictures as PNG files: the texture bank's slots (kelvarin-render
// --dump-textures, texdump), any 0xAARRGGBB image (the gallery) and packed
// 8-bit rows (kelvarin-render's frames). The library kelvarin_pictures, which
// the render tool and the tools link.
#pragma once

#include <cstdint>
#include <string>

// Writes slots 0..31 to DIR/NN.png (row 0 at the top, alpha dropped) and,
// for slots with any non-zero alpha, DIR/NN_alpha.png (alpha as grey).
// Returns false when a file could not be written, with the first such
// file's path in failedPath when given.
bool dumpTexturesPng(const char* directory, std::string* failedPath = nullptr);

// 8-bit rows, top first, packed: RGB (3 bytes a pixel) or grey (1 byte).
// compressionLevel 0..9, or -1 for libpng's default. Written through a
// temporary of this run's own (app/common/output_file.h): a failure leaves
// nothing under path (errno says why). sweep: the stale temporaries of path
// go first (a caller writing a whole directory of pictures clears it once).
bool writePngRows(const char* path, int width, int height, bool grey, int compressionLevel, const uint8_t* rows,
                  bool sweep = true);

// Any image of 0xAARRGGBB words, top row first, as an 8-bit RGB PNG (alpha
// dropped), or with alpha set its alpha byte as grey.
bool writePixelsPng(const char* path, const uint32_t* pixels, int width, int height, bool alpha);

// One 256x256 texel image as an 8-bit RGB PNG, or its alpha as grey.
bool writeTexturePng(const char* path, const uint32_t* texels, bool alpha);

// Slots first .. first + count - 1 side by side, `columns` to a row, with a
// grey gap between them.
bool writeTextureSheetPng(const char* path, int first, int count, int columns);
