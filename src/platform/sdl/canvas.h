// A plain 32-bit picture (0xAARRGGBB) and the few primitives the dialog is
// drawn with. Everything clips to the canvas.
#pragma once

#include <cstdint>
#include <vector>

struct Canvas {
    int width, height;
    std::vector<uint32_t> pixels;  // width x height, top line first
};

void resizeCanvas(Canvas& canvas, int width, int height);
void fillRect(Canvas& canvas, int x, int y, int width, int height, uint32_t color);
// A one-pixel outline inside the rectangle.
void frameRect(Canvas& canvas, int x, int y, int width, int height, uint32_t color);
// Every other pixel of the outline, as focus is shown.
void dottedRect(Canvas& canvas, int x, int y, int width, int height, uint32_t color);
// A filled disc inscribed in the square at x, y of side `size`.
void fillDisc(Canvas& canvas, int x, int y, int size, uint32_t color);
// A line between two points, `thickness` pixels square at each step.
void drawLine(Canvas& canvas, int x0, int y0, int x1, int y1, int thickness, uint32_t color);
// Text in the font of font.h, each font pixel `scale` pixels square; x, y
// is the top left of the first cell.
void drawText(Canvas& canvas, int x, int y, const char* text, int scale, uint32_t color);
// From the first cell's left edge to the last glyph's last column.
int textWidth(const char* text, int scale);
