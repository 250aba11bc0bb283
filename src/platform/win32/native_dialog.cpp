// The show's dialog as a Windows dialog: a DLGTEMPLATEEX built in memory
// from the show's template (its caption, font, positions and sizes in dialog
// units, its controls in order with their styles), run by
// DialogBoxIndirectParamW. The buttons are plain, not automatic: a click
// comes here as BN_CLICKED and goes to the show's own dialog procedure
// through the layer (which checks the control as an automatic one would),
// and the check marks are then set from the layer's state, so the layer's
// record and the screen never disagree. Enter and Escape do nothing, as in
// the other backends; the close button sends the procedure WM_CLOSE.
//
// The template asks for a 4-point font, which the system would draw as
// unreadable specks; the dialog uses at least the system's usual 8 points
// (every dialog unit grows with it, so the layout keeps its proportions),
// and the program's per-monitor DPI awareness scales it with the display.
#include "platform/win32/native.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int smallestPointSize = 8;
constexpr WORD buttonClass = 0x0080;
constexpr WORD staticClass = 0x0082;

struct TemplateWriter {
    std::vector<uint8_t> bytes;
    void align(size_t to) {
        while (bytes.size() % to) bytes.push_back(0);
    }
    template <typename T>
    void put(T value) {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
    }
    void putText(const char* text) {
        int count = MultiByteToWideChar(CP_UTF8, 0, text ? text : "", -1, nullptr, 0);
        std::wstring w(size_t(count > 0 ? count : 1), L'\0');
        if (count > 0) MultiByteToWideChar(CP_UTF8, 0, text ? text : "", -1, w.data(), count);
        for (wchar_t c : w) put(WORD(c));  // the terminating zero included
    }
};

// The style its class takes: a button of its kind, or a line of text.
DWORD classStyle(NativeControlKind kind) {
    switch (kind) {
    case NativeControlKind::PushButton: return BS_PUSHBUTTON;
    case NativeControlKind::GroupBox: return BS_GROUPBOX;
    case NativeControlKind::RadioButton: return BS_RADIOBUTTON;
    case NativeControlKind::CheckBox: return BS_CHECKBOX;
    case NativeControlKind::Text: return SS_LEFT | SS_NOPREFIX;
    }
    return BS_PUSHBUTTON;
}

std::vector<uint8_t> buildTemplate(const NativeDialog& d) {
    TemplateWriter w;
    w.put(WORD(1));       // dlgVer
    w.put(WORD(0xFFFF));  // signature: DLGTEMPLATEEX
    w.put(DWORD(0));      // helpID
    w.put(DWORD(d.exStyle));
    w.put(DWORD(d.style | WS_POPUP | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME));
    w.put(WORD(d.controlCount));
    w.put(short(d.x));
    w.put(short(d.y));
    w.put(short(d.width));
    w.put(short(d.height));
    w.put(WORD(0));  // no menu
    w.put(WORD(0));  // the standard dialog class
    w.putText(d.caption);
    w.put(WORD(d.fontPointSize < smallestPointSize ? smallestPointSize : d.fontPointSize));
    w.put(WORD(FW_NORMAL));
    w.put(BYTE(FALSE));  // italic
    w.put(BYTE(DEFAULT_CHARSET));
    w.putText(d.fontName);
    for (int i = 0; i < d.controlCount; ++i) {
        const NativeControl& c = d.controls[i];
        w.align(4);
        w.put(DWORD(0));  // helpID
        w.put(DWORD(c.exStyle));
        w.put(DWORD(c.style | WS_CHILD | WS_VISIBLE | classStyle(c.kind)));
        w.put(short(c.x));
        w.put(short(c.y));
        w.put(short(c.width));
        w.put(short(c.height));
        w.put(DWORD(c.id < 0 ? 0xFFFF : c.id));
        w.put(WORD(0xFFFF));
        w.put(c.kind == NativeControlKind::Text ? staticClass : buttonClass);
        w.putText(c.caption);
        w.put(WORD(0));  // no creation data
    }
    w.align(4);
    return w.bytes;
}

void showChecks(HWND window, const NativeDialog& d) {
    for (int i = 0; i < d.controlCount; ++i) {
        const NativeControl& c = d.controls[i];
        if (c.kind != NativeControlKind::RadioButton && c.kind != NativeControlKind::CheckBox) continue;
        CheckDlgButton(window, c.id, d.checked(d.context, i) ? BST_CHECKED : BST_UNCHECKED);
    }
}

int indexOfId(const NativeDialog& d, int id) {
    for (int i = 0; i < d.controlCount; ++i)
        if (d.controls[i].id == id && d.controls[i].kind != NativeControlKind::GroupBox) return i;
    return -1;
}

void endIfDone(HWND window, const NativeDialog& d) {
    showChecks(window, d);
    if (d.ended(d.context)) EndDialog(window, 1);
}

INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* d = reinterpret_cast<const NativeDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        d = reinterpret_cast<const NativeDialog*>(lParam);
        showChecks(window, *d);
        SetForegroundWindow(window);
        return TRUE;
    case WM_COMMAND: {
        if (!d || HIWORD(wParam) != BN_CLICKED) return FALSE;
        int index = indexOfId(*d, LOWORD(wParam));
        if (index < 0) return TRUE;  // IDOK (Enter) and IDCANCEL (Escape) among them
        d->click(d->context, index);
        endIfDone(window, *d);
        return TRUE;
    }
    case WM_CLOSE:
        if (d) {
            d->close(d->context);
            endIfDone(window, *d);
        }
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

bool nativeRunDialog(const NativeDialog& dialog) {
    std::vector<uint8_t> bytes = buildTemplate(dialog);
    INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()),
                                             nullptr, dialogProc, reinterpret_cast<LPARAM>(&dialog));
    if (result == -1 || result == 0) {
        if (result == -1) std::fprintf(stderr, "kelvarin: cannot open the dialog (error %lu)\n", GetLastError());
        return dialog.ended(dialog.context);
    }
    return true;
}
