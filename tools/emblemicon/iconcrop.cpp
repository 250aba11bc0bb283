// kelvarin-iconcrop IN.png X Y SIDE SIZE OUT.png
//
// Reads a frame, takes the SIDE x SIDE square whose top-left pixel is (X, Y)
// and writes it as a SIZE x SIZE RGBA PNG. Each output pixel's colour is the
// source pixel under its centre (nearest-neighbour, no blending), so every
// colour in the icon is one the show drew: 144 -> 256 repeats some rows and
// columns, 144 -> 48 keeps every third one. The icon is round: its alpha is
// how much of the pixel the disc inscribed in the square covers, counted at
// 4 x 4 points (0 in the corners, 255 inside; the Windows icon's
// make_icon.py counts the same way).
//
// Exit status 0 when the picture was written, 2 for bad arguments, a square
// that does not fit inside the frame, or a file that cannot be read or
// written (with one line on standard error saying which).
#include "app/common/standard_streams.h"
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes per pixel
};

struct Icon {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes per pixel
};

// The share of icon pixel (i, j) inside the disc inscribed in the size x
// size square, 0 to 255: of the 4 x 4 points at ((8i + 2a + 1) / 8,
// (8j + 2b + 1) / 8), those within size / 2 of the centre.
uint8_t discAlpha(int i, int j, int size) {
    const int64_t radius = 4 * int64_t(size);
    int inside = 0;
    for (int b = 0; b < 4; ++b)
        for (int a = 0; a < 4; ++a) {
            int64_t dx = 8 * int64_t(i) + 2 * a + 1 - radius, dy = 8 * int64_t(j) + 2 * b + 1 - radius;
            inside += dx * dx + dy * dy <= radius * radius;
        }
    return uint8_t(inside * 255 / 16);
}

bool parseSize(const char* text, int minimum, int& value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end != '\0' || v < minimum || v > 65536) return false;
    value = int(v);
    return true;
}

// The simplified libpng interface converts any PNG (palette, grey, 16-bit,
// alpha) to 8-bit RGB; alpha, if any, is composited on black.
bool readPicture(const char* path, Picture& picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    png_color black = {0, 0, 0};
    if (!png_image_finish_read(&image, &black, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

bool writePicture(const char* path, const Icon& picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGBA;
    bool ok = png_image_write_to_file(&image, path, 0, picture.rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// Output pixel (i, j) samples source (x + (2i + 1) * side / (2 size), ...):
// the source pixel under the output pixel's centre, in integer arithmetic.
Icon cropScaled(const Picture& source, int x, int y, int side, int size) {
    Icon out;
    out.width = out.height = size;
    out.rgba.resize(size_t(size) * size * 4);
    for (int j = 0; j < size; ++j) {
        int sy = y + int((int64_t(2 * j + 1) * side) / (2 * int64_t(size)));
        for (int i = 0; i < size; ++i) {
            int sx = x + int((int64_t(2 * i + 1) * side) / (2 * int64_t(size)));
            const uint8_t* from = &source.rgb[(size_t(sy) * source.width + sx) * 3];
            uint8_t* to = &out.rgba[(size_t(j) * size + i) * 4];
            std::memcpy(to, from, 3);
            to[3] = discAlpha(i, j, size);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    int x = 0, y = 0, side = 0, size = 0;
    if (argc != 7 || !parseSize(argv[2], 0, x) || !parseSize(argv[3], 0, y) || !parseSize(argv[4], 1, side) ||
        !parseSize(argv[5], 1, size)) {
        std::fprintf(stderr, "usage: kelvarin-iconcrop IN.png X Y SIDE SIZE OUT.png\n");
        return 2;
    }
    Picture frame;
    if (!readPicture(argv[1], frame)) {
        std::fprintf(stderr, "kelvarin-iconcrop: cannot read %s as a PNG picture\n", argv[1]);
        return 2;
    }
    if (x + side > frame.width || y + side > frame.height) {
        std::fprintf(stderr, "kelvarin-iconcrop: the %dx%d square at (%d, %d) does not fit in the %dx%d picture %s\n",
                     side, side, x, y, frame.width, frame.height, argv[1]);
        return 2;
    }
    if (!writePicture(argv[6], cropScaled(frame, x, y, side, size))) {
        std::fprintf(stderr, "kelvarin-iconcrop: cannot write %s\n", argv[6]);
        return 2;
    }
    return 0;
}
