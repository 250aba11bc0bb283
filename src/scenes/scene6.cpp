// Scene 6, orders 22 and 23: a fast flight through two layered ray-cast
// tunnels (texture 0, modulated by texture 11 whose alpha glows) with light
// rays streaming from a drifting point. Its steps already run from order 21
// row 101, during scene 5's fade; its last rows cross-fade into scene 7.
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/scene_math.h"
#include "scenes/shared.h"

#include "render/ops.h"
#include "texgen/bank.h"
#include "texgen/texture_slots.h"
#include "timeline/clock.h"
#include "scenes/driver.h"

#include <cmath>

LightTunnelState lightTunnel = {
    {0.0f, 0.0f, 800.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 800.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    160,
    100,
};

namespace {

float truncated(double value) { return static_cast<float>(truncToInt32(value)); }

}  // namespace

void enterScene6() { setRayFalloff(7.5f); }

void stepScene6() {
    ++tickCount;
    double t = static_cast<double>(tickCount);

    // The cameras fly on along z and never stop.
    CameraRecord& a = lightTunnel.cameraA;
    a.targetY = truncated(150.0 * std::sin(0.6 * t / 15.0 + 1.0));
    a.targetX = truncated(100.0 * std::cos(t / 15.0 - 1.0));
    a.eyeY = truncated(-300.0 * std::sin(t / 15.0));
    a.eyeX = truncated(-300.0 * std::cos(0.5 * t / 15.0));
    a.eyeZ += 300.0f;
    a.targetZ += 300.0f;
    a.roll -= 2.0f;

    CameraRecord& b = lightTunnel.cameraB;
    b.targetY = truncated(100.0 * std::sin(0.7 * t / 30.0));
    b.targetX = truncated(100.0 * std::cos(t / 30.0 + 3.14));
    b.eyeY = truncated(-300.0 * std::sin(t / 15.0 + 3.14));
    b.eyeX = truncated(-300.0 * std::cos(0.9 * t / 15.0));
    b.eyeZ += 400.0f;
    b.targetZ += 400.0f;
    b.roll += 2.0f;

    lightTunnel.rayOriginX = 160 - truncToInt32(-50.0 * std::sin(0.6 * t / 15.0 + 1.0));
    lightTunnel.rayOriginY = 100 - truncToInt32(-50.0 * std::cos(t / 15.0 - 1.0));

    if (clockOrder() >= 23 && clockRow() < 20) transitionFade = 0;
    stepTransition(transitionRules[6]);
}

void renderScene6() {
    setCamera(&lightTunnel.cameraA);
    updateCamera();
    drawCylinderSurface(textureSlots[slotWaterCells], 0);
    setCamera(&lightTunnel.cameraB);
    updateCamera();
    drawCylinderSurface(textureSlots[slotHueTurnedCells], 1);
    // Texture 11 carries the alpha made from texture 16's brightness.
    applyLightRays(lightTunnel.rayOriginX, lightTunnel.rayOriginY);
    applyAlphaGlow();
    darkenTopBottom();
    drawTransitionPicture(transitionRules[6]);
    finishFrame();
}
