// Scene 4, orders 16 and 17: two layered wave-displaced planes make a water
// surface, an additive environment-mapped ball tumbles above it with light
// rays streaming from the screen centre, and the title sits in the middle
// over its subtractive shadow, shaking on the beat. Its steps and renders
// already run during the end of scene 3; scene 5 follows without a fade.
//
// The same start-up routine gives several textures of later scenes their
// alpha channels.
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/scene_math.h"
#include "scenes/shared.h"
#include "scenes/surface.h"

#include "render/ops.h"
#include "texgen/bank.h"
#include "texgen/texture_slots.h"
#include "timeline/clock.h"
#include "scenes/driver.h"

#include <cmath>

GlowBallState glowBall = {
    nullptr, 0, 0, 0, 0, 0, 0, 0,
    {0.0f, 0.0f, 800.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // never changed
};

namespace {

// The dimmed bands at the top and bottom of the frame.
constexpr int32_t dimTopLines = 30;     // lines 0..29
constexpr int32_t dimBottomFirst = 170;  // lines 170..199

bool inPulseWindow(uint8_t row) { return (row > 55 && row < 75) || (row > 110 && row < 130); }

void dimLines(int32_t first, int32_t end) {
    for (int32_t i = first * 320; i < end * 320; ++i) renderTarget[i] = (renderTarget[i] >> 2) & 0x3F3F3F3Fu;
}

}  // namespace

void precalcScene4() {
    objectDefaults = {
        .shadeMode = shadeTexture,
        .texture = textureSlots[slotSoftDots],
        .envTexture = lightMapTexture,
        .faceFlags = faceCullBack,
        .uvMapping = uvSpherical,
        .envAdditive = 1,
        .scaleX = toFixed(2.0), .scaleY = toFixed(2.0), .scaleZ = toFixed(2.0),
    };
    // The worker runs this twice; the second object replaces the first.
    glowBall.ball = buildSurfaceObject(smallBallField);
    glowBall.ball->angleY = 180.0f;
    // Alpha is ORed in from colours that stay as they are, so a second run
    // changes nothing more.
    makeAlphaFromBrightness(textureSlots[slotWaterCells], textureSlots[slotWaterCells]);
    makeAlphaFromBrightness(textureSlots[slotGoldClouds], textureSlots[slotHueTurnedCells]);
    makeAlphaFromBrightness(textureSlots[slotSoftDots], textureSlots[slotSoftDots]);
    makeAlphaFromBrightness(textureSlots[slotOrangeClouds], textureSlots[slotOrangeClouds]);
}

void enterScene4() {
    setRayFalloff(7.0f);
    sceneCounter = 0;
}

void stepScene4() {
    uint32_t tick = tickCount;
    double t = static_cast<double>(tick);
    double c = static_cast<double>(sceneCounter);

    // The water without the captions' jitter: scene 4 draws no caption
    // random numbers.
    driftWaterCameras();
    advanceSurfaceTime();

    MeshObject* ball = glowBall.ball;
    ball->angleX = static_cast<float>(ball->angleX + 0.03);
    ball->angleY = static_cast<float>(ball->angleY - 0.02);
    ball->angleZ = static_cast<float>(ball->angleZ + 0.01);
    ball->positionX = truncToFixed(30.0 * std::cos(t / 30.0) - 400.0);
    ball->positionY = truncToFixed(30.0 * std::sin(t / 20.0) + 100.0);
    ball->positionZ = truncToFixed(30.0 * std::cos(t / 20.0) + 2.0 * c);

    // The title shakes only in the pulse windows and keeps its last offsets
    // elsewhere.
    if (clockOrder() >= 16 && inPulseWindow(clockRow())) {
        // Both titles shake on the same ticks ((t + 16) % 4 is t % 4).
        if (tick % 4 == 1) {
            glowBall.titleJitterX1 = randomSpread(10);
            glowBall.titleJitterY1 = randomSpread(10);
            glowBall.titleJitterX2 = randomSpread(10);
            glowBall.titleJitterY2 = randomSpread(10);
        }
    }
    glowBall.titleScale1 = truncToInt32(std::sin(t / 30.0) * 4096.0);
    glowBall.titleScale2 = truncToInt32(std::sin(3.14 - t / 30.0) * 8192.0);

    ++sceneCounter;
    ++tickCount;
}

void renderScene4() {
    drawWaterPlanes();

    // The ball's texture is slot 1 read from ballTexOffset texels on, so it
    // appears shifted along u (and its last row reads into slot 2).
    loadObjectDefaults(glowBall.ball);
    if (tickCount % 16 == 0) glowBall.ballTexOffset = (sceneRand() % 16) * 16;
    objectDefaults.texture = textureSlots[slotSoftDots] + glowBall.ballTexOffset;
    objectDefaults.addToTarget = 1;
    applyObjectDefaults(glowBall.ball);

    dimLines(0, dimTopLines);
    dimLines(dimBottomFirst, 200);

    resetFaceList();
    setCamera(&glowBall.camera);
    updateCamera();
    submitObject(glowBall.ball);
    sortFaceList();
    drawFaceList();

    applyLightRays(160, 100);
    applyAlphaGlow();

    drawSprite(textureSlots[slotFaintText], renderTarget,
               160 + glowBall.titleJitterX2, 100 + glowBall.titleJitterY2, 0, 70, 192,
               102, 192, 35, toFixed(1.5) + glowBall.titleScale2, 1);
    drawSprite(textureSlots[slotTextBlock0], renderTarget,
               160 + glowBall.titleJitterX1, 100 + glowBall.titleJitterY1, 0, 70, 192,
               102, 192, 35, fixedOne + glowBall.titleScale1, 0);
    finishFrame();
}
