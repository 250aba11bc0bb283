// The win32 backend: the real show on Windows.
//
// Provides: the dialog as a Windows dialog built in memory from the show's
// template; a window for the show (covering the monitor or not, switched
// with Alt+Enter or F11) drawn with GDI by the user-interface thread
// (platform/frame_handoff.h); message boxes shown by that thread
// (platform/ui_mailbox.h); waveOut sound fed from the loop by a thread of its
// own (platform/sound_ring.h); the multimedia timer at 1 ms and the idle
// hint that waits for it; a wake that also ends the message wait. Also what
// a Windows program does at start-up: the console of the program that
// started it, a start-up error as a message box when there
// is no console.
// Threads, sleeping, waiting and the layer lock on system threads and one
// slim lock with one condition variable (native_threads.cpp), not the C++
// library's threads. Leaves no slot to the defaults.
// Limits: one show window and one dialog; the window belongs to the thread
// that installed the backend.
// Depends on: user32, gdi32, winmm, dwmapi and shell32; no other library.
// Only src/app/show uses this header; it includes neither <windows.h> nor
// the layer's platform/win.h.
#pragma once

#include "platform/window_options.h"

#include <string>
#include <vector>

// Call on the thread that will run WinMain. False, with the reason, when
// the backend cannot work here.
bool installWin32Backend(const WindowOptions& options, std::string& whyNot);
// Frees what the backend still holds once WinMain has returned.
void closeWin32Backend();

// A program without a console of its own (kelvarin.exe) writes its standard
// output and error to the console of the program that started it, when
// there is one and they do not already go to a file or a pipe. True when
// standard error reaches something.
bool attachParentConsole();
// A start-up error: on standard error when that reaches something (see
// attachParentConsole), otherwise in a message box.
void reportStartupError(const std::string& text, bool toConsole);
