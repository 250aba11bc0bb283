// The display: one mode with two surfaces in the mode's own pixel format,
// shown on the page's canvas. A flip converts the finished surface to the
// canvas's 8-bit RGBA - 32 bits: bytes blue, green, red and the show's
// fourth byte (not shown); 24 bits: blue, green, red; 16 bits: 5-6-5 in a
// little-endian word, widened by repeating the top bits - hands it to the
// canvas, and gives the browser its turn, which stands for the wait for the
// vertical retrace. The page scales the canvas to the 4:3 picture.
#include "platform/web/internal.h"

#include <vector>

namespace {

struct Display {
    bool open;
    int width, height, bytesPerPixel;
    int32_t pitch;
    std::vector<uint8_t> surfaces[2];
    int back;
    std::vector<uint8_t> rgba;
};
Display display;

void toRgba(const uint8_t* surface) {
    uint8_t* out = display.rgba.data();
    for (int y = 0; y < display.height; ++y) {
        const uint8_t* p = surface + size_t(y) * display.pitch;
        for (int x = 0; x < display.width; ++x, out += 4) {
            if (display.bytesPerPixel == 2) {
                uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
                uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
                out[0] = uint8_t((r << 3) | (r >> 2));
                out[1] = uint8_t((g << 2) | (g >> 4));
                out[2] = uint8_t((b << 3) | (b >> 2));
                p += 2;
            } else {
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                p += display.bytesPerPixel;
            }
            out[3] = 255;
        }
    }
}

bool setDisplayMode(int width, int height, int bitsPerPixel) {
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
    display.width = width;
    display.height = height;
    display.bytesPerPixel = bitsPerPixel / 8;
    display.pitch = (width * display.bytesPerPixel + 3) & ~3;
    for (std::vector<uint8_t>& s : display.surfaces) s.assign(size_t(display.pitch) * size_t(height), 0);
    display.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    display.back = 1;
    display.open = true;
    klvDisplayOpen(width, height);
    return true;
}

bool lockBackBuffer(void** pixels, int32_t* pitch) {
    if (!display.open) return false;
    *pixels = display.surfaces[display.back].data();
    *pitch = display.pitch;
    return true;
}

bool flip() {
    if (!display.open) return false;
    toRgba(display.surfaces[display.back].data());
    klvDisplayShow(display.rgba.data(), display.width, display.height);
    display.back ^= 1;
    webYieldForDisplay();
    return true;
}

void closeDisplay() {
    display.open = false;
    for (std::vector<uint8_t>& s : display.surfaces) std::vector<uint8_t>().swap(s);
    klvDisplayClose();
}

}  // namespace

void fillWebDisplaySlots(PlatformBackend& backend) {
    backend.setDisplayMode = setDisplayMode;
    backend.lockBackBuffer = lockBackBuffer;
    backend.flip = flip;
    backend.closeDisplay = closeDisplay;
}
