// The display surfaces' pixels as 8-bit RGB, for pictures and video frames
// (kelvarin-render) and for a page's canvas (the web backend). A surface
// holds the mode's own format, little-endian: 32 bits blue, green, red and
// the show's fourth byte (dropped); 24 bits blue, green, red; 16 bits
// 5-6-5, widened to 8 bits by repeating the top bits (31 gives 255, 16
// gives 132). The line routine is picked once per mode from a table of the
// 3 depths x 2 output layouts, so the pixel loops never test the format.
#pragma once

#include <cstdint>

// Output bytes per pixel: red, green, blue; or those and 255 (opaque alpha).
enum class RgbLayout { rgb = 3, rgba = 4 };

// One line of width pixels of the surface at line into out.
using RgbLineConverter = void (*)(uint8_t* out, const uint8_t* line, int width);

// The routine for 2, 3 or 4 bytes per pixel; null for any other depth.
RgbLineConverter rgbLineConverter(int bytesPerPixel, RgbLayout layout);

// A whole surface (pitch bytes from line to line, top line first) into
// out: width x height pixels of the layout's size, lines packed.
void surfaceToRgb(RgbLineConverter convert, RgbLayout layout, const uint8_t* pixels, int32_t pitch, int width,
                  int height, uint8_t* out);
