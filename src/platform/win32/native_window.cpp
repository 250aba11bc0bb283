// The user-interface thread on Windows: the show window and its input, the
// wait for work, the screen size, the cursor and message boxes.
//
// The thread that installs the backend waits in MsgWaitForMultipleObjects
// for window messages or its wake event; every other thread that gives it
// something to do (a posted message, a display request, a message box) sets
// the event, so it never polls. The show window covers the monitor it is on
// without a border (the default) or is a window of its own; Alt+Enter and
// F11 switch between the two while the show goes on. Escape and the close
// button are Escape for the show; activation goes to the window procedure.
#include "platform/win32/native.h"
#include "platform/picture_fit.h"
#include "platform/ui_mailbox.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The window in a window of its own: the largest whole multiple of the
// picture that fits this share of the monitor's work area.
constexpr int windowShareOfDesktopPercent = 80;
const wchar_t* const showClassName = L"kelvarin";

struct UserInterface {
    NativeHooks hooks;
    WindowOptions options;
    DWORD threadId;
    HANDLE wakeEvent;
    HINSTANCE instance;
    bool classRegistered;
    HWND window;
    bool fullscreen;
    bool active;
    bool cursorWanted = true;
    int pictureWidth = 320, pictureHeight = 240;
};
UserInterface ui;

// A message box asked for by another thread, shown by the user-interface
// thread (platform/ui_mailbox.h).
MessageBoxMailbox box;

std::wstring wide(const char* text) {
    int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring result(size_t(count > 0 ? count : 1), L'\0');
    if (count > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), count);
    result.resize(result.size() - 1);
    return result;
}

MONITORINFO monitorOf(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                              : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (!GetMonitorInfoW(monitor, &info)) {
        info.rcMonitor = {0, 0, 640, 480};
        info.rcWork = info.rcMonitor;
    }
    return info;
}

// E.g. 320x240 in a 1920x1040 work area: 80 % is 1536x832, so 3 times,
// 960x720. A picture larger than that share is shrunk to it at 4:3.
void windowedClientSize(const RECT& work, int* width, int* height) {
    windowSizeFor(int(work.right - work.left) * windowShareOfDesktopPercent / 100,
                  int(work.bottom - work.top) * windowShareOfDesktopPercent / 100, ui.pictureWidth,
                  ui.pictureHeight, width, height);
}

constexpr DWORD fullscreenStyle = WS_POPUP;
constexpr DWORD windowedStyle = WS_OVERLAPPEDWINDOW;

void placeFullscreen() {
    MONITORINFO m = monitorOf(ui.window);
    SetWindowLongPtrW(ui.window, GWL_STYLE, LONG_PTR(fullscreenStyle | (GetWindowLongPtrW(ui.window, GWL_STYLE) & WS_VISIBLE)));
    SetWindowPos(ui.window, HWND_TOP, m.rcMonitor.left, m.rcMonitor.top, m.rcMonitor.right - m.rcMonitor.left,
                 m.rcMonitor.bottom - m.rcMonitor.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    ui.fullscreen = true;
}

void placeWindowed() {
    MONITORINFO m = monitorOf(ui.window);
    int width, height;
    windowedClientSize(m.rcWork, &width, &height);
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, windowedStyle, FALSE, 0);
    int outerW = r.right - r.left, outerH = r.bottom - r.top;
    int x = m.rcWork.left + ((m.rcWork.right - m.rcWork.left) - outerW) / 2;
    int y = m.rcWork.top + ((m.rcWork.bottom - m.rcWork.top) - outerH) / 2;
    SetWindowLongPtrW(ui.window, GWL_STYLE, LONG_PTR(windowedStyle | (GetWindowLongPtrW(ui.window, GWL_STYLE) & WS_VISIBLE)));
    SetWindowPos(ui.window, HWND_TOP, x, y, outerW, outerH, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    ui.fullscreen = false;
}

// Only the window changes: the worker, the clock and the frames go on, and
// the next frame (or this repaint) fills the new size.
void toggleFullscreen() {
    if (ui.fullscreen) placeWindowed();
    else placeFullscreen();
    InvalidateRect(ui.window, nullptr, FALSE);
}

LRESULT CALLBACK showWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
        if (lParam & (1 << 30)) return 0;  // a repeat
        if (wParam == VK_ESCAPE) ui.hooks.pressEscape();
        else if (wParam == VK_F11) toggleFullscreen();
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_RETURN && (lParam & (1 << 29))) {
            if (!(lParam & (1 << 30))) toggleFullscreen();
            return 0;
        }
        if (wParam == VK_F11) {
            toggleFullscreen();
            return 0;
        }
        break;
    case WM_SYSCHAR:
        if (wParam == VK_RETURN) return 0;  // no beep for Alt+Enter
        break;
    case WM_CLOSE: ui.hooks.pressEscape(); return 0;
    case WM_ACTIVATE: {
        bool active = LOWORD(wParam) != WA_INACTIVE;
        if (active != ui.active) {
            ui.active = active;
            ui.hooks.activated(active ? (LOWORD(wParam) == WA_CLICKACTIVE ? 2 : 1) : 0);
        }
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            SetCursor(ui.cursorWanted || !ui.fullscreen ? LoadCursorW(nullptr, IDC_ARROW) : nullptr);
            return TRUE;
        }
        break;
    case WM_ERASEBKGND: return 1;  // the picture paints every pixel, bars included
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        nativePaintPicture(reinterpret_cast<uintptr_t>(dc));
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SIZE: InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_DPICHANGED:
        if (!ui.fullscreen) {
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void showBoxNow(const char* text, const char* caption) {
    // The show window goes out of the way first: a box behind a window that
    // covers the screen would make the show look hung.
    if (ui.window && IsWindowVisible(ui.window)) ShowWindow(ui.window, SW_HIDE);
    if (MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(), MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND) == 0)
        std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace

void setNativeHooks(const NativeHooks& hooks, const WindowOptions& options) {
    ui.hooks = hooks;
    ui.options = options;
}

const NativeHooks& nativeHooks() { return ui.hooks; }
const WindowOptions& nativeOptions() { return ui.options; }

bool nativeStartUserInterface(std::string& whyNot) {
    ui.threadId = GetCurrentThreadId();
    ui.instance = GetModuleHandleW(nullptr);
    ui.wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!ui.wakeEvent) {
        whyNot = "no event for the user-interface thread";
        return false;
    }
    // Sleeps and timers to the millisecond, as the show's clock needs.
    timeBeginPeriod(1);
    return true;
}

