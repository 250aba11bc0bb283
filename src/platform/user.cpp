// Window class, popup window, modal dialog, message loop and message boxes
// over the backend. One thread (the one that creates the window) is the
// user-interface thread: posted messages queue for it, and messages sent
// from other threads are delivered inside its GetMessageA, as on the
// original system, while the sender waits.
#include "platform/backend.h"

#include <cstring>

namespace {

// Allocated by SendMessageA and freed by whichever side is last to need it: the sender once done
// is set, or the receiver if abandoned is set. Both flags change only under the layer lock, so the
// two sides agree on who deletes.
struct SentMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    bool done;
    bool abandoned;  // the sender was stopped while waiting; the receiver frees it
    ThreadRecord* sender;
};

// The user-interface thread's queues are fixed: the posted messages a ring
// as deep as the original system's queue (an input message that finds it
// full is dropped, as there), the sent ones in the order sent, one at most
// for each thread that waits in SendMessageA.
constexpr int postedLimit = 10000;
constexpr int sentLimit = 64;

struct UserState {
    WNDCLASSA windowClass;
    char className[32];
    bool classRegistered;
    WindowRecord* popup;
    ThreadRecord* userInterfaceThread;
    MSG posted[postedLimit];
    int postedFirst, postedCount;
    SentMessage* sent[sentLimit];
    int sentCount;
    bool quitPosted;
    int quitCode;
    int cursorCount;
};

UserState user;
int stockBlackBrush;

// True on the thread that created the popup, where its window procedure
// runs (SendMessageA calls it directly there), and before any window exists.
bool onWindowThread() {
    return !user.userInterfaceThread || user.userInterfaceThread == currentThreadRecord();
}

// Wait test for SendMessageA. A stop request also ends the wait, otherwise TerminateThread would
// wait for a sender that is itself still waiting. The sender must therefore look at done
// afterwards.
bool sentMessageDone(void* argument) {
    auto* sent = static_cast<SentMessage*>(argument);
    return sent->done || sent->sender->stopRequested.load();
}

LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window || !window->windowProc) return 0;
    return window->windowProc(window, message, wParam, lParam);
}

// With the layer lock held: the sent message at `index` out of the queue.
void removeSent(int index) {
    --user.sentCount;
    for (int i = index; i < user.sentCount; ++i) user.sent[i] = user.sent[i + 1];
}

// Delivers the messages other threads have sent; called on the
// user-interface thread with the layer lock held, returns with it held.
void deliverSentMessages(const PlatformBackend& backend) {
    while (user.sentCount > 0) {
        SentMessage* sent = user.sent[0];
        removeSent(0);
        backend.layerUnlock();
        LRESULT result = callProcedure(sent->window, sent->message, sent->wParam, sent->lParam);
        backend.layerLock();
        if (sent->abandoned) {
            delete sent;
        } else {
            sent->result = result;
            sent->done = true;
        }
        backend.layerUnlock();
        backend.wake();
        backend.layerLock();
    }
}

// A shown popup window with a paint still to deliver.
bool popupNeedsPaint() {
    return user.popup && user.popup->visible && !user.popup->destroyed && user.popup->paintPending;
}

}  // namespace

bool isRadio(const DialogControl& control) { return control.kind == ControlKind::AutoRadioButton; }

// Gives the half-open range first to last around the control; WS_GROUP marks the first control of
// a group. With the style on controls 1 and 4, index 3 walks back to 1 and forward to 4, so the
// group is 1, 2 and 3. Without a mark the range runs to the end of the list on that side.
void dialogRadioGroup(const WindowRecord* dialog, int controlIndex, int* first, int* last) {
    const DialogControl* controls = dialog->dialog->controls;
    *first = controlIndex;
    while (*first > 0 && !(controls[*first].style & WS_GROUP)) --*first;
    *last = controlIndex + 1;
    while (*last < dialog->dialog->controlCount && !(controls[*last].style & WS_GROUP)) ++*last;
}

bool userInterfaceHasWork(void*) {
    return user.sentCount > 0 || user.postedCount > 0 || user.quitPosted || popupNeedsPaint();
}

void postInputMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const PlatformBackend& backend = activeBackend();
    backend.layerLock();
    if (user.postedCount < postedLimit)
        user.posted[(user.postedFirst + user.postedCount++) % postedLimit] = MSG{user.popup, message, wParam, lParam};
    backend.layerUnlock();
    backend.wake();
}

