// The backend interface under the platform layer. A backend is a table of
// routines; installBackend fills every empty slot with a default stub (the
// null driver), so the layer above calls each slot without testing it. The
// backends: headless/ (the operations on a deterministic virtual clock, for
// kelvarin-render and the tests), sdl/ (a real window, display, sound and
// threads), win32/ (the same on Windows) and web/ (a browser page). Each
// backend's header says what it provides, what it leaves to the defaults
// and what it depends on. The show code never includes this header: it
// calls win.h.
//
// A new slot is written in PlatformBackend below and given its default in
// backend.cpp; tests/platform/backend_slots_test.cpp and each backend's
// tests then fail until every backend either fills it or is listed as
// content with the default.
#pragma once

#include "platform/win.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// A thread as the layer keeps it. The layer creates the record; the backend
// runs runPlatformThread(record) on a new thread of its own.
struct ThreadRecord {
    THREAD_START_ROUTINE start;
    void* parameter;
    std::atomic<bool> stopRequested;
    std::atomic<bool> finished;
    void* backendData;  // the backend's own thread object
    // Made with CREATE_COMPUTE_ONLY: the thread that made it, whose stop
    // request it answers to; started and joined by the compute slots.
    ThreadRecord* computeFor;
};

// Runs a thread's start routine with the layer's per-thread state set up,
// then marks it finished and wakes the waiters. Backends call it as the body
// of every thread they start.
void runPlatformThread(ThreadRecord* thread);
// The calling thread's record; the user-interface thread has one too.
ThreadRecord* currentThreadRecord();
// For a backend that runs several platform threads on one system thread
// (the web page's fibers): the record currentThreadRecord gives from now on,
// set by the backend each time it switches to another of its threads.
void setCurrentThreadRecord(ThreadRecord* thread);

// A window as the layer keeps it. The show's popup and the dialog are the
// only windows; their procedures run on the user-interface thread.
struct WindowRecord {
    WNDPROC windowProc;            // the class's procedure, for the popup
    DLGPROC dialogProc;            // for a dialog
    const DialogTemplate* dialog;  // for a dialog: its template
    bool visible;
    bool destroyed;
    bool paintPending;  // set by ShowWindow, cleared by DefWindowProcA's WM_PAINT
    bool dialogEnded;
    INT_PTR dialogResult;
    bool checked[64];  // dialog: check state of control i of the template
    const char* texts[64];  // dialog: control i's text from SetDlgItemTextA, or null
};

// Everything a backend provides. Times are milliseconds; positions bytes.
struct PlatformBackend {
    const char* name;

    // Threads. startThread runs runPlatformThread(thread) on a new thread at
    // once; joinThread waits for it to end and frees the backend's part.
    // waitUntil blocks the calling thread until ready(argument) is true; ready
    // is evaluated with the layer lock held (so it may also claim what it
    // tests, atomically) and re-tested after every wake(). Every change of
    // state that a waiter may test is made under layerLock, then wake() is
    // called. sleep and idle return early once the caller's stop is requested.
    void (*startThread)(ThreadRecord* thread);
    void (*joinThread)(ThreadRecord* thread);
    void (*sleep)(uint32_t milliseconds);
    void (*idle)();
    void (*waitUntil)(bool (*ready)(void*), void* argument);
    void (*wake)();
    void (*layerLock)();
    void (*layerUnlock)();
    // Compute-only threads (CREATE_COMPUTE_ONLY): startComputeThread runs
    // runPlatformThread(thread) on a system thread of its own, outside any
    // schedule of the backend's, or returns false when the backend has none;
    // joinComputeThread waits for it with a plain join. yieldProcessor gives
    // the system thread's time slice away; processorCount is how many
    // processors the process may use.
    bool (*startComputeThread)(ThreadRecord* thread);
    void (*joinComputeThread)(ThreadRecord* thread);
    void (*yieldProcessor)();
    int (*processorCount)();

    // User interface. pumpEvents runs on the user-interface thread inside
    // GetMessageA when no message is queued: it turns input into posted
    // messages (postInputMessage) and returns; it may block until input or a
    // wake() arrives.
    void (*pumpEvents)();
    int (*screenWidth)();
    int (*screenHeight)();
    bool (*createWindow)(WindowRecord* window);
    void (*showWindow)(WindowRecord* window);
    void (*destroyWindow)(WindowRecord* window);
    // Runs the modal loop of a dialog whose procedure has had WM_INITDIALOG:
    // delivers commands through sendDialogCommand until dialog->dialogEnded.
    void (*runDialog)(WindowRecord* dialog);
    void (*messageBox)(const char* text, const char* caption);
    void (*showCursor)(bool show);

