// Placeholder scenes 2 to 8 and their precalculations until the real ones
// exist: each fills the frame with its own flat colour and presents it, so
// scene changes show in the output.
#include "display/present.h"
#include "scenes/scene_list.h"
#include "scenes/scenes.h"
#include "timeline/driver.h"

namespace {

FrameBuffer placeholderFrame;

void fillAndPresent(uint32_t colour) {
    for (uint32_t& p : placeholderFrame.pixels) p = colour;
    presentFrame(placeholderFrame.pixels);
}

void stepPlaceholder() { ++tickCount; }

}  // namespace

void precalcScene2() {}
void precalcScene3() {}
void precalcScene4() {}
void precalcScene7() {}
void precalcTextureAlpha() {}

void enterScene2() {}
void renderScene2() { fillAndPresent(0x00201040); }
void stepScene2() { stepPlaceholder(); }
void enterScene3() {}
void renderScene3() { fillAndPresent(0x00404010); }
void stepScene3() { stepPlaceholder(); }
void enterScene4() {}
void renderScene4() { fillAndPresent(0x00104040); }
void stepScene4() { stepPlaceholder(); }
void enterScene5() {}
void renderScene5() { fillAndPresent(0x00401040); }
void stepScene5() { stepPlaceholder(); }
void enterScene6() {}
void renderScene6() { fillAndPresent(0x00606060); }
void stepScene6() { stepPlaceholder(); }
void enterScene7() {}
void renderScene7() { fillAndPresent(0x00803000); }
void stepScene7() { stepPlaceholder(); }
void enterScene8() {}
void renderScene8() { fillAndPresent(0x00003080); }
void stepScene8() { stepPlaceholder(); }
