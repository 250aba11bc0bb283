// Shared by the tests of scenes 2 to 8: the renderer set up over a private
// arena with a zero texture bank (as at the start of the show before any
// texture exists), the late scenes' precalculations in the worker's order,
// and the demo clock set by hand.
#pragma once

#include "render/mesh.h"
#include "render/ops.h"
#include "render/setup.h"
#include "scenes/scene_list.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/shared.h"
#include "scenes/surface.h"
#include "shell/settings.h"
#include "texgen/bank.h"
#include "timeline/arena.h"
#include "timeline/clock.h"
#include "timeline/driver.h"

#include <cstdint>
#include <cstdlib>

inline void setLateClock(uint32_t order, uint32_t row) {
    demoClock.order.store(order);
    demoClock.row.store(row);
}

// Once for the whole test program: the bank, the renderer, and the objects
// of scenes 2, 3, 4 and 7 plus a stand-in for scene 1's spark cloud (which
// scene 3 turns and draws).
inline void prepareLateScenes() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    // Without a display the presenter only takes the lock and skips the frame.
    InitializeCriticalSection(&displayLock);
    static uint8_t* bank = static_cast<uint8_t*>(std::calloc(textureBankBytes, 1));
    for (int i = 0; i < textureSlotCount; ++i) textureSlots[i] = reinterpret_cast<uint32_t*>(bank + i * textureSlotBytes);
    static uint8_t* work = static_cast<uint8_t*>(std::calloc(64u << 20, 1));
    workArena.next = work;
    initGeometryBuffers();
    initRenderer();
    buildSineTable();
    buildLightMap();
    createScratchObject();
    allocTubeBuffers();
    allocFaceList();
    buildRayPathTable();

    precalcScene4();
    precalcTextureAlpha();
    precalcScene2();
    precalcScene3();
    precalcScene4();
    precalcScene7();
    static MeshObject noGeometry = {};
    sparkCloud = createObject(&noGeometry, 20, sourceKindObject);
}

// Whether any face of the object is in the face list as last sorted.
inline bool faceListHolds(const MeshObject* object) {
    for (int32_t i = 0; i < faceList.count; ++i) {
        const MeshFace* face = faceList.first[i].face;
        if (face >= object->faces && face < object->faces + object->faceCount) return true;
    }
    return false;
}
