// Writes texture bank slots as PNG images, for looking at textures.
#pragma once

// Writes slots 0..31 to DIR/NN.png (row 0 at the top, alpha dropped) and,
// for slots with any non-zero alpha, DIR/NN_alpha.png (alpha as grey).
// Returns false when a file could not be written.
bool dumpTexturesPng(const char* directory);

// One 256x256 texel image as an 8-bit RGB PNG, or its alpha as grey.
bool writeTexturePng(const char* path, const unsigned* texels, bool alpha);

// Slots first .. first + count - 1 side by side, `columns` to a row, with a
// grey gap between them.
bool writeTextureSheetPng(const char* path, int first, int count, int columns);