void nativeCloseUserInterface() {
    timeEndPeriod(1);
    if (ui.wakeEvent) CloseHandle(ui.wakeEvent);
    ui.wakeEvent = nullptr;
}

bool onUserInterfaceThread() { return GetCurrentThreadId() == ui.threadId; }

void nativeNudgeUserInterface() {
    if (ui.wakeEvent) SetEvent(ui.wakeEvent);
}

void nativeWake() {
    if (ui.wakeEvent) SetEvent(ui.wakeEvent);
    nativeWakeDisplayWaiters();
    nativeWakeClockWaiters();
    mailboxWake(box);
}

// Waits for input or a wake, takes everything queued, then does what the
// other threads asked of the display and the message boxes.
void nativePumpEvents() {
    MsgWaitForMultipleObjectsEx(1, &ui.wakeEvent, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;  // the layer keeps its own quit request
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    nativeServiceDisplay();
    mailboxService(box, showBoxNow);
}

int nativeScreenWidth() {
    MONITORINFO m = monitorOf(ui.window);
    return int(m.rcMonitor.right - m.rcMonitor.left);
}

int nativeScreenHeight() {
    MONITORINFO m = monitorOf(ui.window);
    return int(m.rcMonitor.bottom - m.rcMonitor.top);
}

// Hidden until ShowWindow, placed as it will show.
bool nativeCreateShowWindow() {
    if (ui.window) return false;
    if (!ui.classRegistered) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = showWindowProc;
        windowClass.hInstance = ui.instance;
        windowClass.hIcon = LoadIconW(ui.instance, MAKEINTRESOURCEW(1));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = showClassName;
        if (!RegisterClassExW(&windowClass)) {
            std::fprintf(stderr, "kelvarin: cannot register the show window's class (error %lu)\n", GetLastError());
            return false;
        }
        ui.classRegistered = true;
    }
    ui.pictureWidth = 320;
    ui.pictureHeight = 240;
    ui.window = CreateWindowExW(0, showClassName, L"kelvarin", fullscreenStyle, 0, 0, 640, 480, nullptr, nullptr,
                                ui.instance, nullptr);
    if (!ui.window) {
        std::fprintf(stderr, "kelvarin: cannot create the show window (error %lu)\n", GetLastError());
        return false;
    }
    if (ui.options.windowed) placeWindowed();
    else placeFullscreen();
    ui.active = false;
    ui.cursorWanted = true;
    nativeDisplayWindow(true);
    return true;
}

// Showing activates the window; the layer tells the window procedure so
// itself, so that activation is no news here.
void nativeShowShowWindow() {
    if (!ui.window) return;
    ui.active = true;
    ShowWindow(ui.window, SW_SHOW);
    SetForegroundWindow(ui.window);
    UpdateWindow(ui.window);
}

void nativeDestroyShowWindow() {
    if (!ui.window) return;
    HWND window = ui.window;
    ui.window = nullptr;
    nativeDisplayWindow(false);
    DestroyWindow(window);
}

uintptr_t nativeShowWindowHandle() { return reinterpret_cast<uintptr_t>(ui.window); }

void nativeSetPictureSize(int width, int height) {
    if (width <= 0 || height <= 0 || (width == ui.pictureWidth && height == ui.pictureHeight)) return;
    ui.pictureWidth = width;
    ui.pictureHeight = height;
    if (ui.window && !ui.fullscreen) placeWindowed();
}

void nativeRepaint() {
    if (ui.window) InvalidateRect(ui.window, nullptr, FALSE);
}

void nativeMessageBox(const char* text, const char* caption) {
    if (onUserInterfaceThread()) {
        showBoxNow(text, caption);
        return;
    }
    mailboxAsk(box, text, caption, nativeNudgeUserInterface, ui.hooks.stopRequested);
}

// ShowCursor keeps a count; the cursor shown over the window follows the
// show's last wish (always shown in a window of its own).
void nativeShowCursor(bool show) {
    ui.cursorWanted = show;
    if (ui.window && onUserInterfaceThread()) {
        POINT p;
        GetCursorPos(&p);
        if (WindowFromPoint(p) == ui.window)
            SetCursor(show || !ui.fullscreen ? LoadCursorW(nullptr, IDC_ARROW) : nullptr);
    }
}
