// The show's stage and its input (Escape, the page's focus), the cursor,
// message boxes, and the dialog as an HTML form built from its template:
// one element per control at the template's place, radio buttons grouped as
// the template groups them. Every click on the form is delivered through
// sendDialogCommand, which checks the control and calls the dialog
// procedure; the form then shows the dialog's check states again. Enter and
// Escape do nothing in the form, as in the desktop dialog.
#include "platform/web/internal.h"

namespace {

enum PageInput { noInput = 0, escapeKey = 1, pageFocused = 2, pageBlurred = 3 };

// Input the page queued, as the messages the desktop window would get.
bool takePageInput() {
    bool any = false;
    for (int input = klvTakeInput(); input != noInput; input = klvTakeInput()) {
        any = true;
        if (input == escapeKey) postInputMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        else if (input == pageFocused) postInputMessage(WM_ACTIVATE, WA_ACTIVE, 0);
        else if (input == pageBlurred) postInputMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    }
    return any;
}

bool userInterfaceReady(void*) { return userInterfaceHasWork(nullptr) || klvInputPending() != 0; }

void pumpEvents() {
    if (takePageInput()) return;
    activeBackend().waitUntil(userInterfaceReady, nullptr);
    takePageInput();
}

// The page is the screen; the picture is scaled to it in any case.
int screenWidth() { return 640; }
int screenHeight() { return 480; }

bool createWindow(WindowRecord*) { return true; }
void showWindow(WindowRecord*) { klvShowStage(); }

void messageBox(const char* text, const char* caption) { klvMessageBox(text, caption); }
void showCursor(bool visible) { klvSetCursor(visible ? 1 : 0); }

void showCheckStates(const WindowRecord* dialog) {
    for (int i = 0; i < dialog->dialog->controlCount; ++i) klvDialogSetChecked(i, dialog->checked[i] ? 1 : 0);
}

int32_t pendingClick = -1;

bool clickArrived(void*) {
    if (pendingClick < 0) pendingClick = klvDialogTakeClick();
    return pendingClick >= 0;
}

void runDialog(WindowRecord* dialog) {
    const DialogTemplate& t = *dialog->dialog;
    klvDialogBegin(t.caption, t.width, t.height);
    for (int i = 0; i < t.controlCount; ++i) {
        const DialogControl& c = t.controls[i];
        int first = -1, last = -1;
        if (isRadio(c)) dialogRadioGroup(dialog, i, &first, &last);
        klvDialogControl(i, int(c.kind), dialogControlText(dialog, i), c.x, c.y, c.width, c.height, first,
                         (c.exStyle & WS_EX_RIGHT) ? 1 : 0);
    }
    showCheckStates(dialog);
    klvDialogShow();
    while (!dialog->dialogEnded) {
        activeBackend().waitUntil(clickArrived, nullptr);
        int click = pendingClick;
        pendingClick = -1;
        sendDialogCommand(dialog, click);
        showCheckStates(dialog);
    }
    klvDialogEnd();
}

}  // namespace

void fillWebWindowSlots(PlatformBackend& backend) {
    backend.pumpEvents = pumpEvents;
    backend.screenWidth = screenWidth;
    backend.screenHeight = screenHeight;
    backend.createWindow = createWindow;
    backend.showWindow = showWindow;
    backend.runDialog = runDialog;
    backend.messageBox = messageBox;
    backend.showCursor = showCursor;
}

void endWebShow(int exitCode) { klvShowEnded(exitCode); }
