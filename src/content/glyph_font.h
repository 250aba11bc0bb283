// The bitmap font of the text textures: 31 glyphs of 32x32 pixels for the
// codes 'a' (0x61) to 0x7F. Row r of glyph g is rows[g][r]; bit 31 is the
// leftmost pixel. widths is the pen advance of each glyph.
#pragma once

#include <cstdint>

constexpr int32_t glyphFirstCode = 0x61;
constexpr int32_t glyphCount = 31;

struct GlyphFont {
    uint32_t rows[glyphCount][32];
    uint8_t widths[glyphCount];
};

extern const GlyphFont glyphFont;
