// Shared by the tests of scenes 2 to 8: the scene tests' renderer over a
// private arena with a zero texture bank (scene_fixture.h), and all nine
// scenes' precalculations in the worker's order.
#pragma once

#include "scene_fixture.h"

#include "render/ops.h"
#include "scenes/scene_list.h"
#include "scenes/scene_state.h"
#include "scenes/shared.h"
#include "scenes/surface.h"
#include "scenes/driver.h"

#include <cstdint>

// Once for the whole test program.
inline void prepareLateScenes() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    prepareRenderer();
    for (void (*precalculate)() : scenePrecalculations) precalculate();
}

// Whether any face of the object is in the face list as last sorted.
inline bool faceListHolds(const MeshObject* object) {
    for (int32_t i = 0; i < faceList.count; ++i) {
        const MeshFace* face = faceList.first[i].face;
        if (face >= object->faces && face < object->faces + object->faceCount) return true;
    }
    return false;
}
