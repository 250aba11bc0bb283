// State of scenes 2 to 8 that another scene reads, or that the tests look
// at. Each record is written only by the routines of its own scene (the
// source named beside it); other scenes and the tests only read it, except
// where a line says otherwise. Worker thread only.
//
// Arithmetic of scenes 2 to 8: each real-number expression is evaluated in
// double precision from the float32 state it reads and stored back into its
// float32 (or, truncated toward zero, integer) destination, so that a value
// such as columns.swing rounds to float32 once per step: 1.0 - 10 x 0.1
// comes out near -7.3e-8, not 0.
#pragma once

#include "render/mesh.h"
#include "scenes/surface.h"

#include <cstdint>

// ---- the per-frame surfaces of scenes 2 and 5 (scratch_surface.cpp) -----------------
// At a scene's enter: scratchObject at the origin with all its 5000 face
// slots given texture 6 (environment added, front faces) and addToTarget;
// the per-frame builds write only vertex references, so the faces keep it.
void dressScratchSurface(int32_t addToTarget);
// Builds the field's surface into scratchObject and returns a copy made with
// the current ObjectDefaults (no points).
MeshObject* buildSurfaceObject(FieldRoutine field);
// Builds the field's surface into scratchObject itself, with its normals:
// the per-frame surface of scenes 2 and 5.
void rebuildScratchSurface(FieldRoutine field);

// ---- scene 2, blob pool (scene2.cpp) -------------------------------------------
// The blob strengths themselves (blobStrengthA, blobStrengthB) belong to the
// blob pool field in surface.h; the seeds and seedCount to the surface grid.
// Scene 2 leaves seedCount at 6, and scene 5 builds with it unchanged.
struct BlobPoolState {
    MeshObject* roomObject;
    float cameraSpin;  // 0.0, then 1.5 from order 10 (the camera's phase jumps)
    float spinDir;     // 1.0, then -1.0 from order 10 (blobs and room turn back)
    CameraRecord camera;
};
extern BlobPoolState blobPool;

// ---- scene 3, wobbling columns (scene3.cpp) ----------------------------------------
struct ColumnsState {
    MeshObject* columnA;
    MeshObject* columnB;
    MeshObject* columnC;
    MeshObject* skySphere;
    float swing;        // 1.0; falls by 0.1 per tick in order 14 down to -1.0
    float swingOffset;  // 0.0; slides by -0.2 per tick late in order 13
    CameraRecord camera;
};
extern ColumnsState columns;

// ---- scene 4, glowing ball over water (scene4.cpp) -------------------------------------
struct GlowBallState {
    MeshObject* ball;
    int32_t titleJitterX1, titleJitterY1, titleJitterX2, titleJitterY2;
    // Added to the title sprites' scales (16.16). titleScale2 is also the
    // base of scene 5's text line scales, which keep what scene 4 left.
    int32_t titleScale1, titleScale2;
    int32_t ballTexOffset;  // texels into slot 1, a multiple of 16 below 256
    CameraRecord camera;
};
extern GlowBallState glowBall;

// ---- scene 5, cube trio with the greetings (scene5.cpp) -----------------------
struct CubeTrioState {
    float lineLevel[7];  // per text line, scales its sprite; 1.0 from enter
    float lineAngle1, lineAngle2, lineAngle3, lineAngle4;
    CameraRecord camera;      // the floor's camera, its target jumps before order 20
    CameraRecord cubeCamera;  // the cubes' fixed camera
};
extern CubeTrioState cubeTrio;

// ---- scene 6, light tunnel (scene6.cpp) ------------------------------------------
struct LightTunnelState {
    CameraRecord cameraA;  // flies 300 units along z per tick
    CameraRecord cameraB;  // 400 units per tick
    int32_t rayOriginX, rayOriginY;  // 160, 100; the light rays' origin, moved by the step
};
extern LightTunnelState lightTunnel;

// ---- scene 7, light pillars and orbiting balls (scene7.cpp) ------------------------------
struct PillarsState {
    MeshObject* glowBall;
    MeshObject* facetBall;
    MeshObject* room;
    MeshObject* floorSlab;
    MeshObject* skySphere;
    MeshObject* pillarU;
    MeshObject* pillarV;
    MeshObject* sparkCloud;
    int32_t stepCount;  // this scene's own steps: drives the camera
    float dolly, dollyPhase, lift, sway, tilt;
    float squash;  // 1.0
    CameraRecord camera;
};
extern PillarsState pillars;

// ---- scene 8, finale (scene8.cpp) ----------------------------------------------------------
// finalFlash is copied into the 2 x 2 corner of texture slot 20 every step
// and subtracted from the picture through it.
struct FinaleState {
    uint32_t finalFlash;
    int32_t bloomX[3], bloomY[3];  // flare centres of the last render
};
extern FinaleState finale;
