// The dialog's bitmap font: printable ASCII (32 to 126), each glyph five
// columns by nine rows in a cell of six by ten. Rows 0 to 6 hold capitals
// and digits (lower case from row 2), rows 7 and 8 the descenders; the
// sixth column and the tenth row are the space between glyphs.
#pragma once

#include <cstdint>

constexpr int fontGlyphColumns = 5;
constexpr int fontGlyphRows = 9;
constexpr int fontCellWidth = 6;
constexpr int fontCapHeight = 7;
constexpr char fontFirstChar = ' ';
constexpr char fontLastChar = '~';

// The glyph's fontGlyphRows rows, top first, one byte each: bit
// fontGlyphColumns - 1 - column is set where that column is ink.
// Characters outside the font get the glyph of '?'.
const uint8_t* fontGlyph(char c);
