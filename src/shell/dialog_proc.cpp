// The configuration dialog's procedure: the only writer of Settings. The
// dialog ends only through "ok" or "nop"; Enter and Escape (IDOK, IDCANCEL)
// and every id it does not know return FALSE and change nothing. The close
// button a window manager draws on it (WM_CLOSE) is "nop": left alone, it
// would be a button that does nothing.
#include "shell/shell.h"

INT_PTR configDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        // The first range 1001..1009 also clears 1003 and 1004; the last
        // call checks "save`em all" again. The result matches the defaults.
        CheckRadioButton(dialog, 1001, 1009, 1001);
        CheckRadioButton(dialog, 1010, 1013, 1010);
        CheckRadioButton(dialog, 1014, 1016, 1014);
        CheckRadioButton(dialog, 1003, 1003, 1003);
        return TRUE;
    }
    if (message == WM_CLOSE) {
        EndDialog(dialog, 0);
        settings.quitRequested = 1;
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case 1000: EndDialog(dialog, 0); settings.quitRequested = 1; return TRUE;
    case 1001: settings.width = 320; settings.height = 200; return TRUE;
    case 1002: settings.width = 320; settings.height = 240; return TRUE;
    case 1003: settings.saveAll = ~settings.saveAll; return TRUE;
    case 1004: settings.interlaced = ~settings.interlaced; return TRUE;
    case 1005: EndDialog(dialog, 0); return TRUE;
    case 1008: settings.width = 640; settings.height = 480; return TRUE;
    case 1009: settings.width = 800; settings.height = 600; return TRUE;
    case 1010: settings.mixRate = 44100; return TRUE;
    case 1011: settings.mixRate = 22050; return TRUE;
    case 1012: settings.mixRate = 11025; return TRUE;
    case 1013: settings.mixRate = 0; return TRUE;
    case 1014: settings.bitsPerPixel = 32; return TRUE;
    case 1015: settings.bitsPerPixel = 24; return TRUE;
    case 1016: settings.bitsPerPixel = 16; return TRUE;
    default: return FALSE;
    }
}
