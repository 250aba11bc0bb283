// The surfaces in 8-bit RGB: every display mode at every depth, the
// surface filled by the presenter's own line converters from a random
// frame, read back in both layouts and compared pixel by pixel with the
// frame's colour (at 16 bits, the 5-6-5 value widened by its top bits),
// with padding after each surface line that must not show.
#include "display/present.h"
#include "base/surface_rgb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

uint8_t widened(uint32_t value, int bits) {
    uint32_t top = value >> (8 - bits);
    return uint8_t((top << (8 - bits)) | (top >> (2 * bits - 8)));
}

TEST(SurfaceRgb, EveryModeAndDepthGivesTheFramesColours) {
    struct Mode {
        int width, height;
    };
    const Mode modes[] = {{320, 200}, {320, 240}, {640, 480}, {800, 600}};
    void (*const lineConverters[])(uint8_t*, const uint32_t*, int32_t) = {convertLine16, convertLine24, convertLine32};
    std::mt19937 random(12);
    std::vector<uint32_t> source(frameWidth);
    std::vector<uint8_t> chunk(framePitch);
    for (const Mode& mode : modes)
        for (int bytesPerPixel = 2; bytesPerPixel <= 4; ++bytesPerPixel) {
            SCOPED_TRACE(testing::Message() << mode.width << "x" << mode.height << "x" << 8 * bytesPerPixel);
            // The surface: each line holds successive 320-pixel pieces of
            // random colours, then 4 bytes of padding.
            const int32_t pitch = mode.width * bytesPerPixel + 4;
            std::vector<uint8_t> surface(size_t(pitch) * size_t(mode.height), 0xA5);
            std::vector<uint32_t> colours(size_t(mode.width) * size_t(mode.height));
            for (int y = 0; y < mode.height; ++y)
                for (int x0 = 0; x0 < mode.width; x0 += frameWidth) {
                    for (uint32_t& c : source) c = random();
                    lineConverters[bytesPerPixel - 2](chunk.data(), source.data(), 0);
                    int n = mode.width - x0 < frameWidth ? mode.width - x0 : frameWidth;
                    std::memcpy(&surface[size_t(y) * size_t(pitch) + size_t(x0 * bytesPerPixel)], chunk.data(),
                                size_t(n * bytesPerPixel));
                    std::memcpy(&colours[size_t(y) * size_t(mode.width) + size_t(x0)], source.data(), size_t(n) * 4);
                }
            for (RgbLayout layout : {RgbLayout::rgb, RgbLayout::rgba}) {
                const size_t channels = size_t(layout);
                RgbLineConverter convert = rgbLineConverter(bytesPerPixel, layout);
                ASSERT_NE(convert, nullptr);
                std::vector<uint8_t> out(colours.size() * channels + 1, 0x5A);
                surfaceToRgb(convert, layout, surface.data(), pitch, mode.width, mode.height, out.data());
                EXPECT_EQ(out.back(), 0x5A) << "written past the end";
                size_t wrong = 0;
                for (size_t i = 0; i < colours.size(); ++i) {
                    uint32_t c = colours[i];
                    uint8_t want[4] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
                    if (bytesPerPixel == 2) {
                        want[0] = widened(want[0], 5);
                        want[1] = widened(want[1], 6);
                        want[2] = widened(want[2], 5);
                    }
                    if (std::memcmp(&out[i * channels], want, channels) != 0 && wrong++ < 3)
                        ADD_FAILURE() << "pixel " << i % size_t(mode.width) << "," << i / size_t(mode.width)
                                      << " of layout " << channels;
                }
                EXPECT_EQ(wrong, 0u);
            }
        }
}

TEST(SurfaceRgb, OnlyTheModesDepthsHaveAConverter) {
    for (int bytesPerPixel : {0, 1, 5, 8}) EXPECT_EQ(rgbLineConverter(bytesPerPixel, RgbLayout::rgb), nullptr);
}

}  // namespace
