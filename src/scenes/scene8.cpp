// Scene 8, from order 28 to the end of the show: three copies of a flare
// bloom and drift around the screen centre, two scrolling texture overlays
// and a flat colour are subtracted from them, the title captions sit on top
// and light rays stream from near the centre. The subtracted colour,
// finalFlash, darkens the picture slowly; in order 29 it is cleared, then
// set to white so that everything under the captions turns black, and from
// row 100 the captions collapse one after the other. Its steps and renders
// already run during scene 7's fade.
//
// The start-up routine precalcTextureAlpha prepares textures 3, 4 and 5.
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/scene_math.h"
#include "scenes/shared.h"

#include "render/ops.h"
#include "texgen/bank.h"
#include "texgen/texture_slots.h"
#include "timeline/clock.h"
#include "scenes/driver.h"

#include <cmath>

FinaleState finale = {};

namespace {

constexpr uint8_t blackoutOrder = 29;
constexpr uint32_t flashLimit = 0xFAFAFAFAu;  // growth stops at 250 per byte
constexpr uint32_t flashStep = 0x01010101u;
constexpr int32_t overlaySize = 277;

}  // namespace

void precalcTextureAlpha() {
    makeAlphaFromBrightness(textureSlots[slotWhiteFlare], textureSlots[slotWhiteFlare]);
    // Textures 4 and 5: 0xAARRGGBB becomes 0xRRGGBBBB, so the overlays
    // subtract the old red as alpha.
    for (int32_t slot = 4; slot <= 5; ++slot) {
        uint32_t* texels = textureSlots[slot];
        for (uint32_t i = 0; i < 65536; ++i) texels[i] = (texels[i] << 8) | (texels[i] & 0xFFu);
    }
}

void enterScene8() { setRayFalloff(6.7f); }

void stepScene8() {
    surfaceWaves = 1;
    wobbleCaptions();
    if (clockOrder() == blackoutOrder) {
        uint8_t row = clockRow();
        if (row > 58 && row < 68) finale.finalFlash = 0;
        if (row > 68) finale.finalFlash = 0xFFFFFFFFu;
        // First the second caption shrinks, then, once it is small, the first.
        if (row > 99) {
            if (titleZoomB >= 0.1) titleZoomB = static_cast<float>(titleZoomB - 0.1);
            if (titleZoomB < 0.3 && titleZoomA >= 0.1) titleZoomA = static_cast<float>(titleZoomA - 0.1);
        }
    }
    uint32_t* flash = textureSlots[slotWhite];
    flash[0] = flash[1] = flash[256] = flash[257] = finale.finalFlash;
    if ((tickCount & 1) != 0 && finale.finalFlash < flashLimit) finale.finalFlash += flashStep;
    sceneCounter = (sceneCounter + 1) & 255;
    ++tickCount;
}

namespace {

void drawTitleCaptions() {
    const CaptionOffsets& o = captionOffsets;
    if (titleZoomA > 0.1) {
        drawSprite(textureSlots[slotTextBlock0], renderTarget,
                   o.captionX1 + 240, o.captionY1 + 160, 0, 104, 192, 136, 192,
                   truncToInt32(32.0 * titleZoomA), fixedOne + o.captionScale1, 0);
        if (clockOrder() >= blackoutOrder)
            drawSprite(textureSlots[slotTextBlock1], renderTarget,
                       o.captionX1 + 290, o.captionY1 + 170, 0, 136, 192, 168, 120,
                       truncToInt32(20.0 * titleZoomA), fixedOne + o.captionScale1, 0);
    }
    if (titleZoomB > 0.1)
        drawSprite(textureSlots[slotTextBlock1], renderTarget,
                   o.captionX2 + 180, o.captionY2 + 145, 0, 104, 192, 136, 192,
                   truncToInt32(30.0 * titleZoomB), fixedOne + o.captionScale2, 0);
}

}  // namespace

void renderScene8() {
    clearRenderTarget();
    double c = static_cast<double>(sceneCounter);
    int32_t* x = finale.bloomX;
    int32_t* y = finale.bloomY;
    x[0] = truncToInt32(3.0 * std::sin(0.3 * c / 50.0 + 1.4) + 160.0);
    y[0] = truncToInt32(3.0 * std::cos(0.7 * c / 30.0 + 1.4) + 100.0);
    x[1] = truncToInt32(10.0 * std::sin(0.4 * c / 30.0 + 6.28) + 160.0);
    y[1] = truncToInt32(10.0 * std::cos(0.3 * c / 30.0 + 6.28) + 100.0);
    x[2] = truncToInt32(20.0 * std::sin(0.2 * c / 30.0 + 3.64) + 160.0);
    y[2] = truncToInt32(20.0 * std::cos(0.8 * c / 30.0 + 3.64) + 100.0);
    // Texture 3's alpha is its brightness (precalcTextureAlpha).
    Fixed16 bloomScale = truncToInt32(4096.0 * std::sin(c / 30.0) + 28672.0);
    for (int32_t i = 0; i < 3; ++i)
        drawSprite(textureSlots[slotWhiteFlare], renderTarget, x[i], y[i], 0, 0, 255, 255, 200, 200, bloomScale, 0);

    // The overlays scroll by sceneCounter texels per frame through the
    // contiguous bank: the first reads on into slot 5, the second starts in
    // the last row of slot 4.
    int32_t scroll = sceneCounter;
    drawSprite(textureSlots[slotFineSine] + scroll, renderTarget, 160, 100, 0, 0, 255, 255, overlaySize, overlaySize,
               toFixed(0.5), 1);
    drawSprite(textureSlots[slotCoarseSine] - scroll, renderTarget, 160, 100, 0, 0, 255, 255, overlaySize, overlaySize,
               toFixed(0.5), 1);
    drawSprite(textureSlots[slotWhite], renderTarget, 160, 100, 0, 0, 1, 1, overlaySize, overlaySize, toFixed(0.5), 1);

    drawTitleCaptions();
    applyLightRays(170, 90);
    applyAlphaGlow();
    finishFrame();
}
