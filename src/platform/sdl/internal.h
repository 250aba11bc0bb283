// What the files of the sdl backend share. The thread that installs the
// backend is the user-interface thread: it owns every SDL window, renderer
// and texture, and is the only one that pumps SDL's events. The worker
// thread never touches them; it hands its requests (a display mode, a
// finished frame, the end of the display, a message box) to the
// user-interface thread and nudges it with a wake event.
#pragma once

#include "platform/backend.h"
#include "platform/sdl/sdl.h"

#include <SDL.h>
#include <cstdint>
#include <vector>

// Each file fills the slots of its concern.
void fillSdlWindowSlots(PlatformBackend& backend);   // show window, events, cursor, message box
void fillSdlDisplaySlots(PlatformBackend& backend);  // display mode, back buffer, flip
void fillSdlDialogSlots(PlatformBackend& backend);   // the modal dialog
void fillSdlAudioSlots(PlatformBackend& backend);
void fillSdlTimerSlots(PlatformBackend& backend);

// What the program asked for at installation.
const WindowOptions& sdlShowOptions();

// True on the thread that installed SDL: the one that pumps its events and
// owns its renderer.
bool onSdlEventThread();
// The event pump's part in losing the sound device: SDL_AUDIODEVICEREMOVED
// for the device that plays makes it report no position from then on.
void noteSdlAudioDeviceRemoved(const SDL_AudioDeviceEvent& event);
// Makes a waiting SDL_WaitEvent on the user-interface thread return. At most
// one wake event is queued at a time; takeWakeEvent (user-interface thread,
// on receiving it) allows the next one. Callable from any thread.
void nudgeUserInterface();
bool isWakeEvent(const SDL_Event& event);
void takeWakeEvent();

// Display, for the window code (user-interface thread only). serviceDisplay
// carries out what the worker has asked for: it makes the texture of a new
// mode, presents a finished frame, or drops the texture once the display is
// closed. presentBlack shows an empty screen.
bool createShowRenderer(SDL_Window* window);
void serviceDisplay();
void presentBlack();
void destroyShowRenderer();
// Wakes the worker if it waits for the user-interface thread, so that it
// sees a stop request at once. Called by the backend's wake().
void wakeDisplayWaiters();

// Wake a thread in the idle hint (timer.cpp) or waiting for its message
// box (window.cpp), so that it sees a stop request at once.
void wakeClockWaiters();
void wakeMessageBoxWaiters();

// The picture's size at the display's 4:3 aspect, for sizing the window:
// display.cpp calls it (user-interface thread) when a mode's texture is
// made; 320x240 until then.
void setShowPictureSize(int width, int height);

#ifndef KELVARIN_SIZE_BUILD
// The frame flipped last as 8-bit RGB rows at the mode's size, without
// the overlay (user-interface thread); false before the first frame.
bool copyShownPicture(std::vector<uint8_t>& rgb, int& width, int& height);
#endif

// Redraws the show window after the system lost its picture.
void repaintShowWindow();

// Keeps ALSA's library from printing its own errors (alsa_quiet.cpp).
void quietAlsaErrors();

// A message box drawn as the dialog is (message_box.cpp, user-interface
// thread): returns once it is answered; without a window, one line on
// standard error instead.
void showDrawnMessageBox(const char* text, const char* caption);

// For closeSdlBackend: each frees what it still holds.
void closeSdlShowWindow();
void closeSdlDialogWindow();
void closeSdlMessageBoxWindows();
void closeSdlAudio();
// The audio subsystem, for the whole life of the backend (user-interface
// thread): started by installSdlBackend, stopped by closeSdlBackend.
void startSdlAudio();
void stopSdlAudio();
void stopSdlTimer();
