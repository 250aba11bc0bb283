// The demo clock's two sources: the music (startSong publishes it from the
// blocks being heard) or, with no sound, a 1 ms timer that counts rows of
// 49 ms. Stopping a clock that does not run does nothing.
#include "timeline/clock.h"

#include "music/audio_output.h"
#include "music/startup.h"
#include "platform/win.h"
#include "base/settings.h"

DemoClock demoClock;

namespace {

struct MuteTimer {
    UINT timerId;
    UINT period;
};
MuteTimer muteTimer;

}  // namespace

// Runs on the timer's thread once per millisecond. The clock counts
// callbacks, not wall time: a late callback makes the show slower.
void muteTimerTick(UINT, UINT, uintptr_t, uintptr_t, uintptr_t) {
    uint32_t elapsed = demoClock.elapsedMs.load(std::memory_order_relaxed) + 1;
    demoClock.elapsedMs.store(elapsed, std::memory_order_relaxed);
    uint32_t r = elapsed / 49;
    demoClock.row.store(r % 128, std::memory_order_relaxed);
    demoClock.order.store((r >> 7) & 0xFF, std::memory_order_relaxed);
}

void startClock() {
    if (settings.mixRate != 0) {
        if (!startSong(currentSong)) reportAudioFailure();
        return;
    }
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) {
        reportAudioFailure();
        return;
    }
    muteTimer.period = caps.wPeriodMin > 1 ? caps.wPeriodMin : 1;
    if (timeBeginPeriod(muteTimer.period) != TIMERR_NOERROR) {
        reportAudioFailure();
        return;
    }
    muteTimer.timerId = timeSetEvent(1, muteTimer.period, muteTimerTick, 0, TIME_PERIODIC);
    if (muteTimer.timerId == 0) reportAudioFailure();
}

void stopClock() {
    if (settings.mixRate != 0) {
        closeAudioDevice();
        return;
    }
    if (muteTimer.timerId != 0) {
        timeKillEvent(muteTimer.timerId);
        muteTimer.timerId = 0;
        timeEndPeriod(muteTimer.period);
    }
}
