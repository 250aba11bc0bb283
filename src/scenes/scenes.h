// The nine scenes: their start-up precalculations (run by the worker in a
// fixed order) and the enter/render/step routines of the scene table.
// Each scene defines its routines in its own source (scene0.cpp ...
// scene8.cpp); scene_table.cpp lists them in show order.
#pragma once

bool initGeometryBuffers();

void precalcScene0();
void precalcScene1();
void precalcScene2();
void precalcScene3();
void precalcScene4();
void precalcScene7();
void precalcTextureAlpha();

// The precalculations in the order the worker runs them: the scenes share
// the renderer's random numbers and the scratch mesh, so the order is part
// of the pictures. The second run of scene 4's replaces the objects its
// first run made.
constexpr int scenePrecalculationCount = 8;
extern void (*const scenePrecalculations[scenePrecalculationCount])();

struct SceneEntry {
    void (*enter)();
    void (*render)();
    void (*step)();
};

extern const SceneEntry sceneTable[9];

void enterScene0();
void renderScene0();
void stepScene0();
void enterScene1();
void renderScene1();
void stepScene1();
void enterScene2();
void renderScene2();
void stepScene2();
void enterScene3();
void renderScene3();
void stepScene3();
void enterScene4();
void renderScene4();
void stepScene4();
void enterScene5();
void renderScene5();
void stepScene5();
void enterScene6();
void renderScene6();
void stepScene6();
void enterScene7();
void renderScene7();
void stepScene7();
void enterScene8();
void renderScene8();
void stepScene8();
