// The pair of layered water planes: texture 0 seen from one camera, then
// modulated by itself seen from a second, both cameras drifting and rolling.
#include "scenes/shared.h"

#include "render/ops.h"
#include "texgen/bank.h"
#include "texgen/texture_slots.h"

#include <cmath>

CameraRecord waterCameraA = {0.0f, 0.0f, 400.0f, 100.0f, 50.0f, 0.0f, 0.0f};
CameraRecord waterCameraB = {0.0f, 0.0f, 600.0f, 130.0f, 0.0f, 60.0f, 100.0f};
int32_t sceneCounter = 0;

// Each plane needs its own camera set and updated before the draw. The order matters, because the
// second draw, flag 1, modulates what the first has left.
void drawWaterPlanes() {
    setCamera(&waterCameraA);
    updateCamera();
    drawPlaneSurface(textureSlots[slotWaterCells], 0);
    setCamera(&waterCameraB);
    updateCamera();
    drawPlaneSurface(textureSlots[slotWaterCells], 1);
}

void driftWaterCameras() {
    double c = static_cast<double>(sceneCounter);
    surfaceTimeStep = 0.03f;
    surfaceWaves = 1;
    waterCameraA.roll = static_cast<float>(waterCameraA.roll + 1.5);
    waterCameraB.roll = static_cast<float>(waterCameraB.roll - 1.8);
    // The sine and cosine give a change per call, not a position. If sceneCounter rises by one per
    // call, eyeX swings between about 0 and 280, and eyeY about 140 either side of its start, over
    // some 440 calls (2 pi times 70).
    waterCameraA.eyeX = static_cast<float>(waterCameraA.eyeX + 2.0 * std::sin(c / 70.0));
    waterCameraB.eyeY = static_cast<float>(waterCameraB.eyeY - 2.0 * std::cos(c / 70.0));
}

void stepWaterPlanes() {
    driftWaterCameras();
    jitterCaptions();
}

void stepWaterInterlude() {
    stepWaterPlanes();
    scratchObject->angleY = static_cast<float>(scratchObject->angleY + 0.04);
}

void drawWaterCaptionsA() {
    drawWaterPlanes();
    drawCaptionsA();
}

void drawWaterCaptionsB() {
    drawWaterPlanes();
    drawCaptionsB();
}
