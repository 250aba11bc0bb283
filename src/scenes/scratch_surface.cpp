// The scratch mesh as the per-frame surface of scenes 2 and 5, and as the
// builder's output that the precalculations copy into objects of their own.
#include "scenes/scene_state.h"

#include "scenes/surface.h"

#include "render/ops.h"
#include "texgen/bank.h"
#include "texgen/texture_slots.h"

namespace {

// All 5000 face slots, so that the material reaches every face a later
// build may write.
constexpr int32_t scratchSlots = 5000;

}  // namespace

void dressScratchSurface(int32_t addToTarget) {
    MeshObject* surface = scratchObject;
    surface->vertexCount = scratchSlots;
    surface->faceCount = scratchSlots;
    surface->positionX = surface->positionY = surface->positionZ = 0;
    loadObjectDefaults(surface);
    objectDefaults.addToTarget = addToTarget;
    objectDefaults.envAdditive = 1;
    objectDefaults.faceFlags = 1;
    objectDefaults.texture = textureSlots[slotLitCubes];
    applyObjectDefaults(surface);
}

MeshObject* buildSurfaceObject(FieldRoutine field) {
    surfaceGrid.fieldCallback = field;
    buildImplicitSurface();
    return createObject(scratchObject, 0, sourceKindObject);
}

void rebuildScratchSurface(FieldRoutine field) {
    surfaceGrid.fieldCallback = field;
    buildImplicitSurface();
    computeObjectNormals(scratchObject, 0);
}
