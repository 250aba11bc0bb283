// The 1 ms timer on Windows: the multimedia timer, periodic at one
// millisecond (the user-interface thread has asked for the system's 1 ms
// resolution, timeBeginPeriod). When the system falls behind it does not
// make up the missed calls in a burst: the mute clock counts calls, and a
// burst would make the show jump.
//
// Also the idle hint of the driver's wait for its next step, which waits
// for the timer's next call (platform/clock_wait.h).
#include "platform/win32/native.h"
#include "platform/clock_wait.h"

#include <windows.h>
#include <mmsystem.h>

namespace {

ClockWait clockWait;

struct Timer {
    UINT id;
    void (*tick)();
};
Timer timer;

void CALLBACK onTimer(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    timer.tick();
    clockWaitTick(clockWait);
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

void nativeIdle() { clockWaitIdle(clockWait, nativeHooks().stopRequested); }

void nativeWakeClockWaiters() { clockWaitWake(clockWait); }
