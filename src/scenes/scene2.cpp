// Scene 2, orders 8 to 11: a pool of metaballs above a flat puddle inside a
// large rounded-cube room seen from within, rebuilt every frame and drawn
// from a circling camera. From order 10 two more blobs grow in, the camera
// jumps along its path and the spins reverse; the last rows of order 11
// cross-fade into the water planes with the second captions.
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/shared.h"
#include "scenes/surface.h"

#include "render/ops.h"
#include "texgen/bank.h"
#include "texgen/texture_slots.h"
#include "timeline/clock.h"
#include "scenes/driver.h"

#include <cmath>

BlobPoolState blobPool = {
    nullptr, 0.0f, 1.0f,
    {0.0f, 400.0f, 400.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // the target stays at the origin
};

namespace {

constexpr float fullStrength = 30.0f;  // blob strengths ramp 0 -> 30, one per tick

void setSeed(int32_t i, double x, double y, double z) {
    surfaceGrid.seeds[i] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

}  // namespace

void precalcScene2() {
    objectDefaults = {
        .shadeMode = shadeTexture,
        .texture = textureSlots[slotDisplacedClouds],
        .envTexture = lightMapTexture,
        .faceFlags = faceCullReversed,
        .uvMapping = uvKeep,
        .envAdditive = 1,
        .scaleX = toFixed(10.0), .scaleY = toFixed(10.0), .scaleZ = toFixed(10.0),
    };
    // Built from the seeds as they are at start-up: six at the centre.
    blobPool.roomObject = buildSurfaceObject(roomField);
}

void enterScene2() {
    setRayFalloff(9.0f);
    dressScratchSurface(0);
}

void stepScene2() {
    jitterCaptions();  // with the time before this step
    ++tickCount;
    double t = static_cast<double>(tickCount);
    uint8_t order = clockOrder();

    setSeed(0, 0.0, -10.0 * std::cos(t / 15.0), 10.0 * std::sin(t / 30.0));
    if (blobStrengthB < fullStrength) blobStrengthB += 1.0f;
    if (order >= 10) {
        if (blobStrengthA < fullStrength) blobStrengthA += 1.0f;
        blobPool.cameraSpin = 1.5f;
        blobPool.spinDir = -1.0f;
        surfaceGrid.seedCount = 6;
    } else {
        surfaceGrid.seedCount = 4;
    }
    setSeed(1, 0.0, 10.0 * std::sin(t / 15.0), 10.0 * std::cos(t / 30.0));
    setSeed(2, -10.0 * std::cos(t / 30.0), 10.0 * std::cos(t / 15.0), 0.0);
    setSeed(4, 10.0 * std::cos(t / 15.0), 10.0 * std::cos(t / 30.0), 0.0);
    setSeed(5, -10.0 * std::cos(t / 30.0), 10.0 * std::sin(t / 15.0), 0.0);
    setSeed(3, 0.0, -13.0, 0.0);  // the puddle's centre: a walk always starts there

    scratchObject->angleY = static_cast<float>(scratchObject->angleY + blobPool.spinDir * 0.04);
    blobPool.roomObject->angleY = static_cast<float>(blobPool.roomObject->angleY - blobPool.spinDir * 0.03);

    double spin = blobPool.cameraSpin;
    double a = t / 60.0 + spin;
    CameraRecord& camera = blobPool.camera;
    camera.eyeX = static_cast<float>(500.0 * std::cos(a));
    camera.eyeY = static_cast<float>(300.0 - 150.0 * std::cos(a));
    camera.eyeZ = static_cast<float>(250.0 * std::sin(a) + 300.0);
    camera.roll = static_cast<float>(std::sin(t / 30.0 + spin) * (10.0 * spin + 40.0));

    if (order >= 11 && clockRow() > 80) scratchObject->angleY = static_cast<float>(scratchObject->angleY + 0.06);
    if (order == 10) transitionFade = 0;
    stepTransition(transitionRules[2]);
}

void renderScene2() {
    rebuildScratchSurface(blobPoolField);
    setCamera(&blobPool.camera);
    updateCamera();

    resetFaceList();
    submitObject(blobPool.roomObject);
    sortFaceList();
    drawFaceList();
    darkenTopBottom();
    // The blobs are sorted and drawn on their own, always over room and bars.
    resetFaceList();
    submitObject(scratchObject);
    sortFaceList();
    drawFaceList();

    if (clockOrder() < 9) drawCaptionsA();
    drawTransitionPicture(transitionRules[2]);
    finishFrame();
}
