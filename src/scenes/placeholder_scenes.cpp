// Placeholders for the scenes that do not exist yet: weak definitions that a
// scene's own source overrides. Each placeholder scene fills the frame with
// its own flat colour and presents it, so scene changes show in the output.
#include "display/present.h"
#include "scenes/scenes.h"
#include "timeline/driver.h"

#define PLACEHOLDER __attribute__((weak))

namespace {

FrameBuffer placeholderFrame;

constexpr uint32_t sceneColours[9] = {
    0x00402010, 0x00104020, 0x00201040, 0x00404010, 0x00104040,
    0x00401040, 0x00606060, 0x00803000, 0x00003080,
};

void fillAndPresent(int scene) {
    for (uint32_t& p : placeholderFrame.pixels) p = sceneColours[scene];
    presentFrame(placeholderFrame.pixels);
}

}  // namespace

PLACEHOLDER void initGeometryBuffers() {}
PLACEHOLDER void precalcScene0() {}
PLACEHOLDER void precalcScene1() {}
PLACEHOLDER void precalcScene2() {}
PLACEHOLDER void precalcScene3() {}
PLACEHOLDER void precalcScene4() {}
PLACEHOLDER void precalcScene7() {}
PLACEHOLDER void precalcTextureAlpha() {}

#define PLACEHOLDER_SCENE(n)                                \
    PLACEHOLDER void enterScene##n() {}                     \
    PLACEHOLDER void renderScene##n() { fillAndPresent(n); } \
    PLACEHOLDER void stepScene##n() { ++tickCount; }

PLACEHOLDER_SCENE(0)
PLACEHOLDER_SCENE(1)
PLACEHOLDER_SCENE(2)
PLACEHOLDER_SCENE(3)
PLACEHOLDER_SCENE(4)
PLACEHOLDER_SCENE(5)
PLACEHOLDER_SCENE(6)
PLACEHOLDER_SCENE(7)
PLACEHOLDER_SCENE(8)
