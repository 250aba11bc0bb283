// Scene 1, orders 4 to 7: the flight through the endless tube while a
// wobbling spiky ball approaches along the diagonal and swings about; from
// order 5 row 65 a cloud of sparkles around it strobes with the rows, at
// order 6 the tube turns round and the ball gets a kick, and the last rows
// of order 7 cross-fade into the water planes with the first captions. Its
// steps and renders already run during the end of scene 0.
#include "scenes/scene_list.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/scene_math.h"
#include "scenes/seek.h"
#include "scenes/shared.h"
#include "scenes/surface.h"

#include "render/ops.h"
#include "texgen/bank.h"
#include "texgen/texture_slots.h"
#include "timeline/clock.h"
#include "scenes/driver.h"

#include <cmath>
#include <cstring>

MeshObject* sparkCloud;
int32_t cloudVisible = 0;
const MeshObject emptyObjectSource = {};

namespace {

MeshObject* spikyBall;

int32_t strobeCounter = 0;
double ballPhase = 0.0;
double approach = 2000.0;  // shrinks by 1.1 % per tick, never reset
int32_t spinKick = 0;
int32_t scene1Cleared = 0;
// The roll follows ballPhase at every step.
CameraRecord scene1Camera = {0.0f, 0.0f, 1200.0f, 0.0f, 0.0f, 0.0f, 0.0f};

constexpr int32_t patchFirstColumn = 236;  // texture 22: columns 236..255 from 21

}  // namespace

void precalcScene1() {
    objectDefaults = {
        .shadeMode = shadeTextureAndEnv,
        .texture = textureSlots[slotGoldClouds],
        .envTexture = lightMapTexture,
        .faceFlags = faceCullBack,
        .deformer = wobbleDeformerA,
        .uvMapping = uvKeep,
        .envAdditive = 1,
        .scaleX = toFixed(1.5), .scaleY = toFixed(1.5), .scaleZ = toFixed(1.5),
        .pointTexture = textureSlots[slotBandedClouds],
    };
    spikyBall = buildSurfaceObject(spikyBallField);

    buildTube(0);

    objectDefaults.deformer = wobbleDeformerA;
    objectDefaults.pointTexture = textureSlots[slotWarmFlare];
    sparkCloud = createObject(&emptyObjectSource, 20, sourceKindObject);
    cubeScatterRange = 800;
    scatterPointsInCube(sparkCloud);
    sparkCloud->positionX = sparkCloud->positionY = sparkCloud->positionZ = 0;

    uint32_t* patched = textureSlots[slotDimChecker];
    const uint32_t* base = textureSlots[slotGoldClouds];
    const uint32_t* edge = textureSlots[slotTiledPlasma];
    std::memcpy(patched, base, textureSlotBytes);
    for (int32_t row = 0; row < 256; ++row)
        for (int32_t column = patchFirstColumn; column < 256; ++column)
            patched[row * 256 + column] = edge[row * 256 + column];
}

void enterScene1() {}

void stepScene1() {
    ++tickCount;
    double t = static_cast<double>(tickCount);
    uint8_t order = clockOrder();

    if (order >= 6) {
        ballPhase = 3.14;
        tubeReverseRequest = 1;
        if (spinKick == 0) {
            spikyBall->angleX = static_cast<float>(spikyBall->angleX + 4.0);
            spikyBall->angleZ = static_cast<float>(spikyBall->angleZ + 10.0);
            spinKick = 1;
        }
    }
    approach = approach * 0.989;
    advanceTube();
    advanceObjectPhase(spikyBall, 20);
    scene1Camera.roll = static_cast<float>(ballPhase);

    spikyBall->angleX = static_cast<float>(spikyBall->angleX + 0.03);
    spikyBall->angleY = static_cast<float>(spikyBall->angleY + 0.03);
    sparkCloud->angleX = static_cast<float>(sparkCloud->angleX - 0.023);
    sparkCloud->angleY = static_cast<float>(sparkCloud->angleY - 0.03);

    spikyBall->positionX = truncToFixed(std::sin(t / 50.0 * 3.0 + ballPhase) * 50.0 + approach);
    spikyBall->positionY = truncToFixed(std::sin(t / 50.0 * 5.0 + ballPhase) * 50.0 + approach);
    spikyBall->positionZ = truncToFixed(std::sin(t / 50.0 + ballPhase) * 50.0 + approach);
    sparkCloud->positionX = spikyBall->positionX;
    sparkCloud->positionY = spikyBall->positionY;
    sparkCloud->positionZ = spikyBall->positionZ;

    uint8_t row = clockRow();
    if (order == 5 && row > 64) {
        transitionFade = 0;
        ++strobeCounter;
        cloudVisible = (strobeCounter & (1 << (row & 7))) != 0 ? 1 : 0;
    }
    advanceObjectPhase(sparkCloud, 15);
    if (order == 6) {
        transitionFade = 0;
        cloudVisible = 1;
    }
    stepTransition(transitionRules[1]);
}

void renderScene1() {
    // Only the very first frame starts from black; later ones draw the tube
    // over the previous picture.
    if (scene1Cleared == 0) {
        clearRenderTarget();
        scene1Cleared = 1;
    }
    setCamera(&scene1Camera);
    updateCamera();

    fillShadeMode = 0;
    fillAddToTarget = 0;
    fillEnvAdditive = 0;
    currentTexture = textureSlots[slotDimChecker];
    drawTube();
    darkenLeftRight();

    resetFaceList();
    submitObject(spikyBall);
    if (cloudVisible == 1) submitObject(sparkCloud);
    sortFaceList();
    drawFaceList();

    drawTransitionPicture(transitionRules[1]);
    finishFrame();
}

#ifndef KELVARIN_SIZE_BUILD
const StateRegion scene1State[] = {
    {&spikyBall, sizeof spikyBall},     {&strobeCounter, sizeof strobeCounter}, {&ballPhase, sizeof ballPhase},
    {&approach, sizeof approach},       {&spinKick, sizeof spinKick},           {&scene1Cleared, sizeof scene1Cleared},
    {&scene1Camera, sizeof scene1Camera},
};
const int scene1StateCount = int(sizeof scene1State / sizeof scene1State[0]);
#endif
