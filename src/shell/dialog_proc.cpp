// The configuration dialog's procedure: the only writer of Settings. The
// dialog ends only through "ok" or "nop"; Enter and Escape (IDOK, IDCANCEL)
// and every id it does not know return FALSE and change nothing. The close
// button a window manager draws on it (WM_CLOSE) is "nop": left alone, it
// would be a button that does nothing.
#include "shell/shell.h"

#include "base/dialog_ids.h"

INT_PTR configDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        // The resolution range, 320x200 to 800x600, spans the ids of the two
        // check boxes and so clears them too; the last call checks "save`em
        // all" again. The result matches the defaults.
        CheckRadioButton(dialog, dialogMode320x200, dialogMode800x600, dialogMode320x200);
        CheckRadioButton(dialog, dialogRate44100, dialogMute, dialogRate44100);
        CheckRadioButton(dialog, dialogDepth32, dialogDepth16, dialogDepth32);
        CheckRadioButton(dialog, dialogSaveAll, dialogSaveAll, dialogSaveAll);
        // Without a sound device "ok" at 44100 would only end in "audio...":
        // the dialog starts on "mute" and says why. Another rate can still
        // be picked (and fails as before); a rate from the command line is
        // clicked after this and wins.
        if (waveOutGetNumDevs() == 0) {
            CheckRadioButton(dialog, dialogRate44100, dialogMute, dialogMute);
            settings.mixRate = 0;
            SetDlgItemTextA(dialog, dialogSoundNote, "no sound device");
        }
        return TRUE;
    }
    if (message == WM_CLOSE) {
        EndDialog(dialog, 0);
        settings.quitRequested = 1;
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case dialogNop: EndDialog(dialog, 0); settings.quitRequested = 1; return TRUE;
    case dialogMode320x200: settings.width = 320; settings.height = 200; return TRUE;
    case dialogMode320x240: settings.width = 320; settings.height = 240; return TRUE;
    case dialogSaveAll: settings.saveAll = ~settings.saveAll; return TRUE;
    case dialogInterlaced: settings.interlaced = ~settings.interlaced; return TRUE;
    case dialogOk: EndDialog(dialog, 0); return TRUE;
    case dialogMode640x480: settings.width = 640; settings.height = 480; return TRUE;
    case dialogMode800x600: settings.width = 800; settings.height = 600; return TRUE;
    case dialogRate44100: settings.mixRate = 44100; return TRUE;
    case dialogRate22050: settings.mixRate = 22050; return TRUE;
    case dialogRate11025: settings.mixRate = 11025; return TRUE;
    case dialogMute: settings.mixRate = 0; return TRUE;
    case dialogDepth32: settings.bitsPerPixel = 32; return TRUE;
    case dialogDepth24: settings.bitsPerPixel = 24; return TRUE;
    case dialogDepth16: settings.bitsPerPixel = 16; return TRUE;
    default: return FALSE;
    }
}
