// The user's choices and the shell's global state. Settings is written only
// by configDialogProc while the dialog runs, read-only afterwards.
#pragma once

#include "platform/win.h"

#include <cstdint>

struct Settings {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t saveAll;  // non-zero: read and write the cache files
    int32_t mixRate;  // 0: no sound
    int32_t interlaced;
    int32_t quitRequested;  // 1 when the dialog was left with "nop"
};

extern Settings settings;

constexpr uint32_t workBlockSize = 64u << 20;

struct ShellState {
    HWND mainWindow;
    uint8_t* workBlock;
    int32_t workerStarted;
    HANDLE workerThread;
};

extern ShellState shellState;
extern CRITICAL_SECTION displayLock;

int32_t WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand);
INT_PTR configDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD workerMain(void* parameter);
// Called by the music start-up and startClock when sound or the timer cannot
// be set up: releases the display, shows "audio...", closes the window. The
// worker carries out no further step after it.
void reportAudioFailure();

