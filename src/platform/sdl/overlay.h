// The viewer's overlay in the show window (not in the size
// build). For 2 s after each of the viewer's keys a panel at the foot of
// the picture shows the show time, the scene's number and name and a bar of
// the show with the scene starts marked. It is drawn over the presented
// picture only: the frames, the surfaces and the pictures F12 writes never
// hold it.
#pragma once

#ifndef KELVARIN_SIZE_BUILD
#include "platform/sdl/canvas.h"

#include <SDL.h>
#include <cstdint>
#include <string>

constexpr uint32_t overlayShownMs = 2000;

// What the panel shows.
struct OverlayFacts {
    uint32_t shownMs;
    int32_t scene;  // 0..8
    uint32_t sceneStartMs[9];
    uint32_t showLengthMs;
};

// The panel's height in pixels for font pixels `scale` pixels square.
int overlayHeight(int scale);
// Draws the panel into the canvas (its width, overlayHeight(scale) high):
// the panel's own pixels are translucent, the rest left transparent.
void composeOverlay(Canvas& canvas, int scale, const OverlayFacts& facts);
// "m:ss" up to an hour: 83,456 ms is "1:23".
std::string overlayClock(uint32_t ms);
// The scene's name as the panel shows it ("?" outside 0..8).
const char* overlaySceneName(int32_t scene);

// User-interface thread. showOverlay starts (or prolongs) the 2 s;
// overlayMsLeft is 0 once they are over.
void showOverlay();
uint32_t overlayMsLeft();
// Over the picture at `picture` in the renderer's output, while it shows.
void drawOverlay(SDL_Renderer* renderer, const SDL_Rect& picture);
void dropOverlayTexture();

#endif
