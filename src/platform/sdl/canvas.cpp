// The dialog's drawing primitives.
#include "platform/sdl/canvas.h"

#include "platform/sdl/font.h"

#include <cstdlib>
#include <cstring>

namespace {

void plot(Canvas& canvas, int x, int y, uint32_t color) {
    if (x >= 0 && y >= 0 && x < canvas.width && y < canvas.height)
        canvas.pixels[size_t(y) * canvas.width + x] = color;
}

}  // namespace

void resizeCanvas(Canvas& canvas, int width, int height) {
    canvas.width = width;
    canvas.height = height;
    // Every pixel becomes 0, so nothing drawn before a resize survives, even at the same size.
    canvas.pixels.assign(size_t(width) * size_t(height), 0);
}

void fillRect(Canvas& canvas, int x, int y, int width, int height, uint32_t color) {
    // Clipping comes before the loops, so they need no test per pixel: x -3 with width 10 fills
    // columns 0 to 6. A rectangle wholly outside leaves an empty range and draws nothing.
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + width > canvas.width ? canvas.width : x + width;
    int y1 = y + height > canvas.height ? canvas.height : y + height;
    for (int row = y0; row < y1; ++row)
        for (int column = x0; column < x1; ++column) canvas.pixels[size_t(row) * canvas.width + column] = color;
}

void frameRect(Canvas& canvas, int x, int y, int width, int height, uint32_t color) {
    fillRect(canvas, x, y, width, 1, color);
    fillRect(canvas, x, y + height - 1, width, 1, color);
    fillRect(canvas, x, y, 1, height, color);
    fillRect(canvas, x + width - 1, y, 1, height, color);
}

void dottedRect(Canvas& canvas, int x, int y, int width, int height, uint32_t color) {
    // Opposite edges step from the same corner, so their dots line up; a width of 5 marks columns
    // 0, 2 and 4.
    for (int i = 0; i < width; i += 2) {
        plot(canvas, x + i, y, color);
        plot(canvas, x + i, y + height - 1, color);
    }
    for (int i = 0; i < height; i += 2) {
        plot(canvas, x, y + i, color);
        plot(canvas, x + width - 1, y + i, color);
    }
}

// Pixel centres are tested in doubled coordinates, so a disc of even size
// is as round as one of odd size.
void fillDisc(Canvas& canvas, int x, int y, int size, uint32_t color) {
    for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column) {
            // Doubling the distances makes the radius equal size. For size 4 they are -3, -1, 1
            // and 3: a corner gives 18, over 16, and stays empty, while its neighbour gives 10 and
            // is filled.
            int dx = 2 * column + 1 - size, dy = 2 * row + 1 - size;
            if (dx * dx + dy * dy <= size * size) plot(canvas, x + column, y + row, color);
        }
}

void drawLine(Canvas& canvas, int x0, int y0, int x1, int y1, int thickness, uint32_t color) {
    // Bresenham's line in integers, for any direction; dy is kept negative so one error term
    // serves both axes. From 0,0 to 3,1 the error starts at 2 and the squares land at 0,0, 1,0,
    // 2,1 and 3,1.
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        fillRect(canvas, x0, y0, thickness, thickness, color);
        // Tested after drawing, so the end point is included and a line of no length still gives
        // one square.
        if (x0 == x1 && y0 == y1) break;
        // Taken once, before either step changes error, so both tests see the same value and a
        // diagonal step can move x and y together.
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void drawText(Canvas& canvas, int x, int y, const char* text, int scale, uint32_t color) {
    for (; *text; ++text, x += fontCellWidth * scale) {
        const uint8_t* rows = fontGlyph(*text);
        // A row's leftmost column is its highest used bit, hence the shift counting down.
        for (int row = 0; row < fontGlyphRows; ++row)
            for (int column = 0; column < fontGlyphColumns; ++column)
                if (rows[row] >> (fontGlyphColumns - 1 - column) & 1)
                    fillRect(canvas, x + column * scale, y + row * scale, scale, scale, color);
    }
}

int textWidth(const char* text, int scale) {
    int length = int(std::strlen(text));
    // The gap after the last glyph is taken off; empty text is handled apart, or that would make
    // its width negative.
    return length ? (length * fontCellWidth - (fontCellWidth - fontGlyphColumns)) * scale : 0;
}
