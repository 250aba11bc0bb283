// The active backend and the default routines that fill its empty slots.
// The thread defaults are real: standard threads, one layer mutex with one
// condition variable for every wait. The other defaults are a null driver:
// no display, no sound, no timer, a dialog that ends at once.
#include "platform/backend.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

// Static storage starts every count at zero.
PlatformCounters platformCounters;

namespace {

// layerLock and the waits below share this mutex. A change made under layerLock therefore cannot
// slip in between a waiter's test and its going to sleep, which would lose the wake-up.
std::mutex layerMutex;
std::condition_variable layerChanged;

// The thread object belongs to backendData until defaultJoinThread deletes it. The new thread may
// already be running before backendData is assigned, so code on that thread must not rely on the
// field.
void defaultStartThread(ThreadRecord* thread) {
    thread->backendData = new std::thread(runPlatformThread, thread);
}

void defaultJoinThread(ThreadRecord* thread) {
    auto* handle = static_cast<std::thread*>(thread->backendData);
    // The join has to come before the delete, since destroying a joinable std::thread ends the
    // program. A null handle passes through harmlessly, so a second call on the same record does
    // nothing.
    if (handle && handle->joinable()) handle->join();
    delete handle;
    thread->backendData = nullptr;
}

// Waits on the condition variable instead of a plain sleep, so that a stop request followed by a
// wake ends it early. Wake-ups meant for other waiters fail the test and the wait goes on until
// the original time is up.
void defaultSleep(uint32_t milliseconds) {
    ThreadRecord* self = currentThreadRecord();
    std::unique_lock<std::mutex> lock(layerMutex);
    layerChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [self] { return self->stopRequested.load(); });
}

// The pause in a busy wait on the clock: asleep for at most 1 ms, so the
// clock is seen at most that late and the wait costs no processor.
void defaultIdle() { defaultSleep(1); }

// ready runs with layerMutex held, and the mutex is not recursive: a predicate that called
// layerLock or wake would block itself for ever.
void defaultWaitUntil(bool (*ready)(void*), void* argument) {
    std::unique_lock<std::mutex> lock(layerMutex);
    layerChanged.wait(lock, [&] { return ready(argument); });
}

// Takes the mutex itself, so a caller must release layerLock first. All waiters are notified
// because they wait for different conditions on one variable; waking just one could pick a thread
// whose condition is still false.
void defaultWake() {
    std::lock_guard<std::mutex> lock(layerMutex);
    layerChanged.notify_all();
}

void defaultLayerLock() { layerMutex.lock(); }
void defaultLayerUnlock() { layerMutex.unlock(); }

// Posts nothing itself. It returns as soon as there is work or after 10 ms at the latest, and the
// caller looks at its queue again.
void defaultPumpEvents() {
    std::unique_lock<std::mutex> lock(layerMutex);
    layerChanged.wait_for(lock, std::chrono::milliseconds(10), [] { return userInterfaceHasWork(nullptr); });
}

int defaultScreenWidth() { return 640; }
int defaultScreenHeight() { return 480; }
bool defaultCreateWindow(WindowRecord*) { return true; }
void defaultShowWindow(WindowRecord*) {}
void defaultDestroyWindow(WindowRecord*) {}
// Sets the end flag without touching dialogResult, which keeps the value it had before the call.
void defaultRunDialog(WindowRecord* dialog) { dialog->dialogEnded = true; }
void defaultMessageBox(const char* text, const char* caption) { std::fprintf(stderr, "%s: %s\n", caption, text); }
void defaultShowCursor(bool) {}
bool defaultSetDisplayMode(int, int, int) { return false; }
bool defaultLockBackBuffer(void**, int32_t*) { return false; }
void defaultUnlockBackBuffer() {}
bool defaultFlip() { return false; }
void defaultCloseDisplay() {}
bool defaultOpenAudio(uint32_t) { return false; }
void defaultPlayLoop(const uint8_t*, uint32_t) {}
void defaultPublishAudio() {}
bool defaultAudioPosition(uint32_t*) { return false; }
void defaultResetAudio() {}
void defaultCloseAudio() {}
bool defaultStartTimer(void (*)()) { return false; }
void defaultStopTimer() {}

