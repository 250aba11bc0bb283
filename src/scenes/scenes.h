// The nine scenes: their start-up precalculations (run by the worker in a
// fixed order) and the enter/render/step routines of the scene table.
#pragma once

void initGeometryBuffers();

void precalcScene0();
void precalcScene1();
void precalcScene2();
void precalcScene3();
void precalcScene4();
void precalcScene7();
void precalcTextureAlpha();

struct SceneEntry {
    void (*enter)();
    void (*render)();
    void (*step)();
};

extern const SceneEntry sceneTable[9];
