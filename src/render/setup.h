// The renderer's set-up routines, run once by prepareContent in this order
// after the texture generator: initRenderer, buildSineTable, buildLightMap,
// createScratchObject, allocTubeBuffers, allocFaceList, buildRayPathTable.
#pragma once

void initRenderer();
void buildSineTable();
void buildLightMap();
void createScratchObject();
void allocTubeBuffers();
void allocFaceList();
void buildRayPathTable();

// All seven in their start-up order: the show's prepareContent, and the
// programs that set up the renderer without it (tests, benchmarks, gallery).
void runRendererSetUp();

// The frames back to black, as initRenderer leaves them: the render target,
// the last shown frame that finishFrame blends into the next, and the
// offscreen frame, with the offscreen buffer swapped back home. The show
// never needs it (its frames start black once); a program that draws
// several stretches of the show one after another calls it between them.
void clearRenderFrames();
