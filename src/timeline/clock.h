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

#ifndef KELVARIN_SIZE_BUILD
// ---- the viewer's controls (not in the size build) ----
// A position is the index of a clock value the worker sees: with sound the
// song block being heard (music/audio_output.h: heardSongBlock), without it
// the milliseconds. Positions follow one another with no gap: every
// frame's clock is the value at some position, so a run is rebuilt by
// going through the positions from a scene's entry.
//
// While the clock is held (a seek) the worker is its only writer:
// stepHeldClock publishes each next value, releaseClock the first one the
// listener hears again.

uint32_t clockPosition();
// The position heard at show time showMs (sample floor(showMs x rate /
// 1000) with sound), and how many frames of its block come before that
// sample.
uint32_t clockPositionAt(uint32_t showMs, uint32_t& silentFrames);
// The show time at which a position begins to be heard: the inverse of
// clockPositionAt (the demo clock's own milliseconds are a little behind
// it: each tick's are truncated).
uint32_t showMsAt(uint32_t position);
// Pause: the clock stands still and the listener hears silence.
void pauseClock(bool paused);
// A seek's start: the clock stops moving on its own. False when it does not
// run.
bool holdClock();
// With the clock held: the next stepHeldClock publishes the value at
// `position` (the one after the published value).
void rewindClock(uint32_t position);
void stepHeldClock();
// The clock runs again from `position`, the one after the last published
// (with sound, the song's state says which), still paused if paused.
void releaseClock(uint32_t position, uint32_t silentFrames, bool paused);
#endif
