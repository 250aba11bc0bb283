// Placeholder renderer set-up until the renderer exists.
#include "render/setup.h"

void initRenderer() {}
void buildSineTable() {}
void buildLightMap() {}
void createScratchObject() {}
void allocTubeBuffers() {}
void allocFaceList() {}
void buildRayPathTable() {}
