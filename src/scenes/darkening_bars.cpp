// The darkening bars: the outer parts of the glow mask subtracted over the
// frame's edges.
#include "scenes/shared.h"

#include "render/ops.h"
#include "texgen/bank.h"
#include "texgen/texture_slots.h"

void darkenTopBottom() {
    drawSprite(textureSlots[slotGlowMask], renderTarget, 160, 32, 64, 0, 191, 96, 320, 64, fixedOne, 1);
    drawSprite(textureSlots[slotGlowMask], renderTarget, 160, 168, 64, 159, 191, 255, 320, 64, fixedOne, 1);
}

void darkenLeftRight() {
    drawSprite(textureSlots[slotGlowMask], renderTarget, 32, 100, 0, 64, 96, 191, 64, 200, fixedOne, 1);
    drawSprite(textureSlots[slotGlowMask], renderTarget, 288, 100, 159, 64, 255, 191, 64, 200, fixedOne, 1);
}
