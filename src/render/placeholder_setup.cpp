// Placeholder renderer set-up until the renderer exists.
#include "render/setup.h"

void initRenderer() {}
void buildSineTable() {}
void buildLightMap() {}
void createScratchObject() {}
void allocTubeBuffers() {}
void allocFaceList() {}
void buildRayPathTable() {}

#include "display/present.h"
#include "render/frame.h"

// Zero-initialised as a global, so it stays null until something assigns it; the empty set-up
// routines above do not.
uint32_t* renderTarget;
void presentRenderTarget() { presentFrame(renderTarget); }
