// The caption sprites cut from the text textures 17 and 18 (text line k
// occupies rows 32k - 24 to 32k + 7) and their jitter.
#include "scenes/shared.h"

#include "render/ops.h"
#include "scenes/scene_math.h"
#include "texgen/bank.h"
#include "timeline/driver.h"

#include <cmath>

CaptionOffsets captionOffsets = {};
float titleZoomA = 1.0f;
float titleZoomB = 1.0f;

namespace {

// rand % n - rand % n, the minuend drawn first.
int32_t randomSpread(int32_t n) {
    int32_t a = sceneRand() % n;
    int32_t b = sceneRand() % n;
    return a - b;
}

}  // namespace

void drawCaptionsA() {
    const CaptionOffsets& c = captionOffsets;
    drawSprite(textureSlots[17], renderTarget, c.captionX1 + 300, c.captionY1 + 160, 0, 0, 128, 34, 128, 34,
               fixedOne + c.captionScale1, 0);
    drawSprite(textureSlots[18], renderTarget, c.captionX2 + 250, c.captionY2 + 145, 0, 0, 128, 35, 128, 35,
               fixedOne + c.captionScale2, 0);
}

void drawCaptionsB() {
    const CaptionOffsets& c = captionOffsets;
    drawSprite(textureSlots[17], renderTarget, c.captionX1 + 290, c.captionY1 + 160, 0, 35, 160, 70, 160, 32,
               fixedOne + c.captionScale1, 0);
    drawSprite(textureSlots[18], renderTarget, c.captionX2 + 250, c.captionY2 + 145, 0, 35, 128, 70, 128, 35,
               fixedOne + c.captionScale2, 0);
}

void wobbleCaptions() {
    double t = static_cast<double>(tickCount);
    captionOffsets.captionScale1 = truncToInt32(std::sin(t / 30.0) * 4096.0);
    captionOffsets.captionScale2 = truncToInt32(std::sin(t / 30.0 + 3.14) * 8192.0);
}

void jitterCaptions() {
    uint32_t t = tickCount;
    if (t % 16 == 1) {
        captionOffsets.captionX1 = randomSpread(8);
        captionOffsets.captionY1 = randomSpread(5);
    }
    if ((t + 8) % 16 == 1) {
        captionOffsets.captionX2 = randomSpread(8);
        captionOffsets.captionY2 = randomSpread(5);
    }
    wobbleCaptions();
}
