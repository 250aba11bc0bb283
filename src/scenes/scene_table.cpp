#include "scenes/scenes.h"

void (*const scenePrecalculations[scenePrecalculationCount])() = {
    precalcScene0, precalcScene4, precalcTextureAlpha, precalcScene2,
    precalcScene3, precalcScene4, precalcScene7,       precalcScene1,
};

// One entry per scene, in show order; the driver moves on at the end
// orders of scenes/driver.h.
const SceneEntry sceneTable[9] = {
    {enterScene0, renderScene0, stepScene0},  // emblem intro
    {enterScene1, renderScene1, stepScene1},  // tunnel flight with spiky ball
    {enterScene2, renderScene2, stepScene2},  // blob pool in a rounded room
    {enterScene3, renderScene3, stepScene3},  // wobbling columns under falling sparks
    {enterScene4, renderScene4, stepScene4},  // glowing ball over water with the title
    {enterScene5, renderScene5, stepScene5},  // cube trio with greetings
    {enterScene6, renderScene6, stepScene6},  // light tunnel
    {enterScene7, renderScene7, stepScene7},  // light pillars, then orbiting balls
    {enterScene8, renderScene8, stepScene8},  // finale with blooming flare and title
};
