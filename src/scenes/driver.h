// The scene driver: the nine scenes entered, stepped once per 32 ms of music
// and rendered against the demo clock until the song reaches order 31.
#pragma once

#include <cstdint>

extern uint32_t tickCount;  // scenes' animation time in 32 ms units; written by the driver and each step
extern int32_t sceneIndex;  // the running scene, 0..8
extern const uint32_t sceneEndOrders[9];

constexpr uint8_t lastOrder = 31;  // the show ends when order reaches it

// Lays the arena over the work block, generates the textures, runs the
// renderer's set-up.
void prepareContent(uint8_t* block);
void runScenes();
// Steps the scene up to the clock: false (with no step) when a seek cut
// the wait short.
bool runTicks(void (*step)());
