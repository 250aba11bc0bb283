// Scene 0, orders 0 to 3: the emblem intro. At start-up a flat emblem of
// three triangles is rendered once over texture 12 and baked, blurred, back
// into it. During the scene that image glows in the middle of a black frame
// behind two subtractive masks (textures 19 and 20) that fade from order 1
// on, ten coloured horizontal light bands scroll across the picture, and a
// ray-cast plane flashes in twice per pattern. The last rows of order 3
// cross-fade into scene 1.
#include "scenes/scene_list.h"
#include "scenes/scene_math.h"
#include "scenes/seek.h"
#include "scenes/shared.h"

#include "render/ops.h"
#include "texgen/bank.h"
#include "texgen/texture_slots.h"
#include "texgen/layers.h"
#include "timeline/clock.h"
#include "scenes/driver.h"

#include <cmath>

namespace {

// The emblem: 9 vertices (world units) and 3 faces plus the terminator.
constexpr int32_t emblemWords[] = {
    9, 4,
    toFixed(44), toFixed(-93), 0,
    toFixed(44), toFixed(97), 0,
    toFixed(7), toFixed(97), 0,
    toFixed(4), toFixed(77), 0,
    toFixed(-1), toFixed(97), 0,
    toFixed(-45), toFixed(97), 0,
    toFixed(17), toFixed(5), 0,
    toFixed(13), toFixed(25), 0,
    toFixed(-36), toFixed(25), 0,
    6, 7, 8,
    0, 1, 2,
    3, 4, 5,
    0, 0, 0,
};

MeshObject* emblemObject;

CameraRecord scene0Camera = {0.0f, 0.0f, 800.0f, 0.0f, 0.0f, 0.0f, 0.0f};
const CameraRecord bakeCamera = {0.0f, 0.0f, 1000.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// The baked block: 190 x 190 pixels at x 65..254, y 5..194 of the frame
// become texels u 0..189, v 0..189 of texture 12.
constexpr int32_t bakeSize = 190, bakeLeft = 65, bakeTop = 5;

// trunc(sin(k * 3.14 / 20) * 255) inside the pulse windows, 0 elsewhere.
int32_t flashFor(uint8_t row) {
    int32_t k;
    if (row > 55 && row < 75) {
        k = row - 55;
    } else if (row > 110 && row < 130) {
        k = row - 110;
    } else {
        return 0;
    }
    return truncToInt32(std::sin(k * 3.14 / 20.0) * 255.0);
}

void fadeMasks() {
    uint32_t* corner = textureSlots[slotWhite];
    uint32_t faded = corner[0];
    fadePixelsByOne(&faded, 1);
    corner[0] = corner[1] = corner[256] = corner[257] = faded;
    uint32_t* mask = textureSlots[slotContrastMask];
    for (int32_t v = 0; v < 128; ++v) fadePixelsByOne(mask + v * 256, 128);
}

}  // namespace

EmblemIntroState emblemIntro = {};

void drawLightBands() {
    for (const LightBand& band : emblemIntro.bands) {
        // A negative position wraps through 2^32 before the modulo, so the
        // band jumps instead of wrapping smoothly at the top.
        int32_t y = truncToInt32(band.position);
        for (int32_t i = 0; i < band.thickness; ++i) {
            y = static_cast<int32_t>((static_cast<uint32_t>(y) + 1u) % 200u);
            addColourToPixels(renderTarget + y * 320, 320, band.colour);
        }
    }
}

void precalcScene0() {
    transitionFade = 0;
    for (LightBand& band : emblemIntro.bands) {
        int32_t r1 = sceneRand();
        int32_t r2 = sceneRand();
        band.colour = textureSlots[slotWaterCells][(r1 % 256) * 256 + r2 % 256];
        band.position = static_cast<float>(sceneRand() % 200);
        int32_t r4 = sceneRand();
        int32_t r5 = sceneRand();
        band.speed = static_cast<float>((static_cast<float>(r4 % 100) * 1.5 / 100.0 + 2.0) * (r5 % 2 == 1 ? 1.0 : -1.0));
        band.thickness = (sceneRand() % 100) * 15 / 100 + 5;
    }

    objectDefaults = {
        .shadeMode = shadeTextureAndEnv,
        .texture = textureSlots[slotDisplacedClouds],
        .envTexture = lightMapTexture,
        .faceFlags = faceCullNone,
        .uvMapping = uvKeep,
        .envAdditive = 1,
        .scaleX = toFixed(3.25), .scaleY = toFixed(4.0), .scaleZ = toFixed(3.0),
        .pointTexture = textureSlots[slotBandedClouds],
    };
    emblemObject = createObject(emblemWords, 0, sourceKindMesh);
    emblemObject->positionX = toFixed(-25);
    emblemObject->positionY = toFixed(-27);
    emblemObject->positionZ = toFixed(250);

    // The frame is still black: the old texture 12, shrunk, with the emblem
    // drawn over it.
    drawSprite(textureSlots[slotBrightRing], renderTarget, 160, 100, 0, 0, 255, 255, 255, 255, toFixed(0.6875), 0);
    resetFaceList();
    setCamera(&bakeCamera);
    updateCamera();
    submitObject(emblemObject);
    sortFaceList();
    drawFaceList();
    uint32_t* baked = textureSlots[slotBrightRing];
    for (int32_t v = 0; v < bakeSize; ++v)
        for (int32_t u = 0; u < bakeSize; ++u) baked[v * 256 + u] = renderTarget[(bakeTop + v) * 320 + bakeLeft + u];
    textureLayers[0].texels = baked;
    boxBlur(&textureLayers[0], 1.5f);
}

void enterScene0() { transitionFade = 0; }

void stepScene0() {
    double t = static_cast<double>(tickCount);
    scene0Camera.eyeX = static_cast<float>(128 - truncToInt32(std::cos(t / 50.0) * -650.0));
    scene0Camera.eyeY = static_cast<float>(128 - truncToInt32(std::sin(t / 50.0) * -650.0));
    scene0Camera.eyeZ = static_cast<float>(1700 - truncToInt32(std::cos(t / 50.0) * -150.0));
    scene0Camera.targetX = 128.0f;
    scene0Camera.targetY = 128.0f;
    scene0Camera.roll = static_cast<float>(scene0Camera.roll + 0.4);
    ++tickCount;

    for (LightBand& band : emblemIntro.bands) band.position += band.speed;

    uint8_t order = clockOrder();
    uint8_t row = clockRow();
    if (order >= 3 && row > 54)
        for (LightBand& band : emblemIntro.bands) ++band.thickness;
    if (order == 2) {
        if (row > 105) emblemIntro.backgroundSway = 0x8000;
        if (row > 115) emblemIntro.backgroundSway = 0x4000;
    } else if (order == 1) {
        if (row > 105) emblemIntro.backgroundSway = -0x4000;
        if (row > 115) emblemIntro.backgroundSway = 0;
    }

    stepTransition(transitionRules[0]);
    order = clockOrder();
    row = clockRow();

    emblemIntro.flashLevel = flashFor(row);
    if (order >= 1) fadeMasks();
}

void renderScene0() {
    clearRenderTarget();
    drawSprite(textureSlots[slotBrightRing], renderTarget,
               160, 100, 0, 0, 188, 188, 130, 98, fixedOne + emblemIntro.backgroundSway,
               0);
    drawSprite(textureSlots[slotContrastMask], renderTarget, 160, 100, 0, 0, 127, 127, 128, 100, fixedOne, 1);
    drawSprite(textureSlots[slotWhite], renderTarget, 160, 100, 0, 0, 1, 1, 128, 100, fixedOne, 1);

    setCamera(&scene0Camera);
    updateCamera();
    surfaceWaves = 0;
    swapRenderTarget();
    drawPlaneSurface(textureSlots[slotHueClouds], 0);
    swapRenderTarget();
    crossFade(offscreenFrame, renderTarget, renderTarget, emblemIntro.flashLevel);

    drawLightBands();
    drawTransitionPicture(transitionRules[0]);
    finishFrame();
}

#ifndef KELVARIN_SIZE_BUILD
const StateRegion scene0State[] = {
    {&emblemObject, sizeof emblemObject},
    {&scene0Camera, sizeof scene0Camera},
};
const int scene0StateCount = int(sizeof scene0State / sizeof scene0State[0]);
#endif
