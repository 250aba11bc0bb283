// The built-in glyph font and text blocks: metrics the text textures and
// the scenes depend on.
#include "content/glyph_font.h"
#include "content/text_blocks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Pins the font bitmaps and the text blocks to expected values, so a change to either table shows
// up here before it shifts a rendered text. A glyph row is a 32-bit word with its leftmost pixel
// in bit 31, which is the order the pixel test decodes and the row scan relies on. The font test
// compares widths, vertical extents and side clearance, and then the colon pixel by pixel. The
// block test cuts fixed-width lines out of the blocks and checks their characters, wording, blank
// lines and indents.
bool lit(int glyph, int row, int column) { return glyphFont.rows[glyph][row] >> (31 - column) & 1; }

// First and last lit row of a glyph, -1 when it is empty.
std::pair<int, int> rowSpan(int glyph) {
    int first = -1, last = -1;
    for (int r = 0; r < 32; ++r)
        if (glyphFont.rows[glyph][r]) {
            if (first < 0) first = r;
            last = r;
        }
    return {first, last};
}

TEST(GlyphFont, WidthsAndMetrics) {
    const uint8_t widths[glyphCount] = {15, 15, 17, 16, 18, 14, 21, 22, 7, 0,  15, 8, 27, 19, 21, 24,
                                        4,  10, 17, 13, 18, 17, 30, 21, 15, 0, 7,  0, 0,  0,  0};
    for (int g = 0; g < glyphCount; ++g) EXPECT_EQ(glyphFont.widths[g], widths[g]) << char('a' + g);

    // Ascenders (b d f h i k l) start at row 2, t at row 3.
    const std::string xHeight = "acemnorsuvwx", descending = "gpy";
    for (int g = 0; g < glyphCount; ++g) {
        char c = char(glyphFirstCode + g);
        auto [top, bottom] = rowSpan(g);
        // Leaving the loop here also keeps widths[g] - 1 from going negative in the column check,
        // as j, z and glyphs 27 to 30 have width 0. Glyph 26 has an advance of 7 but no pixels.
        if (c == 'j' || c == 'z' || g >= 26) {
            EXPECT_EQ(top, -1) << c << " draws nothing";
            continue;
        }
        // The colon's bars reach column 6 although its width is 4, so it would fail the clearance
        // check below.
        if (c == 'q') continue;  // the colon, below
        EXPECT_EQ(top, xHeight.find(c) != std::string::npos || descending.find(c) != std::string::npos ? 8
                       : c == 't'                                                                   ? 3
                                                                                                    : 2)
            << c;
        EXPECT_EQ(bottom, descending.find(c) != std::string::npos ? 30 : 24) << c;
        // Letters stay inside their advance, so neighbours never touch.
        for (int r = 0; r < 32; ++r)
            for (int col = widths[g] - 1; col < 32; ++col) EXPECT_FALSE(lit(g, r, col)) << c << " row " << r;
    }

    // 'q' is a colon: two bars three pixels wide from column 4.
    int q = 'q' - glyphFirstCode;
    for (int r = 0; r < 32; ++r)
        for (int col = 0; col < 32; ++col) {
            bool bar = col >= 4 && col <= 6 && ((r >= 9 && r <= 12) || (r >= 19 && r <= 22));
            EXPECT_EQ(lit(q, r, col), bar) << r << "," << col;
        }
}

TEST(TextBlocks, LinesWithinTheGlyphSet) {
    auto line = [](int block, int n) { return std::string(textBlocks[block] + 16 * n, 16); };
    for (int b = 0; b < textBlockCount; ++b)
        for (int n = 0; n < 8; ++n)
            for (char c : line(b, n))
                EXPECT_TRUE(c == ' ' || (c >= 'a' && c <= 'y' && c != 'j')) << "block " << b << " line " << n;
    auto trimmed = [&](int block, int n) {
        std::string s = line(block, n);
        // On a blank line the search returns npos, and npos + 1 wraps to 0, which yields the empty
        // string.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    // A blank line gives npos, which becomes -1 here and so matches none of the expected indents.
    auto indent = [&](int block, int n) { return int(line(block, n).find_first_not_of(' ')); };
    EXPECT_EQ(trimmed(0, 2), "kelvarin");
    EXPECT_EQ(trimmed(0, 3), "tarvose");
    EXPECT_NE(line(0, 1).find('q'), std::string::npos) << "the second handle has a colon";
    EXPECT_EQ(trimmed(1, 0), "code");
    EXPECT_EQ(trimmed(1, 1), "msx");
    EXPECT_EQ(trimmed(1, 2), "kelvarin");
    EXPECT_EQ(trimmed(1, 3), "we are");
    EXPECT_EQ(trimmed(2, 2), "kelvarin");
    EXPECT_EQ(trimmed(4, 1), trimmed(1, 4)) << "block 4 greets the group of block 1";
    const int blankFrom[textBlockCount] = {4, 5, 3, 7, 7};
    for (int b = 0; b < textBlockCount; ++b)
        for (int n = blankFrom[b]; n < 8; ++n) EXPECT_EQ(trimmed(b, n), "") << b << " " << n;
    for (int n : {0, 1}) EXPECT_EQ(trimmed(2, n), "");
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(indent(3, n), n == 2 || n == 6 ? 2 : 0) << n;
        EXPECT_EQ(indent(4, n), n == 2 || n == 3 || n == 4 || n == 6 ? 1 : 0) << n;
    }
}

}  // namespace
