// What the win32 backend's two halves say to each other. The files that
// talk to Windows (native_*.cpp, with <windows.h>) and the file that fills
// the layer's backend table (backend_table.cpp, with platform/backend.h)
// share only this header, in plain types: the two headers define the same
// names and cannot meet in one file. The Windows half also uses the
// platform core's pieces that are written in plain types for it (the sound
// ring, the message-box mailbox, the frame hand-off, the clock wait, the
// picture's place and the window options).
#pragma once

#include "platform/win32/win32.h"

#include <cstdint>

// What the Windows half calls back into the layer.
struct NativeHooks {
    bool (*stopRequested)();   // the calling platform thread's stop request
    void (*pressEscape)();     // the show window's Escape (also its close button)
    void (*activated)(int state);  // 0 inactive, 1 active, 2 active by a click
};
void setNativeHooks(const NativeHooks& hooks, const WindowOptions& options);
const NativeHooks& nativeHooks();
const WindowOptions& nativeOptions();

// ---- threads and locks (native_threads.cpp) ----------------------------------
// A system thread running run(argument); joined (and its handle freed) by
// nativeJoinThread. Null when the system made none.
void* nativeStartThread(void (*run)(void*), void* argument);
void nativeJoinThread(void* thread);
// The layer's lock and the one condition every wait of the layer waits on:
// a sleep that ends early once stop() is true, a wait until ready(argument)
// (tested with the lock held), and the wake of every waiter.
void nativeLayerLock();
void nativeLayerUnlock();
void nativeLayerSleep(uint32_t milliseconds, bool (*stop)());
void nativeLayerWaitUntil(bool (*ready)(void*), void* argument);
void nativeLayerWake();

// ---- the user-interface thread (native_window.cpp) ----------------------------
bool nativeStartUserInterface(std::string& whyNot);  // on the thread that will pump
bool onUserInterfaceThread();
void nativePumpEvents();
void nativeWake();  // any thread: wakes the pump and every waiting worker
void nativeNudgeUserInterface();  // any thread: wakes the pump only
int nativeScreenWidth();
int nativeScreenHeight();
bool nativeCreateShowWindow();
void nativeShowShowWindow();
void nativeDestroyShowWindow();
void nativeMessageBox(const char* text, const char* caption);
void nativeShowCursor(bool show);
void nativeCloseUserInterface();

// For the display: the show window's handle as a number (0: none), its
// picture size for the windowed size, and a repaint.
uintptr_t nativeShowWindowHandle();
void nativeSetPictureSize(int width, int height);
void nativeRepaint();

// ---- the display (native_display.cpp) ------------------------------------------------
bool nativeSetDisplayMode(int width, int height, int bitsPerPixel);
bool nativeLockBackBuffer(void** pixels, int32_t* pitch);
void nativeUnlockBackBuffer();
bool nativeFlip();
void nativeCloseDisplay();
// User-interface thread: the show window was made (true) or is gone.
void nativeDisplayWindow(bool present);
// User-interface thread: does what the worker asked (a mode, a frame), and
// paints the picture into the window's device context (a number: HDC).
void nativeServiceDisplay();
void nativePaintPicture(uintptr_t deviceContext);
void nativeWakeDisplayWaiters();
int nativeFlipsDropped();

// ---- the dialog (native_dialog.cpp) ---------------------------------------------------
enum class NativeControlKind { PushButton, GroupBox, RadioButton, CheckBox, Text };
struct NativeControl {
    NativeControlKind kind;
    int id;
    const char* caption;
    int x, y, width, height;
    uint32_t style, exStyle;
};
struct NativeDialog {
    const char* caption;
    const char* fontName;
    int fontPointSize;
    int x, y, width, height;
    uint32_t style, exStyle;
    const NativeControl* controls;
    int controlCount;
    // The layer's side: a click on control `index`, whether a control is
    // checked, whether the dialog has ended, the close button.
    void* context;
    void (*click)(void* context, int index);
    bool (*checked)(void* context, int index);
    bool (*ended)(void* context);
    void (*close)(void* context);
};
// Runs the dialog modally; false when it could not be shown.
bool nativeRunDialog(const NativeDialog& dialog);

// ---- sound (native_audio.cpp) and the timer (native_timer.cpp) -------------------------
bool nativeOpenAudio(uint32_t rate);
bool nativeSoundDeviceOpens();  // the dialog's trial: open and close, nothing played or said
void nativePlayLoop(const uint8_t* buffer, uint32_t bytes);
void nativePublishAudio();
bool nativeAudioPosition(uint32_t* bytesPlayed);
void nativeResetAudio();
// Held: the device stops where it is (its position with it), until released.
void nativeHoldAudio(bool held);
void nativeCloseAudio();

bool nativeStartTimer(void (*tick)());
void nativeStopTimer();
void nativeIdle();
void nativeWakeClockWaiters();
