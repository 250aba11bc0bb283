// The caption sprites cut from the text textures 17 and 18 (text line k
// occupies rows 32k - 24 to 32k + 7) and their jitter.
#include "scenes/shared.h"

#include "render/ops.h"
#include "scenes/scene_math.h"
#include "texgen/bank.h"
#include "texgen/texture_slots.h"
#include "scenes/driver.h"

#include <cmath>

CaptionOffsets captionOffsets = {};
float titleZoomA = 1.0f;
float titleZoomB = 1.0f;

namespace {

// One caption sprite: a texel rectangle of a text texture and where it is
// drawn (midpoint before the offsets; base size before the scale).
struct CaptionSprite {
    TextureSlot slot;
    int32_t midX, midY;
    int32_t u0, v0, u1, v1;
    int32_t width, height;
};

// Line 1 of textures 17 and 18, then line 2.
const CaptionSprite firstCredits[2] = {
    {slotTextBlock0, 300, 160, 0, 0, 128, 34, 128, 34},
    {slotTextBlock1, 250, 145, 0, 0, 128, 35, 128, 35},
};
const CaptionSprite secondCredits[2] = {
    {slotTextBlock0, 290, 160, 0, 35, 160, 70, 160, 32},
    {slotTextBlock1, 250, 145, 0, 35, 128, 70, 128, 35},
};

// Caption 1 moves by (captionX1, captionY1) and grows by captionScale1,
// caption 2 by the second set; both are added.
void drawCaptionPair(const CaptionSprite pair[2]) {
    const CaptionOffsets& c = captionOffsets;
    const int32_t dx[2] = {c.captionX1, c.captionX2}, dy[2] = {c.captionY1, c.captionY2};
    const int32_t scale[2] = {c.captionScale1, c.captionScale2};
    for (int i = 0; i < 2; ++i) {
        const CaptionSprite& s = pair[i];
        drawSprite(textureSlots[s.slot], renderTarget, s.midX + dx[i], s.midY + dy[i], s.u0, s.v0, s.u1, s.v1, s.width,
                   s.height, fixedOne + scale[i], 0);
    }
}

}  // namespace

void drawCaptionsA() { drawCaptionPair(firstCredits); }

void drawCaptionsB() { drawCaptionPair(secondCredits); }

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
