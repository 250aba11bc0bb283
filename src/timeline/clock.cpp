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
#ifndef KELVARIN_SIZE_BUILD
    std::atomic<bool> held;  // paused or seeking: the ticks do not count
#endif
};
MuteTimer muteTimer;

}  // namespace

// Runs on the timer's thread once per millisecond. The clock counts
// callbacks, not wall time: a late callback makes the show slower.
namespace {

// The mute clock at `elapsed` milliseconds: rows of 49 ms, 128 to an order.
void setMuteClock(uint32_t elapsed) {
    demoClock.elapsedMs.store(elapsed, std::memory_order_relaxed);
    uint32_t r = elapsed / 49;
    demoClock.row.store(r % 128, std::memory_order_relaxed);
    demoClock.order.store((r >> 7) & 0xFF, std::memory_order_relaxed);
}

}  // namespace

void muteTimerTick(UINT, UINT, uintptr_t, uintptr_t, uintptr_t) {
#ifndef KELVARIN_SIZE_BUILD
    if (muteTimer.held.load(std::memory_order_relaxed)) return;
#endif
    setMuteClock(demoClock.elapsedMs.load(std::memory_order_relaxed) + 1);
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

#ifndef KELVARIN_SIZE_BUILD
uint32_t clockPosition() { return settings.mixRate != 0 ? heardSongBlock() : clockElapsedMs(); }

uint32_t clockPositionAt(uint32_t showMs, uint32_t& silentFrames) {
    silentFrames = 0;
    if (settings.mixRate == 0) return showMs;
    const uint32_t rate = audioOutput.mixRate, frames = audioOutput.blockFrames;
    const uint32_t sample = uint32_t(uint64_t(showMs) * rate / 1000);
    silentFrames = sample % frames;
    return sample / frames;
}

uint32_t showMsAt(uint32_t position) {
    if (settings.mixRate == 0) return position;
    return uint32_t(uint64_t(position) * audioOutput.blockFrames * 1000 / audioOutput.mixRate);
}

void pauseClock(bool paused) {
    if (settings.mixRate != 0) pauseSong(paused);
    else muteTimer.held.store(paused);
}

bool holdClock() {
    if (settings.mixRate != 0) return holdSong();
    muteTimer.held.store(true);
    return true;
}

void rewindClock(uint32_t position) {
    if (settings.mixRate != 0) rewindSong(position);
}

void stepHeldClock() {
    if (settings.mixRate == 0) {
        setMuteClock(clockElapsedMs() + 1);
        return;
    }
    const BlockClockRecord record = mixNextSongBlock();
    demoClock.elapsedMs.store(uint32_t(record.milliseconds), std::memory_order_relaxed);
    demoClock.row.store(record.row, std::memory_order_relaxed);
    demoClock.order.store(record.order, std::memory_order_relaxed);
}

void releaseClock(uint32_t position, uint32_t silentFrames, bool paused) {
    if (settings.mixRate != 0) {
        playSongOn(silentFrames);
        if (!paused) pauseSong(false);
        return;
    }
    setMuteClock(position);
    muteTimer.held.store(paused);
}
#endif
