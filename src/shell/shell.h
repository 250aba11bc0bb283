// The shell's global state and its entry points: WinMain, the dialog and
// window procedures, the worker thread.
#pragma once

#include "base/settings.h"
#include "platform/win.h"

#include <cstdint>

constexpr uint32_t workBlockSize = 64u << 20;

struct ShellState {
    HWND mainWindow;
    uint8_t* workBlock;
    int32_t workerStarted;
    HANDLE workerThread;
    bool audioFailed;  // set by reportAudioFailure: the worker's sequence stops
};

// Written on the user-interface thread by WinMain (the work block, the main
// window) and windowProc (workerStarted, workerThread, once), and on the
// worker by reportAudioFailure (audioFailed, which only the worker reads);
// the shutdown only reads it.
extern ShellState shellState;

#ifndef KELVARIN_SIZE_BUILD
// The viewer's controls as a message to the show window (the tests post it
// at a virtual time): wParam a ShowRequest with lParam its value, or
// showPauseControl with lParam 1 to pause and 0 to play on.
constexpr UINT WM_SHOWCONTROL = WM_APP + 1;
constexpr WPARAM showPauseControl = 0xFF;
#endif

int32_t WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand);
INT_PTR configDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD workerMain(void* parameter);
