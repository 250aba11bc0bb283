// The sdl backend: the real show on this machine. A window for the dialog,
// a fullscreen-desktop window for the show, an SDL audio device, a 1 ms
// timer thread; threads, the lock and sleeping are the layer's standard
// ones. Only src/app/show uses this header.
#pragma once

#include <string>

// Call on the thread that will run WinMain, after SDL_Init(SDL_INIT_VIDEO).
// False, with the reason, when the backend cannot work here.
bool installSdlBackend(std::string& whyNot);
// Frees what the backend still holds (the show window, its renderer, an
// open sound device) once WinMain has returned; SDL_Quit may follow.
void closeSdlBackend();
