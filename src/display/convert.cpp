// The line converters: one 320-pixel FrameBuffer line into one display line
// of the mode's pixel format, each pixel written once or, for the wide
// modes, twice in a row. Nothing is written past the line's last pixel.
#include "display/present.h"

#include <cstring>

void convertLine32(uint8_t* destination, const uint32_t* source, int32_t doubleWidth) {
    if (!doubleWidth) {
        std::memcpy(destination, source, framePitch);
        return;
    }
    for (int x = 0; x < frameWidth; ++x) {
        std::memcpy(destination, &source[x], 4);
        std::memcpy(destination + 4, &source[x], 4);
        destination += 8;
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
    int copies = doubleWidth ? 2 : 1;
    for (int x = 0; x < frameWidth; ++x) {
        uint32_t p = source[x];
        uint32_t red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
        uint16_t value = uint16_t(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
        for (int c = 0; c < copies; ++c) {
            destination[0] = uint8_t(value);
            destination[1] = uint8_t(value >> 8);
            destination += 2;
        }
    }
}
