// The program's entry on the user-interface thread: the work block, the
// popup window, the configuration dialog, the message loop and the shutdown.
#include "base/working_memory.h"
#include "display/present.h"
#include "scenes/scenes.h"
#include "shell/shell.h"
#include "timeline/clock.h"

#include <cstdio>
#include <cstdlib>

Settings settings = {320, 200, 32, -1, 44100, 0, 0};
ShellState shellState;
CRITICAL_SECTION displayLock;

namespace {

// The shutdown after the message loop: the worker is stopped before any
// display object is released (a stop request it polls, then a wait; never
// while it holds displayLock), then the clock it may have left running (the
// audio output thread, joined, and the sound device, or the mute timer) is
// stopped and the display is released.
void shutDown() {
    if (shellState.workerStarted) TerminateThread(shellState.workerThread, 0);
    stopClock();
    releaseDisplay();
}

}  // namespace

int32_t WinMain(HINSTANCE instance, HINSTANCE, const char*, int) {
    // Zero-filled: the arena's users may rely on fresh memory being zero.
    shellState.workBlock = static_cast<uint8_t*>(takeWorkingMemory(workBlockSize));
    if (!shellState.workBlock || !initGeometryBuffers()) {
        std::fputs("error: not enough memory\n", stderr);
        std::exit(1);
    }
    InitializeCriticalSection(&displayLock);

    WNDCLASSA windowClass{};
    windowClass.style = CS_BYTEALIGNCLIENT;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = GetStockObject(BLACK_BRUSH);
    windowClass.lpszClassName = "KLV";
    RegisterClassA(&windowClass);

    shellState.mainWindow = CreateWindowExA(0, "KLV", "", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                            GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
    if (!shellState.mainWindow) std::exit(1);

    DialogBoxParamA(instance, "Dlgbox", shellState.mainWindow, configDialogProc, 0);
    ShowWindow(shellState.mainWindow, SW_SHOW);
    if (settings.quitRequested == 1) return 0;

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }

    shutDown();
    UnregisterClassA("KLV", instance);
    return 0;
}
