// The helpers the scenes share: the transition window and fade, one shown
// picture per frame during a transition, and the captions' random numbers.
#include "render/ops.h"
#include "scenes/scene_list.h"
#include "scenes/shared.h"
#include "scene_fixture.h"
#include "timeline/clock.h"
#include "scenes/driver.h"

#include <gtest/gtest.h>

namespace {

void fill(uint32_t* frame, uint32_t value) {
    for (int i = 0; i < 64000; ++i) frame[i] = value;
}

int entered, stepped;
void countEnter() { ++entered; }
// Advances tickCount so that the test can see stepTransition put the count back.
void countStep() {
    ++stepped;
    ++tickCount;
}
void drawGrey() { fill(renderTarget, 0xC8C8C8C8); }

// The window belongs to order 3, and each step raises the fade by 5.
const TransitionRule testRule = {3, countEnter, countStep, 5, 1, drawGrey};

}  // namespace

TEST(Transitions, WindowsOpenInTheLastRowsAndOnTheFrameAfterTheEnd) {
    struct Case {
        int scene;
        uint32_t order, row;
        bool open;
    } cases[] = {
        {0, 2, 120, false}, {0, 3, 100, false}, {0, 3, 101, true}, {0, 4, 0, true}, {0, 4, 101, true},
        {1, 6, 127, false}, {1, 7, 101, true},  {1, 8, 3, true},   {4, 17, 120, false}, {4, 18, 0, false},
    };
    // For scene 0, row 101 is the first open row of its last order, and the order after it is open
    // at both rows tried. Scene 4 stays closed at both of its clock times.
    for (const Case& c : cases) {
        setClock(c.order, c.row);
        EXPECT_EQ(transitionWindowOpen(transitionRules[c.scene]), c.open)
            << "scene " << c.scene << " order " << c.order << " row " << c.row;
    }
}

TEST(Transitions, StepEntersOnceRaisesTheFadeAndKeepsTheTickCount) {
    setClock(3, 110);
    entered = stepped = 0;
    transitionFade = 0;
    tickCount = 40;
    // 51 steps bring the fade from 0 to 255, so the last nine check that it is held there. Each
    // step also adds 1 to tickCount through countStep, yet 40 must remain.
    for (int i = 0; i < 60; ++i) stepTransition(testRule);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(stepped, 60);
    EXPECT_EQ(transitionFade, 255);  // 5 per step, held at 255
    EXPECT_EQ(tickCount, 40u);

    setClock(3, 90);
    stepTransition(testRule);
    EXPECT_EQ(stepped, 60);
}

TEST(Transitions, AWindowOpeningAtFullFadeShowsTheNextPictureAtOnce) {
    prepareRenderer();
    setClock(3, 101);
    entered = stepped = 0;
    transitionFade = 255;
    stepTransition(testRule);
    EXPECT_EQ(entered, 0);  // the next scene was entered by an earlier window
    EXPECT_EQ(transitionFade, 255);
    // Over a black target only the next picture's share is left. Its weight at fade 255 is
    // 255/256, which is why C8 becomes C7.
    fill(renderTarget, 0);
    drawTransitionPicture(testRule);
    // 0 + floor(200 * 255 / 256) per byte
    EXPECT_EQ(renderTarget[0], 0xC7C7C7C7u);
    EXPECT_EQ(renderTarget[63999], 0xC7C7C7C7u);
    EXPECT_EQ(offscreenFrame, offscreenFrameHome);
}

// Scene 0 in its last rows draws scene 1 into the offscreen buffer, whose
// render ends with its own finishFrame: still only one frame is completed.
TEST(Transitions, OnePictureIsShownPerFrameDuringATransition) {
    prepareScenes();
    setClock(3, 110);
    transitionFade = 100;
    tickCount = 600;
    stepScene0();
    // The two buffers trade places once per completed frame. A second swap would make renderTarget
    // equal to drawn again, so both pointers are noted before the render.
    uint32_t* drawn = renderTarget;
    uint32_t* shown = previousFrame;
    renderScene0();
    EXPECT_EQ(renderTarget, shown);
    EXPECT_EQ(previousFrame, drawn);
    EXPECT_EQ(offscreenFrame, offscreenFrameHome);
    EXPECT_EQ(tickCount, 601u);
}

TEST(Captions, JitterDrawsRandomNumbersOnlyOnItsTwoTicks) {
    struct Case {
        uint32_t tick;
        int draws;
    } cases[] = {{0, 0}, {1, 4}, {2, 0}, {8, 0}, {9, 4}, {15, 0}, {17, 4}, {25, 4}, {4294967295u, 0}};
    for (const Case& c : cases) {
        tickCount = c.tick;
        uint32_t before = sceneRandState;
        jitterCaptions();
        uint32_t after = sceneRandState;
        // The draws are counted by replay: the generator goes back to its state before the call,
        // the expected draws are made, and both ways must end in the same state. In these cases
        // draws fall on ticks with t % 8 = 1; 4294967295 % 8 is 7, so it draws none.
        sceneRandState = before;
        for (int i = 0; i < c.draws; ++i) sceneRand();
        EXPECT_EQ(after, sceneRandState) << "tick " << c.tick;
    }
    tickCount = 1;
    jitterCaptions();
    EXPECT_TRUE(captionOffsets.captionX1 > -8 && captionOffsets.captionX1 < 8);
    EXPECT_TRUE(captionOffsets.captionY1 > -5 && captionOffsets.captionY1 < 5);
    // The sine peaks near tick 47.1, where the product is just under 4096, so the expected 4095
    // shows that the scale is truncated and not rounded.
    tickCount = 47;  // sin(47 / 30) * 4096 = 4095.6...
    wobbleCaptions();
    EXPECT_EQ(captionOffsets.captionScale1, 4095);
}