WORD RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || user.classRegistered) return 0;
    user.windowClass = *windowClass;
    // At most 31 characters are copied; the last byte stays 0 from static initialisation, which
    // ends the string for the strcmp calls.
    std::strncpy(user.className, windowClass->lpszClassName, sizeof user.className - 1);
    user.classRegistered = true;
    return 1;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
    if (!user.classRegistered || !className || std::strcmp(className, user.className) != 0) return FALSE;
    user.classRegistered = false;
    return TRUE;
}

HWND CreateWindowExA(DWORD, const char* className, const char*, DWORD, int, int, int, int, HWND, void*,
                     HINSTANCE, void*) {
    if (!user.classRegistered || !className || std::strcmp(className, user.className) != 0) return nullptr;
    auto* window = new WindowRecord{};
    window->windowProc = user.windowClass.lpfnWndProc;
    if (!activeBackend().createWindow(window)) {
        delete window;
        return nullptr;
    }
    // Set only after the backend has succeeded, so a failed creation leaves the earlier state
    // alone. From here on, SendMessageA from any thread but this one goes through the queue.
    user.popup = window;
    user.userInterfaceThread = currentThreadRecord();
    return window;
}

BOOL ShowWindow(HWND window, int) {
    if (!window) return FALSE;
    const PlatformBackend& backend = activeBackend();
    bool wasVisible = window->visible;
    backend.layerLock();
    window->visible = true;
    window->paintPending = true;
    backend.layerUnlock();
    backend.showWindow(window);
    backend.wake();
    // Showing the popup activates it, by the program rather than a click.
    if (!wasVisible) callProcedure(window, WM_ACTIVATE, WA_ACTIVE, 0);
    return wasVisible ? TRUE : FALSE;
}

int GetSystemMetrics(int index) {
    if (index == SM_CXSCREEN) return activeBackend().screenWidth();
    if (index == SM_CYSCREEN) return activeBackend().screenHeight();
    return 0;
}

HBRUSH GetStockObject(int object) { return object == BLACK_BRUSH ? &stockBlackBrush : nullptr; }

INT_PTR DialogBoxParamA(HINSTANCE, const char* templateName, HWND, DLGPROC proc, LPARAM param) {
    const DialogTemplate* found = nullptr;
    for (int i = 0; i < dialogResourceCount; ++i)
        if (templateName && std::strcmp(dialogResources[i]->name, templateName) == 0) found = dialogResources[i];
    if (!found || !proc || found->controlCount > 64) return -1;
    // The record lives on this stack frame, so the dialog handle is valid only until this call
    // returns.
    WindowRecord dialog{};
    dialog.dialogProc = proc;
    dialog.dialog = found;
    dialog.visible = true;
    // The procedure may call EndDialog while initialising; runDialog is then skipped and the
    // result is returned at once.
    proc(&dialog, WM_INITDIALOG, 0, param);
    if (!dialog.dialogEnded) activeBackend().runDialog(&dialog);
    return dialog.dialogResult;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    if (!dialog || !dialog->dialog) return FALSE;
    // Only marks the dialog as ended; the record stays in use until DialogBoxParamA returns.
    dialog->dialogEnded = true;
    dialog->dialogResult = result;
    activeBackend().wake();
    return TRUE;
}

int dialogControlIndex(const WindowRecord* dialog, int id) {
    if (!dialog || !dialog->dialog) return -1;
    for (int i = 0; i < dialog->dialog->controlCount; ++i)
        if (dialog->dialog->controls[i].id == id) return i;
    return -1;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    if (!dialog || !dialog->dialog) return FALSE;
    for (int i = 0; i < dialog->dialog->controlCount; ++i) {
        int id = dialog->dialog->controls[i].id;
        // Works by id range, not by WS_GROUP. With 10, 12 and 11 as arguments, 10 and 12 are
        // cleared, 11 is set and an id of 20 keeps its state. A checkId outside the range clears
        // the whole range.
        if (id >= firstId && id <= lastId) dialog->checked[i] = id == checkId;
    }
    return TRUE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
    int index = dialogControlIndex(dialog, id);
    if (index < 0) return FALSE;
    dialog->texts[index] = text;
    return TRUE;
}

const char* dialogControlText(const WindowRecord* dialog, int controlIndex) {
    const char* text = dialog->texts[controlIndex];
    return text ? text : dialog->dialog->controls[controlIndex].caption;
}

