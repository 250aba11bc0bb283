// Scene 3, orders 12 to 15: three additive wobbling columns, each under a
// shower of 24 falling sparks, inside a huge textured sphere seen from
// within, with the camera swinging around them. Late in order 13 the swing
// phase slides and the sparks fall faster; in order 14 the swing reverses
// and scene 1's sparkle cloud appears; the last rows of order 15 cross-fade
// into scene 4.
#include "scenes/scene_list.h"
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

// Start-up builds the columns and the sphere once; after that a tick only moves them and a frame
// only draws them. The step derives the camera and the columns' tilt afresh from tickCount, swing
// and swingOffset, while spins, phases and sparks accumulate from tick to tick. Precalculation has
// to come first, because the step follows the column pointers unchecked. sparkCloud is borrowed,
// and cloudVisible carries the step's decision to show it over to the renderer.
ColumnsState columns = {
    nullptr, nullptr, nullptr, nullptr, 1.0f, 0.0f,
    {700.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

namespace {

constexpr int32_t sparksPerColumn = 24;

// The start phases stay apart because stepScene3 advances the three columns by the same 10 per
// tick, so they don't wobble in unison.
MeshObject* makeColumn(double x, double z, int32_t phase) {
    MeshObject* column = createObject(ringCylinderSource, sparksPerColumn, sourceKindMesh);
    scatterPointsInDisc(column);
    column->positionX = toFixed(x);
    column->positionZ = toFixed(z);
    column->phase = phase;
    return column;
}

void dropSparks() {
    updateFallingParticles(columns.columnA);
    updateFallingParticles(columns.columnB);
    updateFallingParticles(columns.columnC);
}

}  // namespace

void precalcScene3() {
    objectDefaults = {
        .shadeMode = shadeTexture,
        .addToTarget = 1,
        .texture = textureSlots[slotCyanClouds],
        .envTexture = lightMapTexture,
        .faceFlags = faceCullNone,
        .deformer = wobbleDeformerB,
        .uvMapping = uvCylindrical,
        .envAdditive = 1,
        .scaleX = toFixed(0.4375), .scaleY = toFixed(1.5), .scaleZ = toFixed(0.4375),
        .pointTexture = textureSlots[slotWarmFlare],
    };
    columns.columnA = makeColumn(0.0, 600.0, 500);
    columns.columnB = makeColumn(-500.0, -500.0, 1000);
    columns.columnC = makeColumn(500.0, -500.0, 0);

    // Assigning a whole record zeroes the fields not named, so the columns' additive drawing,
    // deformer and spark texture don't carry over to the sphere.
    objectDefaults = {
        .shadeMode = shadeTexture,
        .texture = textureSlots[slotLitCubes],
        .envTexture = lightMapTexture,
        .faceFlags = faceCullReversed,
        .uvMapping = uvSpherical,
        .envAdditive = 1,
        .scaleX = toFixed(15.0), .scaleY = toFixed(15.0), .scaleZ = toFixed(15.0),
    };
    columns.skySphere = buildSurfaceObject(smallBallField);
}

void enterScene3() {
    setRayFalloff(9.0f);
    transitionFade = 0;
    cloudVisible = 0;
}

void stepScene3() {
    ++tickCount;
    double t = static_cast<double>(tickCount);
    double s = columns.swing;
    double f = columns.swingOffset;

    CameraRecord& camera = columns.camera;
    // At swing 1 the eye circles at radius 900, outside the columns, which stand 600 and about 707
    // from the centre. Swing scales the radius and also multiplies time, so a change of 0.1 turns
    // the eye's angle by t/300 radians: 10 radians at t = 3000.
    camera.targetY = static_cast<float>(std::sin(t / 60.0 * s + f) * s * 200.0);
    camera.eyeX = static_cast<float>(std::sin(t / 30.0 * s + f) * s * 900.0);
    camera.eyeZ = static_cast<float>(std::cos(t / 30.0 * s + f) * s * 900.0);
    camera.roll = static_cast<float>(std::sin(t / 50.0 + f) * 20.0);

    // The tilts are set, not accumulated, and run one radian apart from column to column.
    columns.columnA->angleX = static_cast<float>(std::cos(t / 60.0 + f) * s * 0.5);
    columns.columnB->angleX = static_cast<float>(std::cos(t / 60.0 + f + 1.0) * s * 0.5);
    columns.columnC->angleX = static_cast<float>(std::cos(t / 60.0 + f + 2.0) * s * 0.5);

    // The cloud keeps moving while hidden, so it is already in motion when order 14 reveals it.
    advanceObjectPhase(sparkCloud, 15);
    sparkCloud->angleX = static_cast<float>(sparkCloud->angleX - 0.023);
    sparkCloud->angleY = static_cast<float>(sparkCloud->angleY - 0.03);
    jitterCaptions();

    columns.columnC->angleY = static_cast<float>(columns.columnC->angleY + 0.01);
    columns.columnB->angleY = static_cast<float>(columns.columnB->angleY - 0.008);
    columns.columnA->angleY = static_cast<float>(columns.columnA->angleY - 0.01);
    dropSparks();  // the sparks fall two steps per tick
    dropSparks();
    advanceObjectPhase(columns.columnA, 10);
    advanceObjectPhase(columns.columnB, 10);
    advanceObjectPhase(columns.columnC, 10);

    uint8_t order = clockOrder();
    // At swing 1 time adds about 0.033 radians per tick to the eye's angle; taking off 0.2 leaves
    // about -0.167, a backward turn five times as fast. The extra call makes three spark steps per
    // tick.
    if (order == 13 && clockRow() > 100) {
        columns.swingOffset = static_cast<float>(columns.swingOffset - 0.2);
        dropSparks();
    }
    if (order == 14) {
        transitionFade = 0;
        // In single precision the swing passes about -7.3e-8, never 0.
        columns.swing = static_cast<float>(columns.swing - 0.1);
        // From 1.0 the swing gets here in about twenty ticks, then holds, restoring the full
        // radius with the direction reversed.
        if (columns.swing < -1.0f) columns.swing = -1.0f;
        cloudVisible = 1;
    }
    stepTransition(transitionRules[3]);
}

void renderScene3() {
    // No clear: the sphere covers the whole screen.
    setCamera(&columns.camera);
    updateCamera();
    resetFaceList();
    submitObject(columns.skySphere);
    sortFaceList();
    drawFaceList();
    darkenLeftRight();

    // A fresh list after the sphere and the darkening keeps the columns on top of both and
    // undimmed; the cloud shares it so that its faces sort among theirs.
    resetFaceList();
    submitObject(columns.columnA);
    submitObject(columns.columnB);
    submitObject(columns.columnC);
    if (cloudVisible == 1) submitObject(sparkCloud);
    sortFaceList();
    drawFaceList();

    if (clockOrder() < 13) drawCaptionsB();
    drawTransitionPicture(transitionRules[3]);
    finishFrame();
}
