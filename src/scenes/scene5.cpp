// Scene 5, orders 18 to 21: over a ray-cast floor three merging rounded
// cubes, rebuilt every frame, tumble on the left of the screen (on the right
// from order 20) while the seven greeting lines of texture 26 (27 from order
// 20) wobble in a column beside them. The lines grow in during order 18 and
// shrink away after row 64 of order 21; the last rows of order 21
// cross-fade into scene 6.
//
// The build keeps the seedCount of 6 that scene 2 left, so seeds 3, 4 and 5
// still start walks from their last scene-2 positions.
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

CubeTrioState cubeTrio = {
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    0.0f, 0.0f, 0.0f, 0.0f,
    {0.0f, 0.0f, 600.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 400.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // never changed
};

namespace {

constexpr int32_t textLines = 7;
constexpr uint8_t secondHalfOrder = 20;  // cubes and text change sides, texture 27

}  // namespace

void enterScene5() {
    setRayFalloff(9.0f);
    transitionFade = 0;
    scratchObject->angleX = scratchObject->angleY = scratchObject->angleZ = 0.0f;
    dressScratchSurface(1);
    for (float& level : cubeTrio.lineLevel) level = 1.0f;
}

void stepScene5() {
    ++tickCount;
    uint32_t tick = tickCount;
    uint8_t order = clockOrder();

    // Before order 20 the camera's time jumps by 112 every 16 ticks.
    uint32_t cameraTime;
    if (order < secondHalfOrder) {
        cameraTime = tick / 16 * 112;
        scratchObject->positionX = toFixed(-200.0);
    } else {
        cameraTime = tick;
        scratchObject->positionX = toFixed(200.0);
    }
    scratchObject->angleX = static_cast<float>(scratchObject->angleX + 0.06);
    scratchObject->angleY = static_cast<float>(scratchObject->angleY + 0.02);

    double a = static_cast<double>(cameraTime) / 50.0;
    CameraRecord& camera = cubeTrio.camera;
    camera.targetY = static_cast<float>(truncToInt32(400.0 * std::sin(a)));
    camera.targetX = static_cast<float>(truncToInt32(400.0 * std::cos(a)));
    camera.eyeZ = static_cast<float>(700 - truncToInt32(-150.0 * std::cos(a)));

    double b = static_cast<double>(tick) / 30.0;
    SurfaceSeed* seeds = surfaceGrid.seeds;
    seeds[0] = {0.0f, 0.0f, 0.0f};
    seeds[1] = {static_cast<float>(2.5 * std::sin(b)), static_cast<float>(5.0 * std::cos(b)),
                static_cast<float>(2.5 * std::sin(b) + 6.0)};
    seeds[2] = {static_cast<float>(2.5 * std::cos(b) + 6.5), static_cast<float>(5.0 * std::cos(b)), 0.0f};

    uint8_t row = clockRow();
    if (order == 18) {
        // Line i starts at 0.075 i and reaches 1.0 at row 80 - 6 i.
        for (int32_t i = 0; i < textLines; ++i) {
            double level = static_cast<float>((row >> 1) + 3 * i) * 0.025;
            cubeTrio.lineLevel[i] = static_cast<float>(level < 1.0 ? level : 1.0);
        }
    }
    if (order >= 21 && row > 64) {
        double level = 1.0 - ((row - 64) / 2) * 0.03;
        for (float& l : cubeTrio.lineLevel) l = static_cast<float>(level > 0.0 ? level : 0.0);
    }
    stepTransition(transitionRules[5]);

    cubeTrio.lineAngle1 = static_cast<float>(cubeTrio.lineAngle1 + 0.1);
    cubeTrio.lineAngle2 = static_cast<float>(cubeTrio.lineAngle2 - 0.1);
    cubeTrio.lineAngle3 = static_cast<float>(cubeTrio.lineAngle3 - 0.1);
    cubeTrio.lineAngle4 = static_cast<float>(cubeTrio.lineAngle4 - 0.06);
}

void renderScene5() {
    setCamera(&cubeTrio.camera);
    updateCamera();
    surfaceWaves = 0;
    drawPlaneSurface(textureSlots[slotOrangeClouds], 0);
    darkenTopBottom();

    resetFaceList();
    rebuildScratchSurface(cubeTrioField);
    setCamera(&cubeTrio.cubeCamera);
    updateCamera();
    submitObject(scratchObject);
    sortFaceList();
    drawFaceList();

    bool secondHalf = clockOrder() >= secondHalfOrder;
    const uint32_t* text = textureSlots[secondHalf ? slotTextBlock4 : slotTextBlock3];
    double base = secondHalf ? 140.0 : 0.0;
    for (int32_t i = 0; i < textLines; ++i) {
        double di = static_cast<double>(i);
        float h = static_cast<float>(std::sin(di - cubeTrio.lineAngle1 + 3.14) * 0.3 + 1.0);
        float w = static_cast<float>(std::sin(di / 1.5 + cubeTrio.lineAngle2) * 0.1 + 1.0);
        float wob = static_cast<float>(std::sin(3.0 * di - cubeTrio.lineAngle3 - 1.57) * 4096.0);
        float shift = static_cast<float>(std::sin(1.5 * di + cubeTrio.lineAngle4 + 1.57) * 1.5);
        double scale = (static_cast<float>(glowBall.titleScale2 + fixedOne) + double(wob)) * cubeTrio.lineLevel[i];
        // Levels of 0 give scale 0: the line is not drawn.
        drawSprite(text, renderTarget, truncToInt32(base + 110.0 + shift), 20 + 25 * i, 0, 8 + 32 * i, 192,
                   40 + 32 * i, truncToInt32(128.0 * w), truncToInt32(25.0 * h), truncToInt32(scale), 0);
    }

    drawTransitionPicture(transitionRules[5]);
    finishFrame();
}
