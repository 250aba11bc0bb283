// The surface-to-RGB line routines, one per depth and output layout.
#include "base/surface_rgb.h"

#include <cstddef>

namespace {

// 5 or 6 bits widened to 8 by repeating the top bits: 0 stays 0, the
// largest value gives 255.
inline uint8_t widen5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
inline uint8_t widen6(uint32_t v) { return uint8_t((v << 2) | (v >> 4)); }

template <int outBytes>
void line16(uint8_t* out, const uint8_t* line, int width) {
    for (int x = 0; x < width; ++x, line += 2, out += outBytes) {
        uint32_t v = uint32_t(line[0]) | uint32_t(line[1]) << 8;
        out[0] = widen5((v >> 11) & 31);
        out[1] = widen6((v >> 5) & 63);
        out[2] = widen5(v & 31);
        if constexpr (outBytes == 4) out[3] = 255;
    }
}

// 24 and 32 bits: blue, green, red first in memory.
template <int inBytes, int outBytes>
void lineBgr(uint8_t* out, const uint8_t* line, int width) {
    for (int x = 0; x < width; ++x, line += inBytes, out += outBytes) {
        out[0] = line[2];
        out[1] = line[1];
        out[2] = line[0];
        if constexpr (outBytes == 4) out[3] = 255;
    }
}

// Indexed by bytes per pixel - 2, then by layout (rgb, rgba).
constexpr RgbLineConverter converters[3][2] = {
    {line16<3>, line16<4>},
    {lineBgr<3, 3>, lineBgr<3, 4>},
    {lineBgr<4, 3>, lineBgr<4, 4>},
};

}  // namespace

RgbLineConverter rgbLineConverter(int bytesPerPixel, RgbLayout layout) {
    if (bytesPerPixel < 2 || bytesPerPixel > 4) return nullptr;
    return converters[bytesPerPixel - 2][layout == RgbLayout::rgba ? 1 : 0];
}

void surfaceToRgb(RgbLineConverter convert, RgbLayout layout, const uint8_t* pixels, int32_t pitch, int width,
                  int height, uint8_t* out) {
    const size_t outPitch = size_t(width) * size_t(layout);
    for (int y = 0; y < height; ++y) convert(out + size_t(y) * outPitch, pixels + size_t(y) * size_t(pitch), width);
}
