// The routines of the nine scenes behind the scene table, and the state one
// scene shares with another. Each scene's file defines its own routines;
// scenes not written yet are placeholders.
#pragma once

#include "render/mesh.h"

#include <cstdint>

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

// Scene 1's sparkle cloud (20 sprite points), also drawn by scene 3 while
// cloudVisible is 1.
extern MeshObject* sparkCloud;
extern int32_t cloudVisible;
