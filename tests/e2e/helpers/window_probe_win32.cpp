// What the Windows window test asks of the windows of kelvarin.exe, from
// inside Wine: the dialog's controls by their text, a click on one, the
// show window's place. Output is one line per answer.
//
//   window_probe dialog-controls CAPTION   the dialog's buttons, one text a line
//   window_probe click CAPTION TEXT        clicks the dialog's button TEXT
//   window_probe checked CAPTION TEXT      1 when button TEXT is checked, else 0
//   window_probe show-window               the show window: "x y width height"
//   window_probe dialog-geometry CAPTION   the dialog's client area "dialog width height",
//                                          then each control "x y width height TEXT"
//                                          in the client area's coordinates
// Each waits up to 20 s for its window; status 1 when there is none.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring wide(const char* text) {
    int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring w(size_t(count > 0 ? count : 1), L'\0');
    if (count > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, w.data(), count);
    w.resize(w.size() - 1);
    return w;
}

std::string narrow(const wchar_t* text) {
    int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string s(size_t(count > 0 ? count : 1), '\0');
    if (count > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), count, nullptr, nullptr);
    s.resize(s.size() - 1);
    return s;
}

HWND waitFor(const wchar_t* className, const wchar_t* caption) {
    for (int i = 0; i < 200; ++i) {
        HWND window = FindWindowW(className, caption);
        if (window && IsWindowVisible(window)) return window;
        Sleep(100);
    }
    return nullptr;
}

BOOL CALLBACK printControl(HWND control, LPARAM) {
    wchar_t text[256];
    GetWindowTextW(control, text, 256);
    std::printf("%s\n", narrow(text).c_str());
    return TRUE;
}

// One control's place in its dialog's client area, and its text.
BOOL CALLBACK printPlace(HWND control, LPARAM dialog) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, reinterpret_cast<HWND>(dialog), reinterpret_cast<POINT*>(&r), 2);
    wchar_t text[256];
    GetWindowTextW(control, text, 256);
    std::printf("%ld %ld %ld %ld %s\n", r.left, r.top, r.right - r.left, r.bottom - r.top, narrow(text).c_str());
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"dialog-controls" && argc == 3) {
        HWND dialog = waitFor(L"#32770", argv[2]);
        if (!dialog) return 1;
        EnumChildWindows(dialog, printControl, 0);
        return 0;
    }
    if (command == L"dialog-geometry" && argc == 3) {
        HWND dialog = waitFor(L"#32770", argv[2]);
        RECT client;
        if (!dialog || !GetClientRect(dialog, &client)) return 1;
        std::printf("dialog %ld %ld\n", client.right, client.bottom);
        EnumChildWindows(dialog, printPlace, reinterpret_cast<LPARAM>(dialog));
        return 0;
    }
    if ((command == L"click" || command == L"checked") && argc == 4) {
        HWND dialog = waitFor(L"#32770", argv[2]);
        HWND button = dialog ? FindWindowExW(dialog, nullptr, L"Button", argv[3]) : nullptr;
        if (!button) return 1;
        if (command == L"click") {
            // Sent, not posted: the answer comes once the dialog has taken it.
            SendMessageW(button, BM_CLICK, 0, 0);
        } else {
            std::printf("%d\n", SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
        }
        return 0;
    }
    if (command == L"show-window" && argc == 2) {
        HWND show = waitFor(L"kelvarin", nullptr);
        RECT r;
        if (!show || !GetWindowRect(show, &r)) return 1;
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    std::fprintf(stderr, "usage: window_probe dialog-controls|dialog-geometry CAPTION | click|checked CAPTION TEXT | "
                         "show-window\n");
    return 2;
}
