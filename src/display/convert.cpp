// The line converters: one 320-pixel FrameBuffer line into one display line
// of the mode's pixel format, each pixel written once or, for the wide
// modes, twice in a row. Nothing is written past the line's last pixel.
// Stores go through memcpy of whole pixels, which the compiler turns into
// plain (and vectorised) stores without alignment or aliasing concerns.
#include "display/present.h"

#include <cstring>

namespace {

inline uint16_t rgb565(uint32_t p) {
    uint32_t red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
    return uint16_t(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

}  // namespace

void convertLine32(uint8_t* destination, const uint32_t* source, int32_t doubleWidth) {
    if (!doubleWidth) {
        std::memcpy(destination, source, framePitch);
        return;
    }
    for (int x = 0; x < frameWidth; ++x) {
        uint64_t pair = uint64_t(source[x]) | (uint64_t(source[x]) << 32);
        std::memcpy(destination + 8 * x, &pair, 8);
    }
}

void convertLine24(uint8_t* destination, const uint32_t* source, int32_t doubleWidth) {
    int copies = doubleWidth ? 2 : 1;
    for (int x = 0; x < frameWidth; ++x) {
        uint32_t p = source[x];
        for (int c = 0; c < copies; ++c) {
            destination[0] = uint8_t(p);
            destination[1] = uint8_t(p >> 8);
            destination[2] = uint8_t(p >> 16);
            destination += 3;
        }
    }
}

void convertLine16(uint8_t* destination, const uint32_t* source, int32_t doubleWidth) {
    if (!doubleWidth) {
        for (int x = 0; x < frameWidth; ++x) {
            uint16_t value = rgb565(source[x]);
            std::memcpy(destination + 2 * x, &value, 2);
        }
        return;
    }
    for (int x = 0; x < frameWidth; ++x) {
        uint32_t value = rgb565(source[x]);
        uint32_t pair = value | (value << 16);
        std::memcpy(destination + 4 * x, &pair, 4);
    }
}
