// The display: one mode with two surfaces in the mode's own pixel format,
// shown on the page's canvas. A flip converts the finished surface to the
// canvas's 8-bit RGBA (base/surface_rgb.h), hands it to the canvas, and
// gives the browser its turn, which stands for the wait for the vertical
// retrace. The page scales the canvas to the 4:3 picture.
#include "platform/web/internal.h"

#include "base/surface_rgb.h"

#include <vector>

namespace {

struct Display {
    bool open;
    int width, height, bytesPerPixel;
    int32_t pitch;
    std::vector<uint8_t> surfaces[2];
    int back;
    RgbLineConverter toRgba;  // the mode's, picked when it is set
    std::vector<uint8_t> rgba;
};
Display display;

bool setDisplayMode(int width, int height, int bitsPerPixel) {
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
    display.width = width;
    display.height = height;
    display.bytesPerPixel = bitsPerPixel / 8;
    display.toRgba = rgbLineConverter(display.bytesPerPixel, RgbLayout::rgba);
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
    surfaceToRgb(display.toRgba, RgbLayout::rgba, display.surfaces[display.back].data(), display.pitch, display.width,
                 display.height, display.rgba.data());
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
