// The web backend's threads, waits and timer: fibers on the page's one
// thread (see web.h).
//
// Scheduling is the headless backend's run queue (platform/run_queue.h) on
// the page's clock: the running fiber keeps the page's thread until it
// waits (Sleep, a wait for a condition, the flip, its own end). When no
// fiber can go on, the program gives the browser its turn until the
// earliest sleeper is due - or less, while sound plays, so that the device
// is fed in time. Before each choice the 1 ms timer catches up with the
// clock and the sound device takes its samples.
//
// Switching fibers unwinds and rewinds the wasm stack (Asyncify), so the
// page needs no shared memory and no cross-origin isolation.
#include "platform/web/web.h"

#include "platform/run_queue.h"
#include "platform/web/internal.h"

#include <emscripten/fiber.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A worker's C stack: the desktop gives threads 8 MiB; the show's deepest
// recursion (the surface references) needs far less than this.
constexpr size_t fiberStackBytes = 4u << 20;
// What Asyncify saves of a fiber's wasm frames when it is switched out:
// the calls from its entry to the wait, a few dozen frames. The size is the
// link's ASYNCIFY_STACK_SIZE, both set by web.cmake.
constexpr size_t fiberSaveBytes = KLV_ASYNCIFY_SAVE_BYTES;
// The timer makes up missed milliseconds (the page's thread was busy with a
// frame) up to this much; a longer gap (a hidden tab) is not made up, so
// the mute clock never jumps.
constexpr double timerCatchUpMs = 100;
// While sound plays, the browser's turns are at most this long.
constexpr double audioTurnMs = 4;

struct Fiber {
    QueuedThread queued;
    emscripten_fiber_t context;
    uint8_t* cStack;
    uint8_t* saveArea;
};

struct Timer {
    void (*tick)();
    double startMs;
    uint64_t ticksDone;
};

struct Scheduler {
    RunQueue queue;
    Timer timer;
};
Scheduler sched;

void serviceTimer() {
    Timer& t = sched.timer;
    if (!t.tick) return;
    double due = (klvNow() - t.startMs);
    if (due < 0) return;
    uint64_t dueTicks = uint64_t(due);
    if (double(dueTicks - t.ticksDone) > timerCatchUpMs) t.ticksDone = dueTicks - uint64_t(timerCatchUpMs);
    while (t.ticksDone < dueTicks && t.tick) {
        ++t.ticksDone;
        t.tick();
    }
}

void beforeChoice() {
    serviceTimer();
    serviceWebAudio();
}

// Input, sound and storage events of the page may make a waiter go on.
bool pageMayWake(int waiters) { return waiters > 0; }

// The browser has the thread until a fiber is due, at most 50 ms.
void browserTurn(double now, double earliestWake) {
    double turn = earliestWake - now < 50 ? earliestWake - now : 50;
    if (sched.timer.tick && turn > 1) turn = 1;
    if (webAudioPlaying() && turn > audioTurnMs) turn = audioTurnMs;
    klvWebYield(turn > 0 ? turn : 0);
}

void deadlocked() {
    std::fprintf(stderr, "kelvarin: every thread has ended or waits for itself\n");
    std::abort();
}

void swapFibers(QueuedThread* from, QueuedThread* to, void*) {
    setCurrentThreadRecord(to->record);
    emscripten_fiber_swap(&static_cast<Fiber*>(from->backendThread)->context,
                          &static_cast<Fiber*>(to->backendThread)->context);
}

void fiberEntry(void* argument) {
    auto* f = static_cast<Fiber*>(argument);
    runPlatformThread(f->queued.record);
    f->queued.state = RunState::Finished;
    runQueueSwitch(sched.queue, nullptr);  // never chosen again: joinThread frees the stacks
}

void startThread(ThreadRecord* record) {
    auto* f = new Fiber{{record, RunState::Ready, 0, nullptr, nullptr, nullptr}, {}, nullptr, nullptr};
    f->queued.backendThread = f;
    f->cStack = static_cast<uint8_t*>(std::aligned_alloc(16, fiberStackBytes));
    f->saveArea = static_cast<uint8_t*>(std::malloc(fiberSaveBytes));
    if (!f->cStack || !f->saveArea) {
        std::fputs("error: not enough memory\n", stderr);
        std::exit(1);
    }
    emscripten_fiber_init(&f->context, fiberEntry, f, f->cStack, fiberStackBytes, f->saveArea, fiberSaveBytes);
    record->backendData = f;
    runQueueAdd(sched.queue, &f->queued);
}

bool fiberFinished(void* argument) { return static_cast<Fiber*>(argument)->queued.state == RunState::Finished; }

void waitUntil(bool (*ready)(void*), void* argument) { runQueueWaitUntil(sched.queue, ready, argument, nullptr); }

void joinThread(ThreadRecord* record) {
    auto* f = static_cast<Fiber*>(record->backendData);
    if (!f) return;
    waitUntil(fiberFinished, f);
    runQueueRemove(sched.queue, &f->queued);
    std::free(f->cStack);
    std::free(f->saveArea);
    delete f;
    record->backendData = nullptr;
}

void sleepFor(uint32_t milliseconds) { runQueueSleep(sched.queue, milliseconds, nullptr); }

// The page has one thread: compute jobs run on the fiber that waits for them.
bool noComputeThread(ThreadRecord*) { return false; }
void noJoin(ThreadRecord*) {}
int oneProcessor() { return 1; }

// The busy wait for the next tick: no spin, the others (and the browser)
// run until the clock can have moved.
void idle() { sleepFor(1); }

void nothing() {}

bool startTimer(void (*tick)()) {
    if (sched.timer.tick || !tick) return false;
    sched.timer = Timer{tick, klvNow(), 0};
    return true;
}

void stopTimer() { sched.timer = Timer{}; }

}  // namespace

// The flip's wait for the display: the browser gets one turn of its event
// loop (it paints the canvas then), and the fiber goes on afterwards. Used
// by display.cpp.
void webYieldForDisplay() {
    sched.queue.current->state = RunState::Ready;
    klvWebYield(0);
    runQueueSwitch(sched.queue, nullptr);
}

void installWebBackend() {
    static uint8_t mainSaveArea[fiberSaveBytes];
    sched.queue.clock = RunClock{klvNow, beforeChoice, pageMayWake, browserTurn, deadlocked, swapFibers};
    auto* main = new Fiber{{currentThreadRecord(), RunState::Running, 0, nullptr, nullptr, nullptr}, {}, nullptr,
                           nullptr};
    main->queued.backendThread = main;
    emscripten_fiber_init_from_current_context(&main->context, mainSaveArea, sizeof mainSaveArea);
    runQueueStart(sched.queue, &main->queued);

    PlatformBackend backend{};
    backend.name = "web";
    backend.startThread = startThread;
    backend.joinThread = joinThread;
    backend.sleep = sleepFor;
    backend.idle = idle;
    backend.waitUntil = waitUntil;
    backend.wake = nothing;
    backend.layerLock = nothing;
    backend.layerUnlock = nothing;
    backend.startComputeThread = noComputeThread;
    backend.joinComputeThread = noJoin;
    backend.yieldProcessor = nothing;
    backend.processorCount = oneProcessor;
    backend.startTimer = startTimer;
    backend.stopTimer = stopTimer;
    fillWebDisplaySlots(backend);
    fillWebAudioSlots(backend);
    fillWebWindowSlots(backend);
    installBackend(backend);
}
