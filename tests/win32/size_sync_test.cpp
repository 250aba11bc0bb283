// The size build's locks, conditions, threads and steady clock on Windows
// (platform/sync_win32.cpp compiled with KELVARIN_SIZE_BUILD: SRW locks, condition
// variables, CreateThread, the performance counter), which kelvarin-64k.exe
// runs on and the normal build's tests do not reach.
#include "platform/sync.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

using std::chrono::milliseconds;

// One test's state, on that test's stack, so its threads must be joined before the test returns.
// The counters are plain ints because the threads touch them only while holding mutex; changed
// carries news both ways, of arriving waiters and of ready.
struct Shared {
    PlatformMutex mutex;
    PlatformCondition changed;
    int ready = 0;    // set by the threads, under the lock
    int waiting = 0;  // threads inside wait()
    int woken = 0;
};

void setReady(void* argument) {
    auto* shared = static_cast<Shared*>(argument);
    // Gives the test time to be inside its wait first. If it is late, its predicate is already
    // true and the wait returns without sleeping.
    Sleep(30);
    PlatformLock lock(shared->mutex);
    shared->ready = 1;
    shared->changed.notify_all();
}

void waitForReady(void* argument) {
    auto* shared = static_cast<Shared*>(argument);
    PlatformLock lock(shared->mutex);
    ++shared->waiting;
    // Tells the test that waiting has grown. Waiters already asleep may wake too, find ready still
    // 0 and sleep again.
    shared->changed.notify_all();
    shared->changed.wait(lock, [shared] { return shared->ready != 0; });
    ++shared->woken;
}

long long elapsedMs(std::chrono::steady_clock::time_point since) {
    // The cast drops fractions, so 39.9 ms counts as 39 and fails a lower bound of 40.
    return std::chrono::duration_cast<milliseconds>(platformSteadyNow() - since).count();
}

TEST(SizeSyncWindows, ATimedWaitForWhatNeverComesLastsItsTimeAndSaysSo) {
    Shared shared;
    for (int ms : {1, 40, 120}) {
        auto start = platformSteadyNow();
        PlatformLock lock(shared.mutex);
        EXPECT_FALSE(shared.changed.wait_for(lock, milliseconds(ms), [&] { return shared.ready != 0; })) << ms;
        EXPECT_GE(elapsedMs(start), ms) << "a wait of " << ms << " ms ended early";
    }
}

TEST(SizeSyncWindows, ATimedWaitEndsWhenAnotherThreadMakesItTrue) {
    Shared shared;
    PlatformThread thread{};
    ASSERT_TRUE(startPlatformThread(thread, setReady, &shared));
    EXPECT_TRUE(platformThreadRunning(thread));
    auto start = platformSteadyNow();
    {
        PlatformLock lock(shared.mutex);
        EXPECT_TRUE(shared.changed.wait_for(lock, milliseconds(10000), [&] { return shared.ready != 0; }));
    }
    // Half the timeout, so a wait that only ended by running out its 10 s fails here.
    EXPECT_LT(elapsedMs(start), 5000);
    joinPlatformThread(thread);
    EXPECT_FALSE(platformThreadRunning(thread));
    joinPlatformThread(thread);  // nothing: not running
}

TEST(SizeSyncWindows, NotifyAllWakesEveryWaiter) {
    Shared shared;
    PlatformThread threads[3] = {};
    for (PlatformThread& thread : threads) ASSERT_TRUE(startPlatformThread(thread, waitForReady, &shared));
    {
        PlatformLock lock(shared.mutex);
        // A waiter counts itself and starts waiting under one hold of the lock, so seeing 3 here
        // means all three have released it inside wait() and the single notify_all below reaches
        // each.
        ASSERT_TRUE(shared.changed.wait_for(lock, milliseconds(10000), [&] { return shared.waiting == 3; }));
        shared.ready = 1;
        shared.changed.notify_all();
    }
    // The lock must be released by now: each waiter needs it back to leave wait().
    for (PlatformThread& thread : threads) joinPlatformThread(thread);
    EXPECT_EQ(shared.woken, 3);
}

TEST(SizeSyncWindows, TheSteadyClockFollowsTheSystemsTicks) {
    auto start = platformSteadyNow();
    ULONGLONG ticks = GetTickCount64();
    Sleep(200);
    long long clock = elapsedMs(start);
    long long system = (long long)(GetTickCount64() - ticks);
    EXPECT_GE(clock, 150);
    // The tick count moves in steps of typically 10 to 16 ms, hence the margin: 201 against 218
    // passes.
    EXPECT_NEAR(double(clock), double(system), 50.0);
    auto later = platformSteadyNow();
    EXPECT_LE(start.time_since_epoch().count(), later.time_since_epoch().count());
}

}  // namespace
