// The look the dialog and the message boxes share (user-interface thread):
// their colours and text scale, a push button, and a canvas shown in a
// window. dialog.cpp draws with them; message_box.cpp too, so that a box
// appears wherever the dialog can, without the system's own box (which
// needs the X server's core fonts, or a helper program under Wayland).
#pragma once

#include "platform/sdl/canvas.h"

#include <SDL.h>
#include <cstdint>

constexpr int controlTextScale = 2;
constexpr uint32_t faceColour = 0xFFD4D0C8;
constexpr uint32_t lightColour = 0xFFFFFFFF;
constexpr uint32_t shadowColour = 0xFF808080;
constexpr uint32_t darkColour = 0xFF404040;
constexpr uint32_t inkColour = 0xFF000000;
constexpr uint32_t fieldColour = 0xFFFFFFFF;

// A push button at x, y of width by height pixels with its caption centred;
// `focused` frames it as the one Space presses, `pushed` draws it down.
void drawPushButtonAt(Canvas& canvas, int x, int y, int width, int height, const char* caption, bool focused,
                      bool pushed);
// Copies the canvas into the window's surface, whatever its format now.
void presentCanvas(SDL_Window* window, const Canvas& canvas);
