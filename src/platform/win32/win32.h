// The win32 backend: the real show on Windows. The dialog as a Windows
// dialog built from the show's template, a window for the show (covering
// the monitor or not, switched with Alt+Enter or F11) drawn with GDI, the
// sound through waveOut, the multimedia timer at 1 ms; threads, the lock and
// sleeping are the layer's standard ones. Also what a Windows program does
// at start-up: its UTF-8 arguments, the console of the program that started
// it, a start-up error as a message box when there is no console. Only
// src/app/show uses this header; it includes neither <windows.h> nor the
// layer's platform/win.h.
#pragma once

#include <string>
#include <vector>

// How the picture fills the window: `fit` the largest 4:3 rectangle,
// `integer` the largest whole multiple of the picture's 4:3 size, centred;
// both with black bars around it.
enum class Win32Scale { Fit, Integer };

struct Win32ShowOptions {
    bool windowed = false;  // start in a window instead of covering the monitor
    Win32Scale scale = Win32Scale::Fit;
    // Control ids the dialog clicks, in order, before it is shown; when they
    // end the dialog (with "ok"), it is never shown.
    std::vector<int> dialogPresets;
};

// Call on the thread that will run WinMain. False, with the reason, when
// the backend cannot work here.
bool installWin32Backend(const Win32ShowOptions& options, std::string& whyNot);
// Frees what the backend still holds once WinMain has returned.
void closeWin32Backend();

// The command line as the system holds it (UTF-16), in UTF-8.
std::vector<std::string> win32Arguments();
// A program without a console of its own (kelvarin.exe) writes its standard
// output and error to the console of the program that started it, when
// there is one and they do not already go to a file or a pipe. True when
// standard error reaches something.
bool attachParentConsole();
// A start-up error: on standard error when that reaches something (see
// attachParentConsole), otherwise in a message box.
void reportStartupError(const std::string& text, bool toConsole);
