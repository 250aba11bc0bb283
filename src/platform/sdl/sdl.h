// The sdl backend: the real show on this machine. A window for the dialog,
// a window for the show (full screen or not, switched with Alt+Enter or
// F11), an SDL audio device, a 1 ms timer thread; threads, the lock and
// sleeping are the layer's standard ones. Only src/app/show uses this header.
#pragma once

#include <string>
#include <vector>

// How the picture fills the window: `fit` the largest 4:3 rectangle,
// `integer` the largest whole multiple of the picture's 4:3 size (even
// columns), centred; both with black bars around it.
enum class SdlScale { Fit, Integer };

struct SdlShowOptions {
    bool windowed = false;  // start in a window instead of full screen
    SdlScale scale = SdlScale::Fit;
    // Control ids the dialog clicks, in order, before it is shown; when they
    // end the dialog (with "ok"), it is never shown.
    std::vector<int> dialogPresets;
};

// Starts SDL's video, first of all, on the thread that will run WinMain.
// False, with the reason, when SDL found no display a user can see (SDL is
// then shut down again).
bool startSdlVideo(std::string& whyNot);
// Shuts SDL down: after closeSdlBackend, or when the install failed.
void quitSdl();

// Call on the thread that will run WinMain, after startSdlVideo.
// False, with the reason, when the backend cannot work here.
bool installSdlBackend(const SdlShowOptions& options, std::string& whyNot);
// Frees what the backend still holds (the show window, its renderer, an
// open sound device) once WinMain has returned; quitSdl may follow.
void closeSdlBackend();
