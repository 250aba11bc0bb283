// The 1 ms timer on Windows: the multimedia timer, periodic at one
// millisecond (the user-interface thread has asked for the system's 1 ms
// resolution, timeBeginPeriod). When the system falls behind it does not
// make up the missed calls in a burst: the mute clock counts calls, and a
// burst would make the show jump.
//
// Also the idle hint of the driver's wait for its next step: the waiting
// thread sleeps until the timer has ticked or 1 ms has passed, or its stop
// is requested, so the wait costs a wake-up per millisecond instead of a
// whole processor.
#include "platform/win32/native.h"

#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct ClockWait {
    std::mutex mutex;
    std::condition_variable moved;
    uint32_t ticks;  // timer calls so far, under `mutex`
};
ClockWait clockWait;

struct Timer {
    UINT id;
    void (*tick)();
};
Timer timer;

void CALLBACK onTimer(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    timer.tick();
    {
        std::lock_guard<std::mutex> lock(clockWait.mutex);
        ++clockWait.ticks;
    }
    clockWait.moved.notify_all();
}

}  // namespace

bool nativeStartTimer(void (*tick)()) {
    if (timer.id || !tick) return false;
    timer.tick = tick;
    timer.id = timeSetEvent(1, 1, onTimer, 0, TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS);
    return timer.id != 0;
}

void nativeStopTimer() {
    if (!timer.id) return;
    timeKillEvent(timer.id);  // synchronous: no call runs after this
    timer.id = 0;
}

void nativeIdle() {
    std::unique_lock<std::mutex> lock(clockWait.mutex);
    uint32_t seen = clockWait.ticks;
    clockWait.moved.wait_for(lock, std::chrono::milliseconds(1),
                             [&] { return clockWait.ticks != seen || nativeHooks().stopRequested(); });
}

void nativeWakeClockWaiters() {
    { std::lock_guard<std::mutex> lock(clockWait.mutex); }
    clockWait.moved.notify_all();
}
