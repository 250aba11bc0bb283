// The 1 ms timer: a thread that calls tick() once per millisecond of the
// steady clock. When it falls behind (the machine was busy) it does not make
// up the missed calls: the mute clock counts calls, and a burst would make
// the show jump.
//
// Also the idle hint of the driver's wait for its next 32 ms step, which
// waits for the timer's next call (platform/clock_wait.h).
#include "platform/sdl/internal.h"
#include "platform/clock_wait.h"

#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <thread>  // std::this_thread::sleep_for (nanosleep, in the header)

namespace {

ClockWait clockWait;

void idle() { clockWaitIdle(clockWait, threadStopRequested); }

struct TimerThread {
    PlatformThread thread;
    std::atomic<bool> stop;
    void (*tick)();
};
TimerThread timer;

void run(void*) {
    using Clock = std::chrono::steady_clock;
    constexpr auto period = std::chrono::milliseconds(1);
    Clock::time_point next = platformSteadyNow() + period;
    while (!timer.stop.load()) {
        std::this_thread::sleep_for(next - platformSteadyNow());  // none when late
        if (timer.stop.load()) break;
        timer.tick();
        clockWaitTick(clockWait);
        next += period;
        Clock::time_point now = platformSteadyNow();
        if (next < now) next = now + period;
    }
}

bool startTimer(void (*tick)()) {
    if (platformThreadRunning(timer.thread) || !tick) return false;
    timer.tick = tick;
    timer.stop = false;
    return startPlatformThread(timer.thread, run, nullptr);
}

}  // namespace

void stopSdlTimer() {
    if (!platformThreadRunning(timer.thread)) return;
    timer.stop = true;
    joinPlatformThread(timer.thread);
}

void wakeClockWaiters() { clockWaitWake(clockWait); }

void fillSdlTimerSlots(PlatformBackend& backend) {
    backend.idle = idle;
    backend.startTimer = startTimer;
    backend.stopTimer = stopSdlTimer;
}
