// The presenter in every display mode on the headless backend: which source
// line lands on which display line, the pixel conversions, the borders and
// interlaced lines it must leave alone, and the single release.
#include "display/present.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "base/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One frame as it was shown, with its own copy of the pixels, so it stays comparable after the
// surface is drawn again. The pitch is in bytes.
struct Shown {
    std::vector<uint8_t> bytes;
    int32_t pitch;
    int width, height, bytesPerPixel;
};
// Frames in the order they were shown since the last openMode. It is global because the observer
// is a plain function that receives nothing but the frame.
std::vector<Shown> shown;

void recordFrame(const HeadlessFrame& f) {
    shown.push_back(Shown{std::vector<uint8_t>(f.pixels, f.pixels + size_t(f.pitch) * f.height), f.pitch, f.width,
                          f.height, f.bytesPerPixel});
}

// Runs once before the first test, so the observer is installed and displayLock is initialised
// before any display is opened.
class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        HeadlessConfig config;
        config.frameObserver = recordFrame;
        installHeadlessBackend(config);
        InitializeCriticalSection(&displayLock);
    }
};
// The initialiser registers the environment before main starts the tests. GoogleTest owns the
// object from then on and deletes it itself.
const auto* environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Each source line y holds the colour 0x00RRGGBB with a distinct value per
// line, so the display line shows which source line it came from.
std::vector<uint32_t> numberedFrame() {
    std::vector<uint32_t> frame(frameWidth * frameHeight);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) frame[y * frameWidth + x] = 0x00010203u * uint32_t(y + 1) + uint32_t(x & 1);
    return frame;
}

// Starts each case from a fresh displayState, so the previous display must already be released:
// the reset forgets its pointers. The function returns void because ASSERT_EQ requires it.
void openMode(int width, int height, int bits, int interlaced) {
    displayState = DisplayState{};
    settings.width = width;
    settings.height = height;
    settings.bitsPerPixel = bits;
    settings.interlaced = interlaced;
    settings.mixRate = 44100;
    displayState.bytesPerPixel = bits / 8;
    // 320-wide modes show each source pixel once, 640 and 800 twice.
    displayState.doubleWidth = width > 400 ? 1 : 0;
    ASSERT_EQ(openDisplay(reinterpret_cast<HWND>(&shown), width, height, bits), 1);
    // Drops anything shown while opening, so tests count only their own frames.
    shown.clear();
}

// Rows are stepped by pitch, not by width * bytesPerPixel, since a surface row may be longer than
// its visible pixels.
const uint8_t* pixelAt(const Shown& s, int x, int y) { return &s.bytes[size_t(y) * s.pitch + size_t(x) * s.bytesPerPixel]; }

struct ModeCase {
    int width, height;
    int lines, left, top;  // picture lines, and where the picture starts
};

}  // namespace

TEST(LineConverters, Rgb565OfPureColours) {
    const uint32_t colours[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0xFF000000};
    const uint16_t expected[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000};
    for (int i = 0; i < 5; ++i) {
        uint32_t line[frameWidth];
        for (uint32_t& p : line) p = colours[i];
        // 320 pixels * 2 bytes * 2 for doubling = 1280, so the last pixel is at 1278 and the four
        // extra bytes reveal an overrun.
        uint8_t out[1280 + 4];
        std::memset(out, 0xEE, sizeof out);
        convertLine16(out, line, 1);
        EXPECT_EQ(out[0] | (out[1] << 8), expected[i]) << std::hex << colours[i];
        EXPECT_EQ(out[1278] | (out[1279] << 8), expected[i]);
        EXPECT_EQ(out[1280], 0xEE) << "wrote past the doubled line";
    }
}

TEST(LineConverters, EachConverterWritesExactlyItsLine) {
    struct {
        void (*convert)(uint8_t*, const uint32_t*, int32_t);
        int bytesPerPixel;
    } converters[] = {{convertLine16, 2}, {convertLine24, 3}, {convertLine32, 4}};
    uint32_t line[frameWidth];
    // The mask keeps the product out of the top byte: 319 * 0x010203 carries into bit 24 and would
    // turn 0xA0 into 0xA1. Masked, the last pixel is 0xA04181BD, so its bytes are BD, 81, 41 and
    // A0.
    for (int x = 0; x < frameWidth; ++x) line[x] = 0xA0000000u | (uint32_t(x * 0x010203) & 0xFFFFFF);
    for (const auto& c : converters)
        for (int doubled = 0; doubled <= 1; ++doubled) {
            int bytes = frameWidth * c.bytesPerPixel * (doubled + 1);
            std::vector<uint8_t> out(bytes + 16, 0xEE);
            c.convert(out.data(), line, doubled);
            for (int i = bytes; i < bytes + 16; ++i) ASSERT_EQ(out[i], 0xEE) << c.bytesPerPixel << " bpp, doubled " << doubled;
            // The last pixel is there, in blue, green, red order.
            const uint8_t* last = &out[bytes - c.bytesPerPixel];
            // 16-bit pixels pack the colours into two bytes, so here only their length is checked;
            // their values are covered by the test above.
            if (c.bytesPerPixel >= 3) {
                EXPECT_EQ(last[0], uint8_t(line[319]));
                EXPECT_EQ(last[1], uint8_t(line[319] >> 8));
                EXPECT_EQ(last[2], uint8_t(line[319] >> 16));
            }
            if (c.bytesPerPixel == 4) {
                EXPECT_EQ(last[3], 0xA0) << "the fourth byte is copied in 32-bit modes";
            }
        }
}

