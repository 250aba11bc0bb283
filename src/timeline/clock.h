// The demo clock's start and stop: the audio output when there is sound,
// otherwise the 1 ms mute timer.
#pragma once

#include "base/demo_clock.h"
#include "platform/win.h"

#include <cstdint>

// The mute clock's 1 ms timer callback (public for the tests).
void muteTimerTick(UINT timerId, UINT message, uintptr_t user, uintptr_t reserved1, uintptr_t reserved2);

void startClock();
void stopClock();
