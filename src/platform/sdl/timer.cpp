// The 1 ms timer: a thread that calls tick() once per millisecond of the
// steady clock. When it falls behind (the machine was busy) it does not make
// up the missed calls: the mute clock counts calls, and a burst would make
// the show jump.
#include "platform/sdl/internal.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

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

void fillSdlTimerSlots(PlatformBackend& backend) {
    backend.startTimer = startTimer;
    backend.stopTimer = stopSdlTimer;
}
