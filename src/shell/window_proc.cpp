// The popup window's procedure: the cursor follows activation, the first
// paint starts the worker (exactly once per run), Escape quits at any time.
// Outside the size build the viewer's keys become requests to the worker
// (timeline/show_control.h): Space pauses and plays on, Left and Right seek
// 10 s, Page Up and Page Down go to the previous and next scene, 1 to 9 to
// a scene, Home to the start.
#include "shell/shell.h"

#ifndef KELVARIN_SIZE_BUILD
#include "timeline/show_control.h"

namespace {

constexpr int32_t seekStepMs = 10000;

void viewerKey(WPARAM key) {
    switch (key) {
    case VK_SPACE: showControls.pauseWanted.store(!showControls.pauseWanted.load()); break;
    case VK_LEFT: postShowRequest(ShowRequest::seekByMs, -seekStepMs); break;
    case VK_RIGHT: postShowRequest(ShowRequest::seekByMs, seekStepMs); break;
    case VK_PRIOR: postShowRequest(ShowRequest::previousScene, 0); break;
    case VK_NEXT: postShowRequest(ShowRequest::nextScene, 0); break;
    case VK_HOME: postShowRequest(ShowRequest::seekToMs, 0); break;
    default:
        if (key >= '1' && key <= '9') postShowRequest(ShowRequest::sceneStart, int32_t(key - '1'));
        break;
    }
}

void showControl(WPARAM kind, LPARAM value) {
    if (kind == showPauseControl) showControls.pauseWanted.store(value != 0);
    else postShowRequest(ShowRequest(kind), int32_t(value));
}

}  // namespace
#endif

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
#ifndef KELVARIN_SIZE_BUILD
        else viewerKey(wParam);
#endif
        break;
#ifndef KELVARIN_SIZE_BUILD
    case WM_SHOWCONTROL: showControl(wParam, lParam); break;
#endif
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
