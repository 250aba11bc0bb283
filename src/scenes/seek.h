// The viewer's controls on the worker (not in the size build): pause, and
// seeks that give exactly the frames and the sound of a straight run.
//
// What a frame depends on: the scenes' and the renderer's records, the
// random generators, the meshes and frame buffers in the work arena (the
// previous frame that motion blends and feedback read among them) and the
// texture bank, which some steps write into; and the clock value at each
// step and render. The driver's frames follow from the sequence of clock
// values alone (timeline/clock.h: positions), so a seek restores the
// state kept at the entry of the scene running before the target,
// re-runs that scene's steps and renders position by position without
// presenting them, and lets the clock run again at the target: the music
// rebuilt by the block filler from its own kept state (music/audio_output.h).
#pragma once

#include <cstddef>
#include <cstdint>

// A piece of the worker's state that a seek puts back: `bytes` bytes at
// `start`.
struct StateRegion {
    void* start;
    size_t bytes;
};

// The file-local state of scenes 0 and 1 (their own sources).
extern const StateRegion scene0State[];
extern const int scene0StateCount;
extern const StateRegion scene1State[];
extern const int scene1StateCount;

// Where the work arena starts; set by prepareContent.
void noteArenaStart(uint8_t* start);
// At a scene's entry, before its enter routine: keeps the state the first
// time the scene is entered.
void keepSceneEntry(int32_t scene);
// Applies a pause request; true while a seek's replay runs.
bool replayingSeek();
// Between frames: true when a request waits that the driver must act on
// (a seek), so that it stops waiting for the clock.
bool seekWaiting();
// Takes the waiting request and starts its seek: the state of a scene's
// entry is back in place (sceneIndex names it) and the replay runs until
// the clock reaches the target. False when there is nothing to seek.
bool startSeek();
// Before each frame's render: outside a replay the frame's show time and
// scene go to showStatus (timeline/show_control.h), before it is presented.
void beforeFrame();
// After each frame: during a replay, what the flip's wait of one
// millisecond would have let the clock do (the mute clock moves on by one
// position; a position of the music lasts 20 ms, so it does not).
void afterHeldFrame();
// The driver's wait for the clock: during a replay the next position (and
// at the target the clock runs again and frames are presented); otherwise
// the pause is applied and the worker idles.
void waitForClock();
