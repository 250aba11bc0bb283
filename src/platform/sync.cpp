// Threads and the steady clock of platform/sync.h.
#include "platform/sync.h"

#if defined(KELVARIN_SIZE_BUILD) && defined(_WIN32)
// The size build's Windows form is in sync_win32.cpp.

#elif defined(KELVARIN_SIZE_BUILD)
#include <sched.h>
#include <time.h>

namespace {

// Heap-allocated by startPlatformThread, which may return before the new thread has read it.
struct Start {
    void (*run)(void*);
    void* argument;
};

void* runStart(void* start) {
    Start copy = *static_cast<Start*>(start);
    // Freed before the callback runs, so the block does not stay allocated for the thread's whole
    // life.
    delete static_cast<Start*>(start);
    copy.run(copy.argument);
    return nullptr;
}

}  // namespace

bool startPlatformThread(PlatformThread& thread, void (*run)(void*), void* argument) {
    auto* start = new Start{run, argument};
    thread.running = pthread_create(&thread.thread, nullptr, runStart, start) == 0;
    // Once the thread exists, runStart owns the block and may already have freed it; only a failed
    // create leaves it to this side.
    if (!thread.running) delete start;
    return thread.running;
}

bool platformThreadRunning(const PlatformThread& thread) { return thread.running; }

void joinPlatformThread(PlatformThread& thread) {
    if (!thread.running) return;
    pthread_join(thread.thread, nullptr);
    // Makes a second join return early; joining a pthread twice is undefined.
    thread.running = false;
}

void yieldPlatformThread() { sched_yield(); }

std::chrono::steady_clock::time_point platformSteadyNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 5 s and 250000000 ns give 5.25 s on the clock.
    return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                                 std::chrono::nanoseconds(now.tv_nsec));
}

#else

bool startPlatformThread(PlatformThread& thread, void (*run)(void*), void* argument) {
    // The previous thread must be joined first: assigning over a joinable std::thread terminates
    // the program.
    thread.thread = std::thread(run, argument);
    return true;
}

// Stays true after the callback has returned, until the join.
bool platformThreadRunning(const PlatformThread& thread) { return thread.thread.joinable(); }

void joinPlatformThread(PlatformThread& thread) {
    if (thread.thread.joinable()) thread.thread.join();
}

void yieldPlatformThread() { std::this_thread::yield(); }

std::chrono::steady_clock::time_point platformSteadyNow() { return std::chrono::steady_clock::now(); }

#endif
