// Shared by the scene tests: a renderer set up over a private arena, and
// the texture bank's slots pointing at a zero-filled block, as at the start
// of the show before any texture exists.
#pragma once

#include "render/mesh.h"
#include "render/setup.h"
#include "scenes/scenes.h"
#include "base/settings.h"
#include "display/present.h"
#include "texgen/bank.h"
#include "timeline/arena.h"
#include "timeline/clock.h"

#include <cstdint>
#include <cstdlib>

// Bytes written into the arena right behind scratchObject's face array; a
// build that writes past the array would change them.
constexpr uint32_t scratchGuardBytes = 4096;
inline uint8_t* scratchGuard;

inline void prepareRenderer() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    InitializeCriticalSection(&displayLock);  // presentFrame without a display skips the frame
    static uint8_t* bank = static_cast<uint8_t*>(std::calloc(textureBankBytes, 1));
    for (int i = 0; i < textureSlotCount; ++i) textureSlots[i] = reinterpret_cast<uint32_t*>(bank + i * textureSlotBytes);
    static uint8_t* work = static_cast<uint8_t*>(std::calloc(64u << 20, 1));
    workArena.next = work;
    initGeometryBuffers();
    initRenderer();
    buildSineTable();
    buildLightMap();
    createScratchObject();
    scratchGuard = static_cast<uint8_t*>(arenaAlloc(scratchGuardBytes));
    for (uint32_t i = 0; i < scratchGuardBytes; ++i) scratchGuard[i] = static_cast<uint8_t>(0xA5 ^ i);
    allocTubeBuffers();
    allocFaceList();
    buildRayPathTable();
}

inline void setClock(uint32_t order, uint32_t row) {
    demoClock.order.store(order);
    demoClock.row.store(row);
}

inline bool scratchGuardIntact() {
    for (uint32_t i = 0; i < scratchGuardBytes; ++i)
        if (scratchGuard[i] != static_cast<uint8_t>(0xA5 ^ i)) return false;
    return true;
}

// The precalculations of scenes 0 and 1 over the prepared renderer, once.
inline void prepareScenes() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    prepareRenderer();
    precalcScene0();
    precalcScene1();
}
