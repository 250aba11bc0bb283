// Installing the win32 backend: the layer's backend table filled with the
// Windows half's routines, and the layer's records (the dialog template, the
// input messages, the threads' stop requests) turned into plain calls for
// it. This file knows the layer and not Windows.
#include "platform/backend.h"
#include "platform/win32/native.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool stopRequested() {
    ThreadRecord* self = currentThreadRecord();
    return self && self->stopRequested.load();
}

// The layer's thread slots on system threads (native_threads.cpp).
void startThread(ThreadRecord* thread) {
    thread->backendData =
        nativeStartThread([](void* record) { runPlatformThread(static_cast<ThreadRecord*>(record)); }, thread);
    if (!thread->backendData) {
        // Nothing waits well for a thread that never runs.
        std::fputs("kelvarin: the system gave no thread\n", stderr);
        std::exit(1);
    }
}

void joinThread(ThreadRecord* thread) {
    nativeJoinThread(thread->backendData);
    thread->backendData = nullptr;
}

void sleep(uint32_t milliseconds) { nativeLayerSleep(milliseconds, stopRequested); }

void pressEscape() { postInputMessage(WM_KEYDOWN, VK_ESCAPE, 0); }

void activated(int state) {
    postInputMessage(WM_ACTIVATE, state == 0 ? WA_INACTIVE : state == 2 ? WA_CLICKACTIVE : WA_ACTIVE, 0);
}

void wake() {
    nativeLayerWake();
    nativeWake();
}

void dialogClick(void* context, int index) { sendDialogCommand(static_cast<WindowRecord*>(context), index); }

bool dialogChecked(void* context, int index) {
    auto* dialog = static_cast<WindowRecord*>(context);
    return index >= 0 && index < 64 && dialog->checked[index];
}

bool dialogEnded(void* context) { return static_cast<WindowRecord*>(context)->dialogEnded; }

// The close button sends the procedure WM_CLOSE, as a Windows dialog's does.
void dialogClose(void* context) {
    auto* dialog = static_cast<WindowRecord*>(context);
    if (dialog->dialogProc) dialog->dialogProc(dialog, WM_CLOSE, 0, 0);
}

NativeControlKind kindOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::PushButton: return NativeControlKind::PushButton;
    case ControlKind::GroupBox: return NativeControlKind::GroupBox;
    case ControlKind::AutoRadioButton: return NativeControlKind::RadioButton;
    case ControlKind::AutoCheckBox: return NativeControlKind::CheckBox;
    case ControlKind::StaticText: return NativeControlKind::Text;
    }
    return NativeControlKind::PushButton;
}

// The preset clicks go through the same sendDialogCommand first; when they
// end the dialog (with "ok"), no dialog opens.
void runDialog(WindowRecord* dialog) {
    if (clickDialogPresets(dialog, nativeOptions().dialogPresets)) return;
    const DialogTemplate& t = *dialog->dialog;
    std::vector<NativeControl> controls;
    for (int i = 0; i < t.controlCount; ++i) {
        const DialogControl& c = t.controls[i];
        controls.push_back({kindOf(c.kind), c.id, dialogControlText(dialog, i), c.x, c.y, c.width, c.height, c.style,
                            c.exStyle});
    }
    NativeDialog native{t.caption, t.fontName, t.fontPointSize, t.x, t.y, t.width, t.height, t.style, t.exStyle,
                        controls.data(), int(controls.size()), dialog, dialogClick, dialogChecked, dialogEnded,
                        dialogClose};
    // Without a dialog nobody can answer: it ends at once with the choices
    // it started with.
    if (!nativeRunDialog(native)) dialog->dialogEnded = true;
}

bool createWindow(WindowRecord*) { return nativeCreateShowWindow(); }
void showWindow(WindowRecord*) { nativeShowShowWindow(); }
void destroyWindow(WindowRecord*) { nativeDestroyShowWindow(); }

// A thread that is being ended gets no box to block in.
void messageBox(const char* text, const char* caption) {
    if (threadStopRequested()) return;
    nativeMessageBox(text, caption);
}

}  // namespace

bool installWin32Backend(const WindowOptions& options, std::string& whyNot) {
    setNativeHooks({stopRequested, pressEscape, activated}, options);
    if (!nativeStartUserInterface(whyNot)) return false;
    PlatformBackend backend{};
    backend.name = "win32";
    backend.startThread = startThread;
    backend.joinThread = joinThread;
    backend.sleep = sleep;
    backend.waitUntil = nativeLayerWaitUntil;
    backend.layerLock = nativeLayerLock;
    backend.layerUnlock = nativeLayerUnlock;
    backend.pumpEvents = nativePumpEvents;
    backend.screenWidth = nativeScreenWidth;
    backend.screenHeight = nativeScreenHeight;
    backend.createWindow = createWindow;
    backend.showWindow = showWindow;
    backend.destroyWindow = destroyWindow;
    backend.runDialog = runDialog;
    backend.messageBox = messageBox;
    backend.showCursor = nativeShowCursor;
    backend.setDisplayMode = nativeSetDisplayMode;
    backend.lockBackBuffer = nativeLockBackBuffer;
    backend.unlockBackBuffer = nativeUnlockBackBuffer;
    backend.flip = nativeFlip;
    backend.closeDisplay = nativeCloseDisplay;
    backend.openAudio = nativeOpenAudio;
    backend.soundDeviceOpens = nativeSoundDeviceOpens;
    backend.playLoop = nativePlayLoop;
    backend.publishAudio = nativePublishAudio;
    backend.audioPosition = nativeAudioPosition;
    backend.resetAudio = nativeResetAudio;
    backend.holdAudio = nativeHoldAudio;
    backend.closeAudio = nativeCloseAudio;
    backend.idle = nativeIdle;
    backend.startTimer = nativeStartTimer;
    backend.stopTimer = nativeStopTimer;
    backend.wake = wake;
    installBackend(backend);
    return true;
}

void closeWin32Backend() {
    nativeStopTimer();
    nativeCloseAudio();
    nativeDestroyShowWindow();
    nativeCloseUserInterface();
    platformCounters.flipsDropped += nativeFlipsDropped();
}
