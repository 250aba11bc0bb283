// The sdl backend: the real show on this machine.
//
// Provides: the dialog drawn by us in an SDL window of its own; the show
// window (full screen or not, switched with Alt+Enter or F11) and its input;
// the display as a streaming texture in the mode's pixel format, presented
// by the user-interface thread (platform/frame_handoff.h); message boxes
// shown by that thread (platform/ui_mailbox.h); an SDL audio device whose
// callback reads the loop (platform/sound_ring.h); a 1 ms timer thread and
// the idle hint that waits for it; a wake that also ends SDL_WaitEvent.
// Leaves to the defaults: threads, sleeping, waiting and the layer lock
// (standard threads and one mutex), unlocking the back buffer (nothing to do).
// Limits: one show window and one dialog; SDL may use the window and its
// renderer only on the thread that installed the backend.
// Depends on: SDL2 (video and audio subsystems; ALSA's messages are
// quietened), the C++ standard library's threads. Only src/app/show uses
// this header.
#pragma once

#include "platform/window_options.h"

#include <string>

// Starts SDL's video, first of all, on the thread that will run WinMain.
// False, with the reason, when SDL found no display a user can see (SDL is
// then shut down again).
bool startSdlVideo(std::string& whyNot);
// Shuts SDL down: after closeSdlBackend, or when the install failed.
void quitSdl();

// Call on the thread that will run WinMain, after startSdlVideo.
// False, with the reason, when the backend cannot work here.
bool installSdlBackend(const WindowOptions& options, std::string& whyNot);
// Frees what the backend still holds (the show window, its renderer, an
// open sound device) once WinMain has returned; quitSdl may follow.
void closeSdlBackend();
