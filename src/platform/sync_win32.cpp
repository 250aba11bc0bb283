// Threads and the steady clock of platform/sync.h in the Windows size
// build: on kernel32 (SRW locks, condition variables, CreateThread,
// QueryPerformanceCounter), so that it needs no POSIX-threads library. The
// other builds' forms are in sync.cpp.
#include "platform/sync.h"

#if defined(KELVARIN_SIZE_BUILD) && defined(_WIN32)
#include <windows.h>

namespace {

struct Start {
    void (*run)(void*);
    void* argument;
};

DWORD WINAPI runStart(void* start) {
    Start copy = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    copy.run(copy.argument);
    return 0;
}

SRWLOCK* srw(PlatformMutex& mutex) { return reinterpret_cast<SRWLOCK*>(&mutex.srwLock); }

}  // namespace

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

void PlatformMutex::lock() { AcquireSRWLockExclusive(srw(*this)); }
void PlatformMutex::unlock() { ReleaseSRWLockExclusive(srw(*this)); }

void PlatformCondition::notify_all() {
    WakeAllConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&conditionVariable));
}

void PlatformCondition::sleep(PlatformMutex& mutex, uint32_t milliseconds) {
    // A time-out or an early wake alike: the caller checks the predicate.
    SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(&conditionVariable), srw(mutex),
                              DWORD(milliseconds), 0);
}

bool startPlatformThread(PlatformThread& thread, void (*run)(void*), void* argument) {
    auto* start = new Start{run, argument};
    thread.handle = CreateThread(nullptr, 0, runStart, start, 0, nullptr);
    if (!thread.handle) delete start;
    return thread.handle != nullptr;
}

bool platformThreadRunning(const PlatformThread& thread) { return thread.handle != nullptr; }

void joinPlatformThread(PlatformThread& thread) {
    if (!thread.handle) return;
    WaitForSingleObject(thread.handle, INFINITE);
    CloseHandle(thread.handle);
    thread.handle = nullptr;
}

void yieldPlatformThread() { SwitchToThread(); }

// Nanoseconds from the counter without overflow: whole seconds, then the
// rest of a second scaled. The frequency is fixed at the system's start and
// asked each time (a local static would need a guard of the C++ library).
std::chrono::steady_clock::time_point platformSteadyNow() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    int64_t seconds = now.QuadPart / frequency.QuadPart;
    int64_t rest = now.QuadPart % frequency.QuadPart;
    return std::chrono::steady_clock::time_point(std::chrono::seconds(seconds) +
                                                 std::chrono::nanoseconds(rest * 1000000000 / frequency.QuadPart));
}

#endif
