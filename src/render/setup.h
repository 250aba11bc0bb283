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
