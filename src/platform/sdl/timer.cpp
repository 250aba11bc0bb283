// The 1 ms timer: a thread that calls tick() once per millisecond of the
// steady clock. When it falls behind (the machine was busy) it does not make
// up the missed calls: the mute clock counts calls, and a burst would make
// the show jump.
//
// Also the idle hint of the driver's wait for its next 32 ms step: the
// waiting thread sleeps until the timer has ticked (the mute clock may have
// moved) or 1 ms has passed (the audio output thread publishes the clock
// from the heard position, 5 ms apart), or its stop is requested. So the
// wait costs a wake-up per millisecond instead of a whole processor, and
// sees the clock at most 1 ms late.
#include "platform/sdl/internal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr auto longestIdle = std::chrono::milliseconds(1);

struct ClockWait {
    std::mutex mutex;
    std::condition_variable moved;
    uint32_t ticks;  // timer calls so far, under `mutex`
};
ClockWait clockWait;

void idle() {
    ThreadRecord* self = currentThreadRecord();
    std::unique_lock<std::mutex> lock(clockWait.mutex);
    uint32_t seen = clockWait.ticks;
    clockWait.moved.wait_for(lock, longestIdle,
                             [&] { return clockWait.ticks != seen || self->stopRequested.load(); });
}

struct TimerThread {
    std::thread thread;
    std::atomic<bool> stop;
    void (*tick)();
};
TimerThread timer;

void run() {
    using Clock = std::chrono::steady_clock;
    constexpr auto period = std::chrono::milliseconds(1);
    Clock::time_point next = Clock::now() + period;
    while (!timer.stop.load()) {
        std::this_thread::sleep_until(next);
        if (timer.stop.load()) break;
        timer.tick();
        {
            std::lock_guard<std::mutex> lock(clockWait.mutex);
            ++clockWait.ticks;
        }
        clockWait.moved.notify_all();
        next += period;
        Clock::time_point now = Clock::now();
        if (next < now) next = now + period;
    }
}

bool startTimer(void (*tick)()) {
    if (timer.thread.joinable() || !tick) return false;
    timer.tick = tick;
    timer.stop = false;
    timer.thread = std::thread(run);
    return true;
}

}  // namespace

void stopSdlTimer() {
    if (!timer.thread.joinable()) return;
    timer.stop = true;
    timer.thread.join();
}

void wakeClockWaiters() {
    // As wakeDisplayWaiters: the mutex orders this after a waiter's test.
    { std::lock_guard<std::mutex> lock(clockWait.mutex); }
    clockWait.moved.notify_all();
}

void fillSdlTimerSlots(PlatformBackend& backend) {
    backend.idle = idle;
    backend.startTimer = startTimer;
    backend.stopTimer = stopSdlTimer;
}
