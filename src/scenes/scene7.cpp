// Scene 7, orders 24 to 27. First (orders 24 and 25) the camera circles in
// an environment-mapped rounded room where two additive light pillars with
// falling sparks stand either side of a faceted ball orbiting the centre.
// Around the change to order 26 the camera dollies in and out, hiding the
// cut to the second set: a huge sky sphere over a floor slab, with a glowing
// wobbling ball, the faceted ball and a spark cloud orbiting together while
// the camera's path tilts and flattens. The last rows of order 27 cross-fade
// into scene 8. Its steps and renders already run during scene 6's fade.
#include "scenes/scene_list.h"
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

PillarsState pillars = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
    {0.0f, 0.0f, 700.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

namespace {

constexpr uint8_t skyOrder = 26;  // the room set gives way to the sky set
constexpr int32_t pillarSparks = 20;
constexpr int32_t cloudSparks = 25;

void setScale(double x, double y, double z) {
    objectDefaults.scaleX = toFixed(x);
    objectDefaults.scaleY = toFixed(y);
    objectDefaults.scaleZ = toFixed(z);
}

MeshObject* makePillar(MeshObject* source) {
    MeshObject* pillar = createObject(source, pillarSparks, sourceKindObject);
    scatterPointsInDisc(pillar);
    return pillar;
}

}  // namespace

// The objects that get a whole material are given a whole record (the
// fields left out are zero); the copies in between change only the fields
// they name and keep the others.
void precalcScene7() {
    ObjectDefaults& d = objectDefaults;
    objectDefaults = {
        .shadeMode = shadeTexture,
        .addToTarget = 1,
        .texture = textureSlots[slotBandedClouds],
        .envTexture = lightMapTexture,
        .faceFlags = faceCullNone,
        .deformer = wobbleDeformerB,
        .uvMapping = uvSpherical,
        .envAdditive = 1,
        .scaleX = toFixed(3.0), .scaleY = toFixed(3.0), .scaleZ = toFixed(3.0),
        .pointTexture = textureSlots[slotWarmFlare],
    };
    pillars.glowBall = buildSurfaceObject(ballField);

    d.addToTarget = 0;
    d.shadeMode = shadeTextureAndEnv;
    d.faceFlags = faceSingleEnvTexel | faceCullBack;
    d.texture = textureSlots[slotCyanClouds];
    setScale(2.0, 2.0, 2.0);
    pillars.facetBall = createObject(scratchObject, 0, sourceKindObject);

    objectDefaults = {
        .shadeMode = shadeTextureAndEnv,
        .texture = textureSlots[slotBumpyClouds],
        .envTexture = lightMapTexture,
        .faceFlags = faceCullReversed,
        .uvMapping = uvKeep,
        .envAdditive = 1,
        .scaleX = toFixed(8.0), .scaleY = toFixed(8.0), .scaleZ = toFixed(8.0),
    };
    pillars.room = buildSurfaceObject(roomField);

    d.texture = textureSlots[slotGoldClouds];
    d.shadeMode = shadeTexture;
    d.faceFlags = faceCullBack;
    setScale(8.0, 2.0, 8.0);
    pillars.floorSlab = createObject(scratchObject, 0, sourceKindObject);
    pillars.floorSlab->positionY = toFixed(-600.0);

    objectDefaults = {
        .shadeMode = shadeTexture,
        .texture = textureSlots[slotDarkPlasma],
        .envTexture = lightMapTexture,
        .faceFlags = faceCullReversed,
        .uvMapping = uvCylindrical,
        .envAdditive = 1,
        .scaleX = toFixed(15.0), .scaleY = toFixed(15.0), .scaleZ = toFixed(15.0),
    };
    pillars.skySphere = buildSurfaceObject(smallBallField);

    objectDefaults = {
        .shadeMode = shadeTexture,
        .addToTarget = 1,
        .texture = textureSlots[slotTwoPlasmas],
        .envTexture = lightMapTexture,
        .faceFlags = faceCullNone,
        .uvMapping = uvCylindrical,
        .envAdditive = 1,
        .scaleX = toFixed(2.0), .scaleY = toFixed(10.0), .scaleZ = toFixed(2.0),
        .pointTexture = textureSlots[slotWarmFlare],
    };
    surfaceGrid.fieldCallback = pillarField;
    buildImplicitSurface();
    pillars.pillarU = makePillar(scratchObject);
    pillars.pillarV = makePillar(scratchObject);

    d.deformer = wobbleDeformerA;
    d.pointTexture = textureSlots[slotWarmFlare];
    pillars.sparkCloud = createObject(&emptyObjectSource, cloudSparks, sourceKindObject);
    cubeScatterRange = 800;
    scatterPointsInCube(pillars.sparkCloud);
}

// The tube is not drawn again; rebuilding it only draws numbers from the
// renderer's generator, which moves the respawn points of the sparks.
void enterScene7() {
    setRayFalloff(7.0f);
    buildTube(1);
}

void stepScene7() {
    ++tickCount;
    ++pillars.stepCount;
    double t = static_cast<double>(tickCount);
    double n = static_cast<double>(pillars.stepCount);
    PillarsState& p = pillars;

    advanceObjectPhase(p.glowBall, 30);
    advanceObjectPhase(p.sparkCloud, 15);
    advanceObjectPhase(p.facetBall, 30);

    uint8_t order = clockOrder();
    uint8_t row = clockRow();
    // The dolly's sine bump of 500 units around the cut to order 26.
    if ((order == 25 && row > 100) || (order == 26 && row < 20)) {
        transitionFade = 0;
        p.dollyPhase = row > 100 ? row - 100 : row + 20;
        p.dolly = static_cast<float>(500.0 * std::sin(p.dollyPhase * 3.14 / 40.0));
        if (p.lift < 1.0f) p.lift = static_cast<float>(p.lift + 0.01);
    }
    CameraRecord& camera = p.camera;
    if (order < skyOrder) {
        double d = 700.0 - p.dolly;
        camera.eyeX = static_cast<float>(d * std::sin(n / 20.0 + 0.3));
        camera.eyeY = static_cast<float>(d * std::cos(n / 20.0 + 0.3));
        camera.eyeZ = static_cast<float>(d * std::sin(n / (5.0 * p.lift + 15.0) + 0.3));
    } else {
        p.sway = static_cast<float>(100.0 * std::sin(n / 90.0));
        camera.eyeX = static_cast<float>((700.0 - p.dolly + p.sway) * std::sin(n / 20.0 + 0.3));
        if (p.squash > 0.01) p.squash = static_cast<float>(p.squash - 0.01);
        camera.eyeY = static_cast<float>((700.0 - p.dolly) * std::cos(n / 20.0 + 0.3) * p.squash);
        camera.eyeZ = static_cast<float>((700.0 - p.dolly + p.sway) * std::sin(n / 20.0 + 1.57 * p.tilt + 0.3));
        if (p.tilt < 1.0f) p.tilt = static_cast<float>(p.tilt + 0.01);
        camera.roll = static_cast<float>(30.0 * p.tilt * std::sin(n / 30.0));
        if (p.dolly > -200.0f) p.dolly -= 1.0f;
    }
    camera.targetX = static_cast<float>(50.0 * std::cos(n / 30.0));
    camera.targetY = static_cast<float>(30.0 * std::sin(n / 30.0));
    camera.targetZ = static_cast<float>(-10.0 * std::cos(n / 15.0));

    p.glowBall->angleX = static_cast<float>(p.glowBall->angleX + 0.018);
    p.glowBall->angleY = static_cast<float>(p.glowBall->angleY + 0.04);
    p.glowBall->positionX = truncToFixed(50.0 * std::sin(t / 15.0));
    p.glowBall->positionY = 0;
    p.glowBall->positionZ = truncToFixed(-50.0 * std::cos(t / 15.0));
    p.facetBall->positionX = truncToFixed(50.0 * std::sin(t / 15.0));
    p.facetBall->positionY = truncToFixed(50.0 * std::cos(t / 15.0));
    p.facetBall->positionZ = truncToFixed(-50.0 * std::cos(t / 15.0));
    p.facetBall->angleX = static_cast<float>(p.facetBall->angleX - 0.04);
    p.facetBall->angleY = static_cast<float>(p.facetBall->angleY + 0.03);

    stepTransition(transitionRules[7]);

    // The cloud rides the glowing ball's path with its axes rotated.
    p.sparkCloud->angleX = 0.0f;
    p.sparkCloud->angleY = static_cast<float>(p.sparkCloud->angleY - 0.033);
    p.sparkCloud->angleZ = 0.0f;
    p.sparkCloud->positionX = p.glowBall->positionY;
    p.sparkCloud->positionY = p.glowBall->positionZ;
    p.sparkCloud->positionZ = p.glowBall->positionX;
    p.floorSlab->angleY = static_cast<float>(p.floorSlab->angleY + 0.03);
    updateFallingParticles(p.pillarU);
    updateFallingParticles(p.pillarV);
    updateFallingParticles(p.pillarU);
    updateFallingParticles(p.pillarV);
}

void renderScene7() {
    PillarsState& p = pillars;
    setCamera(&p.camera);
    updateCamera();
    drawPlaneSurface(textureSlots[slotTwoPlasmas], 0);  // the backdrop

    uint8_t order = clockOrder();
    if (order < skyOrder) {
        resetFaceList();
        submitObject(p.room);
        p.pillarU->positionZ = toFixed(-600.0);
        sortFaceList();
        drawFaceList();
        darkenLeftRight();
        resetFaceList();
        submitObject(p.pillarU);
        p.pillarV->positionZ = toFixed(600.0);
        p.pillarV->angleZ = 180.0f;
        submitObject(p.pillarV);
        submitObject(p.facetBall);
    } else {
        resetFaceList();
        submitObject(p.skySphere);
        submitObject(p.floorSlab);
        sortFaceList();
        drawFaceList();
        resetFaceList();
        darkenTopBottom();
        submitObject(p.facetBall);
        submitObject(p.glowBall);
        submitObject(p.sparkCloud);
    }
    sortFaceList();
    drawFaceList();

    drawTransitionPicture(transitionRules[7]);
    finishFrame();
}
