// The frame presenter: the 320x200 32-bit FrameBuffer converted into the
// display mode's back buffer and flipped. Called from the worker thread;
// releaseDisplay also from the user-interface thread at shutdown.
#pragma once

#include "platform/win.h"

#include <cstdint>

constexpr int frameWidth = 320;
constexpr int frameHeight = 200;
constexpr int framePitch = 1280;  // bytes per FrameBuffer line

// 320x200 pixels 0xXXRRGGBB, 1280-byte lines, top line first.
struct FrameBuffer {
    uint32_t pixels[frameWidth * frameHeight];
};

struct DisplayState {
    IDirectDraw* directDraw;
    IDirectDraw2* directDraw2;
    IDirectDrawSurface* primarySurface;
    int32_t bytesPerPixel;  // set by the worker before openDisplay
    int32_t doubleWidth;    // 1 when width > 400; set by the worker
    int32_t released;
};

// Written by the worker's display set-up (before the first frame) and by
// releaseDisplay; the presenter reads it for every frame.
extern DisplayState displayState;
// Held while the back buffer is locked and while the display is released;
// defined and initialised by the shell.
extern CRITICAL_SECTION displayLock;

#ifndef KELVARIN_SIZE_BUILD
// While set, presentFrame leaves the display as it is: a seek renders the
// frames before its target without showing them. Worker only.
extern bool presentationHeld;
#endif

int32_t openDisplay(HWND window, int32_t width, int32_t height, int32_t bitsPerPixel);
void clearBackBuffer();
void presentFrame(const uint32_t* frame);
void releaseDisplay();

void convertLine32(uint8_t* destination, const uint32_t* source, int32_t doubleWidth);
void convertLine24(uint8_t* destination, const uint32_t* source, int32_t doubleWidth);
void convertLine16(uint8_t* destination, const uint32_t* source, int32_t doubleWidth);