// The initialisers are positional and must follow the field order of PlatformBackend. Neighbours
// such as screenWidth and screenHeight have the same signature, so the compiler would accept them
// swapped.
const PlatformBackend defaultBackend = {
    "null",
    defaultStartThread,
    defaultJoinThread,
    defaultSleep,
    defaultIdle,
    defaultWaitUntil,
    defaultWake,
    defaultLayerLock,
    defaultLayerUnlock,
    defaultPumpEvents,
    defaultScreenWidth,
    defaultScreenHeight,
    defaultCreateWindow,
    defaultShowWindow,
    defaultDestroyWindow,
    defaultRunDialog,
    defaultMessageBox,
    defaultShowCursor,
    defaultSetDisplayMode,
    defaultLockBackBuffer,
    defaultUnlockBackBuffer,
    defaultFlip,
    defaultCloseDisplay,
    defaultOpenAudio,
    defaultPlayLoop,
    defaultPublishAudio,
    defaultAudioPosition,
    defaultResetAudio,
    defaultCloseAudio,
    defaultStartTimer,
    defaultStopTimer,
};

// Starts as the complete default table, so the slots can be called before a backend is installed.
PlatformBackend active = defaultBackend;

// One template serves the name and the routine slots alike, as it needs no more than a null test
// and an assignment.
template <typename Slot>
void fill(Slot& slot, Slot fallback) {
    if (!slot) slot = fallback;
}

}  // namespace

void installBackend(const PlatformBackend& backend) {
    PlatformBackend b = backend;
    const PlatformBackend& d = defaultBackend;
    // A slot added to PlatformBackend needs a line here as well as a default above; without it a
    // backend that leaves the slot empty would hand a null pointer to callers that do not test.
    fill(b.name, d.name);
    fill(b.startThread, d.startThread);
    fill(b.joinThread, d.joinThread);
    fill(b.sleep, d.sleep);
    fill(b.idle, d.idle);
    fill(b.waitUntil, d.waitUntil);
    fill(b.wake, d.wake);
    fill(b.layerLock, d.layerLock);
    fill(b.layerUnlock, d.layerUnlock);
    fill(b.pumpEvents, d.pumpEvents);
    fill(b.screenWidth, d.screenWidth);
    fill(b.screenHeight, d.screenHeight);
    fill(b.createWindow, d.createWindow);
    fill(b.showWindow, d.showWindow);
    fill(b.destroyWindow, d.destroyWindow);
    fill(b.runDialog, d.runDialog);
    fill(b.messageBox, d.messageBox);
    fill(b.showCursor, d.showCursor);
    fill(b.setDisplayMode, d.setDisplayMode);
    fill(b.lockBackBuffer, d.lockBackBuffer);
    fill(b.unlockBackBuffer, d.unlockBackBuffer);
    fill(b.flip, d.flip);
    fill(b.closeDisplay, d.closeDisplay);
    fill(b.openAudio, d.openAudio);
    fill(b.playLoop, d.playLoop);
    fill(b.publishAudio, d.publishAudio);
    fill(b.audioPosition, d.audioPosition);
    fill(b.resetAudio, d.resetAudio);
    fill(b.closeAudio, d.closeAudio);
    fill(b.startTimer, d.startTimer);
    fill(b.stopTimer, d.stopTimer);
    // The table goes live only once it is full. The assignment takes no lock, so it belongs before
    // other threads start calling through the table.
    active = b;
}

// The reference is to the one live table, so a caller that keeps it sees the effect of a later
// installBackend.
const PlatformBackend& activeBackend() { return active; }