    // Display: one fullscreen mode with two surfaces in its pixel format;
    // lockBackBuffer gives the back surface, flip shows it and swaps.
    bool (*setDisplayMode)(int width, int height, int bitsPerPixel);
    bool (*lockBackBuffer)(void** pixels, int32_t* pitch);
    void (*unlockBackBuffer)();
    bool (*flip)();
    void (*closeDisplay)();

    // Audio: one looping buffer of 16-bit stereo frames. publishAudio comes
    // after each write into the playing buffer: a release that the device's
    // own reader acquires before it copies. audioPosition is false once the
    // device has gone away (or does not play).
    bool (*openAudio)(uint32_t rate);
    // Whether a device would open now (waveOutGetNumDevs): a trial open at
    // 44100 Hz and a close, nothing played, nothing said on standard error.
    // The default tries openAudio and closeAudio.
    bool (*soundDeviceOpens)();
    void (*playLoop)(const uint8_t* buffer, uint32_t bytes);
    void (*publishAudio)();
    bool (*audioPosition)(uint32_t* bytesPlayed);
    void (*resetAudio)();
    void (*closeAudio)();
    // Holds the device (held true) or lets it play on: a held device keeps
    // its position, plays silence and stays held through resetAudio and
    // playLoop. The default ignores it: the sound plays on.
    void (*holdAudio)(bool held);

    // The periodic 1 ms timer; tick() runs once per millisecond.
    bool (*startTimer)(void (*tick)());
    void (*stopTimer)();
};

void installBackend(const PlatformBackend& backend);
const PlatformBackend& activeBackend();

// Every slot is one pointer (the name or a routine), so the table is
// backendSlotCount pointer-sized words and an empty slot is all zero bits:
// installBackend fills the slots by position, without naming them again.
constexpr size_t backendSlotCount = sizeof(PlatformBackend) / sizeof(void*);
static_assert(sizeof(PlatformBackend) == backendSlotCount * sizeof(void*) &&
                  sizeof(void (*)()) == sizeof(void*) && sizeof(uintptr_t) == sizeof(void*),
              "every slot of PlatformBackend is one pointer");
// Slot number `slot` (offsetof(PlatformBackend, x) / sizeof(void*)) as a
// number; 0: empty. For the tests that check each backend's table.
uintptr_t backendSlot(const PlatformBackend& backend, size_t slot);
// The defaults that fill the empty slots.
const PlatformBackend& nullBackend();

// For backends: queue input for the user-interface thread (these take the
// layer lock themselves), and deliver a dialog command as a click would: the
// control's check state changes as an auto control's does, then the dialog
// procedure gets WM_COMMAND with the id.
void postInputMessage(UINT message, WPARAM wParam, LPARAM lParam);
void sendDialogCommand(WindowRecord* dialog, int controlIndex);
// Clicks the controls with these ids in order, as sendDialogCommand does,
// until the dialog ends (an unknown id clicks nothing); true when it has
// ended, so that it needs no window.
bool clickDialogPresets(WindowRecord* dialog, const std::vector<int>& ids);
// The template index of the control with this id, or -1.
int dialogControlIndex(const WindowRecord* dialog, int id);
// The text a backend draws for control i: SetDlgItemTextA's, else the template's.
const char* dialogControlText(const WindowRecord* dialog, int controlIndex);
bool isRadio(const DialogControl& control);
// The radio group around a control: indices first .. last - 1, from the last
// WS_GROUP control at or before it up to the next WS_GROUP control.
void dialogRadioGroup(const WindowRecord* dialog, int controlIndex, int* first, int* last);

// True when the user-interface thread has something to do inside GetMessageA:
// a sent or posted message, the quit request, or a pending paint. Evaluated
// with the layer lock held (a waitUntil predicate); the argument is unused.
bool userInterfaceHasWork(void* unused);

// What the layer has done, for the tests and the render tool's checks:
// each count goes up once per effective call.
struct PlatformCounters {
    std::atomic<int> displayModesSet;
    std::atomic<int> displaysClosed;  // IDirectDraw released: desktop mode restored
    std::atomic<int> audioOpened;
    std::atomic<int> audioClosed;
    std::atomic<int> timersStarted;
    std::atomic<int> timersKilled;
    std::atomic<int> periodsBegun;
    std::atomic<int> periodsEnded;
    std::atomic<int> threadsStarted;
    std::atomic<int> computeThreadsStarted;  // CREATE_COMPUTE_ONLY
    std::atomic<int> messageBoxes;
    std::atomic<int> flipsDropped;  // flips the screen did not take in time (sdl)
};
extern PlatformCounters platformCounters;
