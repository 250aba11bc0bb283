// The idle hint's wait for the 1 ms timer (platform/clock_wait.h).
#include "platform/clock_wait.h"

#include <chrono>

void clockWaitIdle(ClockWait& clock, bool (*stopRequested)()) {
    PlatformLock lock(clock.mutex);
    uint32_t seen = clock.ticks;
    clock.moved.wait_for(lock, std::chrono::milliseconds(1),
                         [&] { return clock.ticks != seen || stopRequested(); });
}

void clockWaitTick(ClockWait& clock) {
    {
        std::lock_guard<PlatformMutex> lock(clock.mutex);
        ++clock.ticks;
    }
    clock.moved.notify_all();
}

void clockWaitWake(ClockWait& clock) {
    // The mutex orders this after a waiter's last test of its condition, so
    // the notification cannot fall between test and sleep.
    { std::lock_guard<PlatformMutex> lock(clock.mutex); }
    clock.moved.notify_all();
}
