// What the program asks of a backend that shows the picture in a window of
// the desktop (sdl, win32), given when it installs the backend. Plain types
// only: the win32 backend's Windows half reads it too
// (platform/win32/native.h).
#pragma once

#include <vector>
#ifndef KELVARIN_SIZE_BUILD
#include <cstdint>
#include <string>
#endif

// How the picture fills the window (platform/picture_fit.h): `Fit` the
// largest 4:3 rectangle, `Integer` the largest whole multiple of the
// picture's 4:3 size, centred; both with black bars around it.
enum class PictureScale { Fit, Integer };

struct WindowOptions {
    bool windowed = false;  // start in a window instead of covering the screen
    PictureScale scale = PictureScale::Fit;
    // Control ids the dialog clicks, in order, before it is shown; when they
    // end the dialog (with "ok"), it is never shown.
    std::vector<int> dialogPresets;
#ifndef KELVARIN_SIZE_BUILD
    // F12 in the show window: writes the picture on the screen (RGB rows,
    // top first, at the mode's size) and gives the path written, or empty
    // with errno set. None: F12 does nothing.
    std::string (*writePicture)(uint32_t showMs, const uint8_t* rgb, int width, int height) = nullptr;
#endif
};
