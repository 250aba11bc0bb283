// Placeholder scenes until the real ones exist: each fills the frame with
// its own flat colour and presents it, so scene changes show in the output.
#include "display/present.h"
#include "scenes/scenes.h"
#include "timeline/driver.h"

namespace {

FrameBuffer placeholderFrame;

constexpr uint32_t sceneColours[9] = {
    0x00402010, 0x00104020, 0x00201040, 0x00404010, 0x00104040,
    0x00401040, 0x00606060, 0x00803000, 0x00003080,
};

void fillAndPresent(uint32_t colour) {
    for (uint32_t& p : placeholderFrame.pixels) p = colour;
    presentFrame(placeholderFrame.pixels);
}

template <int index>
void renderPlaceholder() {
    fillAndPresent(sceneColours[index]);
}

void stepPlaceholder() { ++tickCount; }
void enterPlaceholder() {}

}  // namespace

void initGeometryBuffers() {}
void precalcScene0() {}
void precalcScene1() {}
void precalcScene2() {}
void precalcScene3() {}
void precalcScene4() {}
void precalcScene7() {}
void precalcTextureAlpha() {}

const SceneEntry sceneTable[9] = {
    {enterPlaceholder, renderPlaceholder<0>, stepPlaceholder},
    {enterPlaceholder, renderPlaceholder<1>, stepPlaceholder},
    {enterPlaceholder, renderPlaceholder<2>, stepPlaceholder},
    {enterPlaceholder, renderPlaceholder<3>, stepPlaceholder},
    {enterPlaceholder, renderPlaceholder<4>, stepPlaceholder},
    {enterPlaceholder, renderPlaceholder<5>, stepPlaceholder},
    {enterPlaceholder, renderPlaceholder<6>, stepPlaceholder},
    {enterPlaceholder, renderPlaceholder<7>, stepPlaceholder},
    {enterPlaceholder, renderPlaceholder<8>, stepPlaceholder},
};
