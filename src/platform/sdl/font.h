// The dialog's bitmap font: printable ASCII (32 to 126), each glyph five
// columns by nine rows in a cell of six by ten. Rows 0 to 6 hold capitals
// and digits (lower case from row 2), rows 7 and 8 the descenders; the
// sixth column and the tenth row are the space between glyphs.
#pragma once

constexpr int fontGlyphColumns = 5;
constexpr int fontGlyphRows = 9;
constexpr int fontCellWidth = 6;
constexpr int fontCapHeight = 7;
constexpr char fontFirstChar = ' ';
constexpr char fontLastChar = '~';

// The glyph's rows, top first, each fontGlyphColumns characters: '#' is
// ink, '.' is paper. Characters outside the font get the glyph of '?'.
const char* const* fontGlyph(char c);