void sendDialogCommand(WindowRecord* dialog, int controlIndex) {
    if (!dialog || !dialog->dialog || controlIndex < 0 || controlIndex >= dialog->dialog->controlCount) return;
    const DialogControl* controls = dialog->dialog->controls;
    const DialogControl& control = controls[controlIndex];
    if (isRadio(control)) {
        // An auto radio button checks itself and clears the other radio
        // buttons of its group.
        int first, last;
        dialogRadioGroup(dialog, controlIndex, &first, &last);
        for (int i = first; i < last; ++i)
            if (isRadio(controls[i])) dialog->checked[i] = false;
        dialog->checked[controlIndex] = true;
    } else if (control.kind == ControlKind::AutoCheckBox) {
        dialog->checked[controlIndex] = !dialog->checked[controlIndex];
    }
    // The checked state is updated before this call, so the procedure already sees the new choice.
    // A group box is only a frame and sends no command.
    if (control.kind != ControlKind::GroupBox && dialog->dialogProc)
        dialog->dialogProc(dialog, WM_COMMAND, WPARAM(uint16_t(control.id)), 0);
}

bool clickDialogPresets(WindowRecord* dialog, const std::vector<int>& ids) {
    for (int id : ids) {
        if (dialog->dialogEnded) break;
        sendDialogCommand(dialog, dialogControlIndex(dialog, id));
    }
    return dialog->dialogEnded;
}

BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
    const PlatformBackend& backend = activeBackend();
    for (;;) {
        backend.layerLock();
        deliverSentMessages(backend);
        if (user.postedCount > 0) {
            *msg = user.posted[user.postedFirst];
            user.postedFirst = (user.postedFirst + 1) % postedLimit;
            --user.postedCount;
            backend.layerUnlock();
            return TRUE;
        }
        if (user.quitPosted) {
            user.quitPosted = false;
            *msg = MSG{nullptr, WM_QUIT, WPARAM(user.quitCode), 0};
            backend.layerUnlock();
            return FALSE;
        }
        if (popupNeedsPaint()) {
            *msg = MSG{user.popup, WM_PAINT, 0, 0};
            backend.layerUnlock();
            return TRUE;
        }
        backend.layerUnlock();
        backend.pumpEvents();
    }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd || msg->hwnd->destroyed) return 0;
    return callProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    if (!window) return 0;
    const PlatformBackend& backend = activeBackend();
    if (message == WM_PAINT) {
        backend.layerLock();
        window->paintPending = false;  // validated and painted with the class brush
        backend.layerUnlock();
    } else if (message == WM_CLOSE && !window->destroyed) {
        backend.layerLock();
        // Marked before the backend destroys the window, so no more paints are produced and new
        // sends return 0. A second WM_CLOSE does nothing.
        window->destroyed = true;
        window->visible = false;
        backend.layerUnlock();
        backend.destroyWindow(window);
        // Called directly, because DispatchMessageA and SendMessageA both refuse a destroyed
        // window.
        callProcedure(window, WM_DESTROY, 0, 0);
    }
    return 0;
}

void PostQuitMessage(int exitCode) {
    const PlatformBackend& backend = activeBackend();
    backend.layerLock();
    // A flag, not a queue entry: two calls before the loop sees it give one WM_QUIT with the later
    // code.
    user.quitPosted = true;
    user.quitCode = exitCode;
    backend.layerUnlock();
    backend.wake();
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!window || window->destroyed) return 0;
    if (onWindowThread()) return callProcedure(window, message, wParam, lParam);
    const PlatformBackend& backend = activeBackend();
    auto* sent = new SentMessage{window, message, wParam, lParam, 0, false, false, currentThreadRecord()};
    backend.layerLock();
    if (user.sentCount == sentLimit) {
        backend.layerUnlock();
        delete sent;
        return 0;
    }
    user.sent[user.sentCount++] = sent;
    backend.layerUnlock();
    backend.wake();
    backend.waitUntil(sentMessageDone, sent);
    backend.layerLock();
    LRESULT result = 0;
    if (sent->done) {
        result = sent->result;
        delete sent;
    } else {
        // Stopped while waiting: withdraw the message if it is still queued.
        bool queued = false;
        for (int i = 0; i < user.sentCount && !queued; ++i)
            if (user.sent[i] == sent) {
                removeSent(i);
                queued = true;
            }
        if (queued) delete sent;
        else sent->abandoned = true;
    }
    backend.layerUnlock();
    return result;
}

int MessageBoxA(HWND, const char* text, const char* caption, UINT) {
    ++platformCounters.messageBoxes;
    activeBackend().messageBox(text ? text : "", caption ? caption : "");
    return IDOK;
}

int ShowCursor(BOOL show) {
    // The cursor shows while the count is 0 or more. Two hides from 0 give -2, and it takes two
    // shows to bring it back.
    user.cursorCount += show ? 1 : -1;
    activeBackend().showCursor(user.cursorCount >= 0);
    return user.cursorCount;
}
