// The web backend's threads, waits and timer: fibers on the page's one
// thread (see web.h).
//
// Scheduling is the headless backend's on the real clock: the running fiber
// keeps the page's thread until it waits (Sleep, a wait for a condition, the
// flip, its own end); the next to run is the lowest-numbered fiber that can
// go on (the user-interface thread is 0, the others in order of creation).
// When none can, the program gives the browser its turn until the earliest
// sleeper is due - or less, while sound plays, so that the device is fed in
// time. Before each choice the 1 ms timer catches up with the clock and the
// sound device takes its samples. The layer lock and wake() have nothing to
// do: only the running fiber touches shared state, and every condition is
// tested again each time a fiber is chosen.
//
// Switching fibers unwinds and rewinds the wasm stack (Asyncify), so the
// page needs no shared memory and no cross-origin isolation.
#include "platform/web/web.h"

#include "platform/web/internal.h"

#include <emscripten/fiber.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A worker's C stack: the desktop gives threads 8 MiB; the show's deepest
// recursion (the surface references) needs far less than this.
constexpr size_t fiberStackBytes = 4u << 20;
// What Asyncify saves of a fiber's wasm frames when it is switched out:
// the calls from its entry to the wait, a few dozen frames.
constexpr size_t fiberSaveBytes = 64u << 10;
// The timer makes up missed milliseconds (the page's thread was busy with a
// frame) up to this much; a longer gap (a hidden tab) is not made up, so
// the mute clock never jumps.
constexpr double timerCatchUpMs = 100;
// While sound plays, the browser's turns are at most this long.
constexpr double audioTurnMs = 4;

enum class RunState { Running, Ready, Sleeping, Waiting, Finished };

struct Fiber {
    ThreadRecord* record;
    emscripten_fiber_t context;
    uint8_t* cStack;
    uint8_t* saveArea;
    RunState state;
    double wakeAt;
    bool (*ready)(void*);
    void* argument;
};

struct Timer {
    void (*tick)();
    double startMs;
    uint64_t ticksDone;
};

struct Scheduler {
    std::vector<Fiber*> fibers;
    Fiber* current;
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

bool canRun(Fiber* f, double now) {
    switch (f->state) {
    case RunState::Ready: return true;
    case RunState::Sleeping: return f->wakeAt <= now || f->record->stopRequested.load();
    case RunState::Waiting: return f->ready(f->argument);
    default: return false;
    }
}

// How long the browser may have the thread before a fiber is due.
double browserTurnMs(double now) {
    double turn = 50;
    for (Fiber* f : sched.fibers)
        if (f->state == RunState::Sleeping && f->wakeAt - now < turn) turn = f->wakeAt - now;
    if (sched.timer.tick && turn > 1) turn = 1;
    if (webAudioPlaying() && turn > audioTurnMs) turn = audioTurnMs;
    return turn > 0 ? turn : 0;
}

Fiber* pickNext() {
    for (;;) {
        serviceTimer();
        serviceWebAudio();
        double now = klvNow();
        for (Fiber* f : sched.fibers)
            if (canRun(f, now)) return f;
        bool anyoneWillWake = false;
        for (Fiber* f : sched.fibers)
            if (f->state == RunState::Sleeping || f->state == RunState::Waiting) anyoneWillWake = true;
        if (!anyoneWillWake) {
            std::fprintf(stderr, "kelvarin: every thread has ended or waits for itself\n");
            std::abort();
        }
        klvWebYield(browserTurnMs(now));
    }
}

// Hands the page's thread to the next fiber; returns when this one is
// chosen again. The caller has set its own state.
void switchAway() {
    Fiber* self = sched.current;
    Fiber* next = pickNext();
    next->state = RunState::Running;
    if (next == self) return;
    sched.current = next;
    setCurrentThreadRecord(next->record);
    emscripten_fiber_swap(&self->context, &next->context);
}

void fiberEntry(void* argument) {
    auto* f = static_cast<Fiber*>(argument);
    runPlatformThread(f->record);
    f->state = RunState::Finished;
    switchAway();  // never chosen again: joinThread frees the stacks
}

void startThread(ThreadRecord* record) {
    auto* f = new Fiber{record, {}, nullptr, nullptr, RunState::Ready, 0, nullptr, nullptr};
    f->cStack = static_cast<uint8_t*>(std::aligned_alloc(16, fiberStackBytes));
    f->saveArea = static_cast<uint8_t*>(std::malloc(fiberSaveBytes));
    if (!f->cStack || !f->saveArea) {
        std::fputs("error: not enough memory\n", stderr);
        std::exit(1);
    }
    emscripten_fiber_init(&f->context, fiberEntry, f, f->cStack, fiberStackBytes, f->saveArea, fiberSaveBytes);
    record->backendData = f;
    sched.fibers.push_back(f);
}

bool fiberFinished(void* argument) { return static_cast<Fiber*>(argument)->state == RunState::Finished; }

void waitUntil(bool (*ready)(void*), void* argument) {
    if (ready(argument)) return;
    Fiber* self = sched.current;
    self->state = RunState::Waiting;
    self->ready = ready;
    self->argument = argument;
    switchAway();
}

void joinThread(ThreadRecord* record) {
    auto* f = static_cast<Fiber*>(record->backendData);
    if (!f) return;
    waitUntil(fiberFinished, f);
    for (auto it = sched.fibers.begin(); it != sched.fibers.end(); ++it)
        if (*it == f) {
            sched.fibers.erase(it);
            break;
        }
    std::free(f->cStack);
    std::free(f->saveArea);
    delete f;
    record->backendData = nullptr;
}

void sleepFor(uint32_t milliseconds) {
    Fiber* self = sched.current;
    self->state = RunState::Sleeping;
    self->wakeAt = klvNow() + milliseconds;
    switchAway();
}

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
    Fiber* self = sched.current;
    self->state = RunState::Ready;
    klvWebYield(0);
    switchAway();
}

void installWebBackend() {
    static uint8_t mainSaveArea[fiberSaveBytes];
    auto* main = new Fiber{currentThreadRecord(), {}, nullptr, nullptr, RunState::Running, 0, nullptr, nullptr};
    emscripten_fiber_init_from_current_context(&main->context, mainSaveArea, sizeof mainSaveArea);
    sched.fibers.push_back(main);
    sched.current = main;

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
    backend.startTimer = startTimer;
    backend.stopTimer = stopTimer;
    fillWebDisplaySlots(backend);
    fillWebAudioSlots(backend);
    fillWebWindowSlots(backend);
    installBackend(backend);
}
