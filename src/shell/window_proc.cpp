// The popup window's procedure: the cursor follows activation, the first
// paint starts the worker (exactly once per run), Escape quits at any time.
#include "shell/shell.h"

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); break;
    case WM_ACTIVATE:
        // The whole wParam is compared: a click activation (2) or a
        // minimised state in the high word leaves the cursor as it is.
        if (wParam == WA_ACTIVE) ShowCursor(FALSE);
        else if (wParam == WA_INACTIVE) ShowCursor(TRUE);
        break;
    case WM_PAINT:
        if (shellState.workerStarted == 0) {
            shellState.workerStarted = 1;
            shellState.workerThread = CreateThread(nullptr, 0, workerMain, nullptr, 0, nullptr);
        }
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) PostQuitMessage(0);
        break;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
