// The scene table: enter, render and step of the nine scenes in show order.
#include "scenes/scene_list.h"
#include "scenes/scenes.h"

const SceneEntry sceneTable[9] = {
    {enterScene0, renderScene0, stepScene0},  // orders 0-3: emblem intro
    {enterScene1, renderScene1, stepScene1},  // 4-7: tunnel flight with spiky ball
    {enterScene2, renderScene2, stepScene2},  // 8-11: blob pool in a rounded room
    {enterScene3, renderScene3, stepScene3},  // 12-15: wobbling columns under falling sparks
    {enterScene4, renderScene4, stepScene4},  // 16-17: glowing ball over water with the title
    {enterScene5, renderScene5, stepScene5},  // 18-21: cube trio with greetings
    {enterScene6, renderScene6, stepScene6},  // 22-23: light tunnel
    {enterScene7, renderScene7, stepScene7},  // 24-27: light pillars, then orbiting balls
    {enterScene8, renderScene8, stepScene8},  // 28-30: finale with flare and title
};
