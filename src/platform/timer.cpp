// The multimedia timer over the backend: one periodic 1 ms event at a time.
#include "platform/backend.h"

namespace {

// An id of 0 means no event is set: timeSetEvent refuses a second event while the id is nonzero.
struct TimerEvent {
    LPTIMECALLBACK callback;
    uintptr_t user;
    UINT id;
};
TimerEvent event;
UINT nextTimerId = 1;

void timerTick() {
    if (event.callback) event.callback(event.id, 0, event.user, 0, 0);
}

}  // namespace

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size) {
    if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
    if (period == 0) return TIMERR_NOCANDO;
    ++platformCounters.periodsBegun;
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
    if (period == 0) return TIMERR_NOCANDO;
    ++platformCounters.periodsEnded;
    return TIMERR_NOERROR;
}

UINT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, uintptr_t user, UINT flags) {
    if (event.id || !callback || delay != 1 || !(flags & TIME_PERIODIC)) return 0;
    // Stored before the backend starts, because a tick may arrive on the timer's own thread before
    // startTimer returns. A failed start empties it again, so a later call can try.
    event = TimerEvent{callback, user, nextTimerId};
    if (!activeBackend().startTimer(timerTick)) {
        event = TimerEvent{};
        return 0;
    }
    ++nextTimerId;
    ++platformCounters.timersStarted;
    return event.id;
}

MMRESULT timeKillEvent(UINT timerId) {
    if (!timerId || timerId != event.id) return TIMERR_NOCANDO;
    // Stop first, then clear: the SDL backend joins its timer thread in stopTimer, so no tick
    // reads the event while it is being emptied.
    activeBackend().stopTimer();
    event = TimerEvent{};
    ++platformCounters.timersKilled;
    return TIMERR_NOERROR;
}
