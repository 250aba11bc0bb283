// What the scenes share: the cross-fade into the next scene, the material
// helper, the darkening bars, the caption sprites cut from the text
// textures, the pair of layered water planes, and the scenes' own random
// numbers.
//
// Scenes are keyed to the music: they read order and row of the demo clock
// as bytes and tickCount as their time t. The pulse windows 55 < row < 75
// and 110 < row < 130 carry a pulse value k = row - 55 or row - 110 (1, 2, ...).
//
// Every global here lives for the whole show and starts at the value given;
// the scenes modify them as their steps and renders say. Worker thread only.
#pragma once

#include "render/mesh.h"

#include <cstdint>

// ---- random numbers -----------------------------------------------------------------
// The scenes' generator, separate from the renderer's randomInt: values
// 0..32767, one sequence for the whole show, so every scene draws its numbers
// in a fixed order.
int32_t sceneRand();
extern uint32_t sceneRandState;  // the generator's state, for observers
// sceneRand() % n - sceneRand() % n, the minuend drawn first: a jitter of
// -(n - 1) .. n - 1.
int32_t randomSpread(int32_t n);

// ---- transitions ---------------------------------------------------------------------
// During the last rows of a scene the next scene's picture is computed and
// blended in with weight transitionFade (0..255, shared by all scenes).
extern int32_t transitionFade;

// One row per scene (0..7): when the window is open, what the step does for
// the next scene, and which picture the render blends in.
struct TransitionRule {
    // Open while order >= lastOrder and row > 100, or order = lastOrder + 1
    // (the single frame the driver still renders after the scene's end).
    uint8_t lastOrder;
    void (*enterNext)();  // called when transitionFade is 0; may be null
    void (*stepNext)();   // null: the scene has no transition
    int32_t fadeStep;
    // 1: the next scene's step advanced tickCount too, so it is taken back.
    int32_t takesTickBack;
    void (*drawNext)();   // the picture blended in, drawn into the offscreen buffer
};

extern const TransitionRule transitionRules[8];

bool transitionWindowOpen(const TransitionRule& rule);
// In the step, while the window is open: enter the next scene on the first
// tick, raise the fade, step the next scene.
void stepTransition(const TransitionRule& rule);
// In the render, after the scene's own picture and while the window is
// open: the next picture drawn offscreen and cross-faded in. Its own
// finishFrame does nothing while the offscreen buffer is the target, so only
// the blend is shown.
void drawTransitionPicture(const TransitionRule& rule);

// ---- bars -------------------------------------------------------------------------
// A scene's material is a whole ObjectDefaults record (render/mesh.h)
// assigned with designated initialisers.

// Subtractive bands of texture slot 14 over the top and bottom (or left and
// right) 64 pixels of the frame.
void darkenTopBottom();
void darkenLeftRight();

// ---- captions --------------------------------------------------------------------
// Offsets of the two caption sprites; the scales are added to 1.0 (16.16).
struct CaptionOffsets {
    int32_t captionX1, captionY1, captionScale1;
    int32_t captionX2, captionY2, captionScale2;
};
extern CaptionOffsets captionOffsets;
extern float titleZoomA;  // 1.0
extern float titleZoomB;  // 1.0

// Line 1 (A: the first credit pair) or line 2 (B) of text textures 17 and 18.
void drawCaptionsA();
void drawCaptionsB();
// From steps: new random offsets every 16 ticks (caption 1 at t % 16 = 1,
// caption 2 eight ticks later) and the breathing scales; wobble only the
// scales.
void jitterCaptions();
void wobbleCaptions();

// ---- water planes ----------------------------------------------------------------
extern CameraRecord waterCameraA;  // eye (0, 0, 400), target (100, 50, 0), roll 0
extern CameraRecord waterCameraB;  // eye (0, 0, 600), target (130, 0, 60), roll 100
extern int32_t sceneCounter;       // 0; reset and advanced by later scenes

// Texture 0 as a plane, then modulated by itself seen from the second camera.
void drawWaterPlanes();
// The planes' waves on and both cameras drifting by sceneCounter.
void driftWaterCameras();
// driftWaterCameras, then the captions' jitter.
void stepWaterPlanes();
// The interlude that follows scenes 1 and 2: the water planes' step with the
// scratch object turning, and the water with the first or second captions.
void stepWaterInterlude();
void drawWaterCaptionsA();
void drawWaterCaptionsB();
