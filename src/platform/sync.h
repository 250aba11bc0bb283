// The locks, conditions, threads and steady clock of the platform's own
// code and of the layers that share data between threads. The normal build
// takes the C++ library's; the size build the system's own directly: on
// Linux the C library's POSIX threads and clock, on Windows kernel32's SRW
// locks, condition variables, CreateThread and performance counter.
// std::thread, std::condition_variable and steady_clock::now live in the
// C++ library (on Windows over a POSIX threads library of their own), and
// std::mutex and std::unique_lock report misuse by throwing through it:
// kelvarin-64k links none of it. All have one shape:
// PlatformLock holds a PlatformMutex (lock() and unlock() inside its scope),
// std::lock_guard<PlatformMutex> takes one for a scope, a PlatformCondition
// waits with a PlatformLock for a predicate, forever or for a time.
// Plain types only: the win32 backend's Windows half uses them.
#pragma once

#include <chrono>

#ifdef KELVARIN_SIZE_BUILD
#include <mutex>  // std::lock_guard alone (a template in the header)

#ifdef _WIN32
#include <cstdint>

// Zero-filled (an SRW lock and a condition variable are one pointer each,
// free and empty at zero): a global needs no constructor, and none is ever
// destroyed. The system's calls are in sync_win32.cpp: <windows.h> is not
// included here, as the show's own Windows-shaped names would clash with it.
struct PlatformMutex {
    void* srwLock = nullptr;
    void lock();
    void unlock();
};
#else
#include <pthread.h>

// Zero-filled (the initialisers are all zeros): a global needs no
// constructor, and none is ever destroyed.
struct PlatformMutex {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    void lock() { pthread_mutex_lock(&mutex); }
    void unlock() { pthread_mutex_unlock(&mutex); }
};
#endif

struct PlatformLock {
    explicit PlatformLock(PlatformMutex& held) : mutex(&held) { held.lock(); }
    ~PlatformLock() { mutex->unlock(); }
    PlatformLock(const PlatformLock&) = delete;
    PlatformLock& operator=(const PlatformLock&) = delete;
    // Only inside the lock's scope, in pairs: unlock() then lock().
    void unlock() { mutex->unlock(); }
    void lock() { mutex->lock(); }
    PlatformMutex* mutex;
};

#ifdef _WIN32
std::chrono::steady_clock::time_point platformSteadyNow();

// Waits on the steady clock, as std::condition_variable does; the system's
// own wait may end early, so each wait checks the predicate and the time.
struct PlatformCondition {
    void* conditionVariable = nullptr;

    void notify_all();
    // Releases the lock, sleeps until woken or the milliseconds have passed
    // (foreverMs: until woken), takes the lock again.
    static constexpr uint32_t foreverMs = 0xFFFFFFFF;
    void sleep(PlatformMutex& mutex, uint32_t milliseconds);
    template <typename Ready>
    void wait(PlatformLock& lock, Ready ready) {
        while (!ready()) sleep(*lock.mutex, foreverMs);
    }
    // True when ready() came true within the time.
    template <typename Ready>
    bool wait_for(PlatformLock& lock, std::chrono::milliseconds time, Ready ready) {
        auto deadline = platformSteadyNow() + time;
        while (!ready()) {
            auto left = deadline - platformSteadyNow();
            if (left <= left.zero()) return false;
            // Rounded up, so that a wait never ends just before the deadline.
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            sleep(*lock.mutex, ms < int64_t(foreverMs) ? uint32_t(ms) : foreverMs - 1);
        }
        return true;
    }
};

struct PlatformThread {
    void* handle;  // the system's handle while it runs and is not joined, else null
};

#else
// Waits on the steady (monotonic) clock, as std::condition_variable does.
struct PlatformCondition {
    pthread_cond_t condition = PTHREAD_COND_INITIALIZER;

    void notify_all() { pthread_cond_broadcast(&condition); }
    template <typename Ready>
    void wait(PlatformLock& lock, Ready ready) {
        while (!ready()) pthread_cond_wait(&condition, &lock.mutex->mutex);
    }
    // True when ready() came true within the time.
    template <typename Ready>
    bool wait_for(PlatformLock& lock, std::chrono::milliseconds time, Ready ready) {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        long long nanoseconds = deadline.tv_nsec + (time.count() % 1000) * 1000000LL;
        deadline.tv_sec += time_t(time.count() / 1000 + nanoseconds / 1000000000);
        deadline.tv_nsec = long(nanoseconds % 1000000000);
        while (!ready())
            if (pthread_cond_clockwait(&condition, &lock.mutex->mutex, CLOCK_MONOTONIC, &deadline) != 0)
                return ready();
        return true;
    }
};

struct PlatformThread {
    pthread_t thread;
    bool running;  // started and not joined yet
};
#endif

#else
#include <condition_variable>
#include <mutex>
#include <thread>

using PlatformMutex = std::mutex;
using PlatformLock = std::unique_lock<std::mutex>;
using PlatformCondition = std::condition_variable;

struct PlatformThread {
    std::thread thread;
};
#endif

// A thread that runs run(argument); false when the system gave none.
bool startPlatformThread(PlatformThread& thread, void (*run)(void* argument), void* argument);
// Whether the thread was started and has not been joined.
bool platformThreadRunning(const PlatformThread& thread);
// Waits for the thread's end; nothing when it is not running.
void joinPlatformThread(PlatformThread& thread);

// Gives the processor to another thread that is ready to run.
void yieldPlatformThread();

// The steady clock's time (steady_clock::now(): CLOCK_MONOTONIC on Linux, the
// performance counter on Windows).
std::chrono::steady_clock::time_point platformSteadyNow();
