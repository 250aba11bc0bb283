// The cross-fade from one scene into the next: the window at the end of each
// scene, the next scene's work in the step and its picture in the render.
#include "scenes/shared.h"

#include "render/ops.h"
#include "scenes/scenes.h"
#include "timeline/clock.h"
#include "scenes/driver.h"

int32_t transitionFade = 0;

namespace {

// Scene 0 blends in scene 1 drawn on a cleared offscreen buffer.
void drawScene1Cleared() {
    clearRenderTarget();
    renderScene1();
}

}  // namespace

const TransitionRule transitionRules[8] = {
    // last order, enter next, step next, fade step, tick back, picture
    {3, enterScene1, stepScene1, 5, 1, drawScene1Cleared},        // 0 into 1
    {7, nullptr, stepWaterInterlude, 10, 0, drawWaterCaptionsA},  // 1 into the first captions
    {11, nullptr, stepWaterInterlude, 10, 0, drawWaterCaptionsB}, // 2 into the second captions
    {15, enterScene4, stepScene4, 5, 1, renderScene4},            // 3 into 4
    {0, nullptr, nullptr, 0, 0, nullptr},                         // 4 ends without one
    {21, nullptr, stepScene6, 10, 1, renderScene6},               // 5 into 6
    {23, nullptr, stepScene7, 10, 1, renderScene7},               // 6 into 7
    {27, enterScene8, stepScene8, 5, 1, renderScene8},            // 7 into 8
};

bool transitionWindowOpen(const TransitionRule& rule) {
    if (!rule.stepNext) return false;
    uint8_t order = clockOrder();
    uint8_t row = clockRow();
    return (order >= rule.lastOrder && row > 100) || order == rule.lastOrder + 1;
}

void stepTransition(const TransitionRule& rule) {
    if (!transitionWindowOpen(rule)) return;
    if (transitionFade == 0 && rule.enterNext) rule.enterNext();
    transitionFade += rule.fadeStep;
    if (transitionFade > 255) transitionFade = 255;
    rule.stepNext();
    if (rule.takesTickBack) --tickCount;
}

void drawTransitionPicture(const TransitionRule& rule) {
    if (!transitionWindowOpen(rule)) return;
    swapRenderTarget();
    rule.drawNext();
    swapRenderTarget();
    crossFade(offscreenFrame, renderTarget, renderTarget, transitionFade);
}
