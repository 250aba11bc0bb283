// The backend interface under the platform layer. A backend is a table of
// routines; installBackend fills every empty slot with a default stub, so the
// layer above calls each slot without testing it. Two backends exist:
// sdl/ (real window, display, sound and threads) and headless/ (the same
// operations on a deterministic virtual clock, for kelvarin-render and the
// tests). The show code never includes this header: it calls win.h.
#pragma once

#include "platform/win.h"

#include <cstdint>

// A window as the layer keeps it. The show's popup and the dialog are the
// only windows; their procedures are called by DispatchMessageA and
// SendMessageA on the user-interface thread.
struct WindowRecord {
    WNDPROC windowProc;  // the class's procedure, for the popup
    DLGPROC dialogProc;  // for a dialog
    const DialogTemplate* dialog;  // for a dialog: its template
    bool visible;
    bool destroyed;
    bool paintPending;  // set by ShowWindow, cleared by DefWindowProcA's WM_PAINT
    bool dialogEnded;
    INT_PTR dialogResult;
    bool checked[64];  // dialog: check state of control i of the template
};

// Everything a backend provides. Times are milliseconds; positions bytes.
struct PlatformBackend {
    const char* name;

    // Threads. startThread runs start(parameter) on a new thread at once.
    // waitUntil blocks the calling thread until ready(argument) is true; it is
    // re-tested after every wake() and whenever the backend sees fit. All
    // shared state of the layer (message queues, dialog state) is changed
    // under layerLock, then wake() is called.
    ThreadRecord* (*startThread)(DWORD (*start)(void*), void* parameter);
    void (*joinThread)(ThreadRecord* thread);
    void (*sleep)(uint32_t milliseconds);
    void (*idle)();
    void (*waitUntil)(bool (*ready)(void*), void* argument);
    void (*wake)();
    void (*layerLock)();
    void (*layerUnlock)();

    // User interface. pumpEvents runs on the user-interface thread inside
    // GetMessageA when no message is queued: it turns input into posted
    // messages (postInputMessage) and returns; it may block until input or a
    // wake() arrives.
    void (*pumpEvents)();
    int (*screenWidth)();
    int (*screenHeight)();
    bool (*createWindow)(WindowRecord* window);
    void (*showWindow)(WindowRecord* window);
    // Runs the modal loop of a dialog whose procedure has had WM_INITDIALOG:
    // delivers WM_COMMAND through sendDialogCommand until window->dialogEnded.
    void (*runDialog)(WindowRecord* dialog);
    void (*messageBox)(const char* text, const char* caption);
    void (*showCursor)(bool show);

    // Display: one fullscreen mode with a back buffer in its pixel format.
    bool (*setDisplayMode)(int width, int height, int bitsPerPixel);
    bool (*lockBackBuffer)(void** pixels, int32_t* pitch);
    void (*unlockBackBuffer)();
    bool (*flip)();
    void (*closeDisplay)();

    // Audio: one looping buffer of 16-bit stereo frames.
    bool (*openAudio)(uint32_t rate);
    void (*playLoop)(const uint8_t* buffer, uint32_t bytes);
    bool (*audioPosition)(uint32_t* bytesPlayed);
    void (*resetAudio)();
    void (*closeAudio)();

    // The periodic 1 ms timer; tick() runs once per millisecond.
    bool (*startTimer)(void (*tick)());
    void (*stopTimer)();
};

void installBackend(const PlatformBackend& backend);
const PlatformBackend& activeBackend();

// For backends: queue input for the user-interface thread (under layerLock
// or not: these take it themselves), and deliver a dialog command as a
// click would: the control's check state changes as an auto control's does,
// then the dialog procedure gets WM_COMMAND with the id.
void postInputMessage(UINT message, WPARAM wParam, LPARAM lParam);
void sendDialogCommand(WindowRecord* dialog, int controlIndex);