TEST(Presenter, EveryModeMapsSourceLinesAndLeavesBordersAlone) {
    const ModeCase cases[] = {
        {320, 200, 200, 0, 0}, {320, 240, 240, 0, 0}, {640, 480, 480, 0, 0}, {800, 600, 480, 80, 60}};
    const int depths[] = {32, 24, 16};
    std::vector<uint32_t> frame = numberedFrame();
    for (const ModeCase& m : cases)
        for (int bits : depths) {
            openMode(m.width, m.height, bits, 0);
            presentFrame(frame.data());
            ASSERT_EQ(shown.size(), 1u);
            const Shown& s = shown[0];
            int scale = m.width > 400 ? 2 : 1;
            for (int y = 0; y < m.height; ++y) {
                int i = y - m.top;
                bool inPicture = i >= 0 && i < m.lines;
                // Checks both sides of each picture edge. At 800x600 these are 0, 79, 80, 719, 720
                // and 799; at 320 wide, -1 and 320 fall off the display and are skipped.
                for (int x : {0, m.left - 1, m.left, m.left + 320 * scale - 1, m.left + 320 * scale, m.width - 1}) {
                    if (x < 0 || x >= m.width) continue;
                    bool inside = inPicture && x >= m.left && x < m.left + 320 * scale;
                    const uint8_t* p = pixelAt(s, x, y);
                    if (!inside) {
                        for (int b = 0; b < s.bytesPerPixel; ++b) {
                            ASSERT_EQ(p[b], 0) << m.width << "x" << m.height << "x" << bits << " border at " << x << "," << y;
                        }
                        continue;
                    }
                    uint32_t source = frame[(i * 200) / m.lines * frameWidth + (x - m.left) / scale];
                    if (bits == 16) {
                        uint32_t r = (source >> 16) & 0xFF, g = (source >> 8) & 0xFF, b = source & 0xFF;
                        uint16_t want = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                        ASSERT_EQ(p[0] | (p[1] << 8), want) << m.width << "x" << m.height << " line " << y;
                    } else {
                        ASSERT_EQ(p[0], uint8_t(source)) << m.width << "x" << m.height << "x" << bits << " line " << y;
                        ASSERT_EQ(p[1], uint8_t(source >> 8));
                        ASSERT_EQ(p[2], uint8_t(source >> 16));
                    }
                }
            }
            EXPECT_TRUE(headlessPaddingIntact()) << m.width << "x" << m.height << "x" << bits;
            // Must come before the next openMode, which overwrites displayState.
            releaseDisplay();
        }
}

TEST(Presenter, RepeatedLinesFollowTheIntegerMapping) {
    // 320x240: source lines 0, 5, ..., 195 appear twice; 640x480: lines
    // whose number modulo 5 is 0 or 2 appear three times.
    struct {
        int width, height;
    } modes[] = {{320, 240}, {640, 480}};
    for (const auto& m : modes) {
        std::vector<int> count(200, 0);
        for (int i = 0; i < m.height; ++i) ++count[(i * 200) / m.height];
        for (int y = 0; y < 200; ++y) {
            // The counts add up to the height: 40 * 2 + 160 = 240, and 80 * 3 + 120 * 2 = 480.
            int want = m.height == 240 ? (y % 5 == 0 ? 2 : 1) : (y % 5 == 0 || y % 5 == 2 ? 3 : 2);
            ASSERT_EQ(count[y], want) << m.height << " source line " << y;
        }
    }
}

TEST(Presenter, InterlacedWritesOnlyEvenLinesOfBothSurfaces) {
    std::vector<uint32_t> frame(frameWidth * frameHeight, 0x00FFFFFF);
    openMode(320, 240, 32, -1);
    // Each call draws one surface and shows it, so two calls are needed to cover both.
    presentFrame(frame.data());
    presentFrame(frame.data());
    ASSERT_EQ(shown.size(), 2u);
    // The frame is all white, so a zero on an odd line means that line was not written. Parity is
    // that of the display line, not the source line.
    for (const Shown& s : shown)
        for (int y = 0; y < 240; ++y) ASSERT_EQ(pixelAt(s, 17, y)[0], (y & 1) ? 0 : 0xFF) << "line " << y;
    releaseDisplay();
}

TEST(Presenter, ReleaseHappensOnceHoweverOftenCalled) {
    openMode(320, 200, 32, 0);
    // The counter runs on across tests, so only the difference counts.
    int before = platformCounters.displaysClosed.load();
    releaseDisplay();
    releaseDisplay();
    releaseDisplay();
    EXPECT_EQ(platformCounters.displaysClosed.load() - before, 1);
    EXPECT_EQ(displayState.released, 1);
    EXPECT_EQ(displayState.directDraw, nullptr);
}

TEST(Presenter, ClearBlanksTheBackBufferWithoutFlipping) {
    std::vector<uint32_t> grey(frameWidth * frameHeight, 0x00808080), white(frameWidth * frameHeight, 0x00FFFFFF);
    openMode(320, 200, 32, 0);
    presentFrame(grey.data());  // surface A shown, B is the back buffer
    presentFrame(grey.data());  // B shown, A back
    clearBackBuffer();          // A cleared, nothing shown
    // Still two frames, so clearing did not show anything.
    EXPECT_EQ(shown.size(), 2u);
    // Switched on only now, because the first two frames had to fill the odd lines too. The next
    // frame skips those lines, so they reveal what the back buffer held: 0 if it was cleared, 0x80
    // if the grey were still there.
    settings.interlaced = -1;
    presentFrame(white.data());  // A shown again: odd lines keep what A held
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(pixelAt(shown[2], 5, 0)[0], 0xFF);
    EXPECT_EQ(pixelAt(shown[2], 5, 1)[0], 0) << "the cleared surface's odd line";
    releaseDisplay();
}
