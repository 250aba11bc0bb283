// The active backend and the default routines that fill its empty slots.
// The thread defaults are real: the platform's threads (platform/sync.h), one layer mutex with one
// condition variable for every wait. The other defaults are a null driver:
// no display, no sound, no timer, a dialog that ends at once. The slots are
// named once, in backend.h; installBackend fills by position, whatever the
// slots are.
#include "platform/backend.h"
#include "platform/sync.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sched.h>
#endif

// Static storage starts every count at zero.
PlatformCounters platformCounters;

namespace {

PlatformMutex layerMutex;
PlatformCondition layerChanged;

void runThreadRecord(void* thread) { runPlatformThread(static_cast<ThreadRecord*>(thread)); }

void defaultStartThread(ThreadRecord* thread) {
    auto* handle = new PlatformThread{};
    if (!startPlatformThread(*handle, runThreadRecord, thread)) {
        // Nothing waits well for a thread that never runs.
        std::fputs("kelvarin: the system gave no thread\n", stderr);
        std::exit(1);
    }
    thread->backendData = handle;
}

void defaultJoinThread(ThreadRecord* thread) {
    auto* handle = static_cast<PlatformThread*>(thread->backendData);
    if (handle) joinPlatformThread(*handle);
    delete handle;
    thread->backendData = nullptr;
}

// The processors the process may run on: its affinity mask on Linux (a run
// under taskset counts the cores it was given), else the machine's.
// The size build makes its start-up on one thread (it has no pool), and so
// does the web build, whose program has no threads besides its own: both
// count one processor and ask the system nothing.
unsigned processorsAllowed() {
#if defined(KELVARIN_SIZE_BUILD) || defined(__EMSCRIPTEN__)
    return 1;
#else
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
#endif
}

// The defaults are real system threads, so every backend whose show
// threads are its own (headless: on the virtual clock) still computes beside
// them.
bool defaultStartComputeThread(ThreadRecord* thread) {
    defaultStartThread(thread);
    return true;
}

void defaultYieldProcessor() { yieldPlatformThread(); }

int defaultProcessorCount() {
    unsigned count = processorsAllowed();
    return count ? int(count) : 1;
}

void defaultSleep(uint32_t milliseconds) {
    ThreadRecord* self = currentThreadRecord();
    PlatformLock lock(layerMutex);
    layerChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [self] { return self->stopRequested.load(); });
}

// The pause in a busy wait on the clock: asleep for at most 1 ms, so the
// clock is seen at most that late and the wait costs no processor.
void defaultIdle() { defaultSleep(1); }

void defaultWaitUntil(bool (*ready)(void*), void* argument) {
    PlatformLock lock(layerMutex);
    layerChanged.wait(lock, [&] { return ready(argument); });
}

void defaultWake() {
    std::lock_guard<PlatformMutex> lock(layerMutex);
    layerChanged.notify_all();
}

void defaultLayerLock() { layerMutex.lock(); }
void defaultLayerUnlock() { layerMutex.unlock(); }

void defaultPumpEvents() {
    PlatformLock lock(layerMutex);
    layerChanged.wait_for(lock, std::chrono::milliseconds(10), [] { return userInterfaceHasWork(nullptr); });
}

int defaultScreenWidth() { return 640; }
int defaultScreenHeight() { return 480; }
bool defaultCreateWindow(WindowRecord*) { return true; }
void defaultShowWindow(WindowRecord*) {}
void defaultDestroyWindow(WindowRecord*) {}
void defaultRunDialog(WindowRecord* dialog) { dialog->dialogEnded = true; }
void defaultMessageBox(const char* text, const char* caption) { std::fprintf(stderr, "%s: %s\n", caption, text); }
void defaultShowCursor(bool) {}
bool defaultSetDisplayMode(int, int, int) { return false; }
bool defaultLockBackBuffer(void**, int32_t*) { return false; }
void defaultUnlockBackBuffer() {}
bool defaultFlip() { return false; }
void defaultCloseDisplay() {}
bool defaultOpenAudio(uint32_t) { return false; }
bool defaultSoundDeviceOpens() {
    const PlatformBackend& backend = activeBackend();
    if (!backend.openAudio(44100)) return false;
    backend.closeAudio();
    return true;
}
void defaultPlayLoop(const uint8_t*, uint32_t) {}
void defaultPublishAudio() {}
bool defaultAudioPosition(uint32_t*) { return false; }
void defaultResetAudio() {}
void defaultCloseAudio() {}
void defaultHoldAudio(bool) {}
bool defaultStartTimer(void (*)()) { return false; }
void defaultStopTimer() {}

// The null driver, slot by slot: designated, so that the order is the
// struct's and a slot left out here stays empty (the tests find it).
const PlatformBackend defaultBackend = {
    .name = "null",
    .startThread = defaultStartThread,
    .joinThread = defaultJoinThread,
    .sleep = defaultSleep,
    .idle = defaultIdle,
    .waitUntil = defaultWaitUntil,
    .wake = defaultWake,
    .layerLock = defaultLayerLock,
    .layerUnlock = defaultLayerUnlock,
    .startComputeThread = defaultStartComputeThread,
    .joinComputeThread = defaultJoinThread,
    .yieldProcessor = defaultYieldProcessor,
    .processorCount = defaultProcessorCount,
    .pumpEvents = defaultPumpEvents,
    .screenWidth = defaultScreenWidth,
    .screenHeight = defaultScreenHeight,
    .createWindow = defaultCreateWindow,
    .showWindow = defaultShowWindow,
    .destroyWindow = defaultDestroyWindow,
    .runDialog = defaultRunDialog,
    .messageBox = defaultMessageBox,
    .showCursor = defaultShowCursor,
    .setDisplayMode = defaultSetDisplayMode,
    .lockBackBuffer = defaultLockBackBuffer,
    .unlockBackBuffer = defaultUnlockBackBuffer,
    .flip = defaultFlip,
    .closeDisplay = defaultCloseDisplay,
    .openAudio = defaultOpenAudio,
    .soundDeviceOpens = defaultSoundDeviceOpens,
    .playLoop = defaultPlayLoop,
    .publishAudio = defaultPublishAudio,
    .audioPosition = defaultAudioPosition,
    .resetAudio = defaultResetAudio,
    .closeAudio = defaultCloseAudio,
    .holdAudio = defaultHoldAudio,
    .startTimer = defaultStartTimer,
    .stopTimer = defaultStopTimer,
};

// Starts as the complete default table, so the slots can be called before a backend is installed.
PlatformBackend active = defaultBackend;

}  // namespace

uintptr_t backendSlot(const PlatformBackend& backend, size_t slot) {
    uintptr_t word;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&backend) + slot * sizeof word, sizeof word);
    return word;
}

const PlatformBackend& nullBackend() { return defaultBackend; }

// Each empty slot (all zero bits) takes the null driver's routine.
void installBackend(const PlatformBackend& backend) {
    PlatformBackend filled = backend;
    for (size_t slot = 0; slot < backendSlotCount; ++slot)
        if (!backendSlot(filled, slot)) {
            uintptr_t word = backendSlot(defaultBackend, slot);
            std::memcpy(reinterpret_cast<unsigned char*>(&filled) + slot * sizeof word, &word, sizeof word);
        }
    active = filled;
}

// The reference is to the one live table, so a caller that keeps it sees the effect of a later
// installBackend.
const PlatformBackend& activeBackend() { return active; }
