// The idle hint of the windowed backends (sdl, win32): the scene driver's
// wait for its next step sleeps until the 1 ms timer has ticked (the mute
// clock may have moved) or 1 ms has passed (the audio output thread
// publishes the clock from the heard position, 5 ms apart), or until its
// stop request. So the wait costs a wake-up per millisecond instead of a
// whole processor, and sees the clock at most 1 ms late. Plain types only:
// the win32 backend's Windows half uses it (platform/win32/native.h).
#pragma once

#include <cstdint>

#include "platform/sync.h"

struct ClockWait {
    PlatformMutex mutex;
    PlatformCondition moved;
    uint32_t ticks;  // timer calls so far, under `mutex`
};

// The waiting thread; stopRequested is its stop request.
void clockWaitIdle(ClockWait& clock, bool (*stopRequested)());
// The timer, after each call of its tick routine.
void clockWaitTick(ClockWait& clock);
// Lets every idle thread test its stop request again (the backend's wake).
void clockWaitWake(ClockWait& clock);
