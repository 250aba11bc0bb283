// The viewer's controls on the worker: see seek.h. Not in the size build.
#ifndef KELVARIN_SIZE_BUILD
#include "scenes/seek.h"

#include "display/present.h"
#include "render/internal.h"
#include "render/mesh.h"
#include "render/ops.h"
#include "render/tube_state.h"
#include "scenes/driver.h"
#include "scenes/scene_list.h"
#include "scenes/scene_state.h"
#include "scenes/shared.h"
#include "scenes/surface.h"
#include "texgen/bank.h"
#include "timeline/arena.h"
#include "timeline/clock.h"
#include "timeline/show_control.h"

#include <cstring>
#include <vector>

namespace {

// Every record of the scenes and the renderer that a frame may read and a
// step or render may write. Tables made once at set-up and scratch that
// each build clears are left out; the surface grid's caches are kept, as a
// build reuses what the last one left in them.
const StateRegion sharedState[] = {
    {&tickCount, sizeof tickCount},
    {&captionOffsets, sizeof captionOffsets},
    {&titleZoomA, sizeof titleZoomA},
    {&titleZoomB, sizeof titleZoomB},
    {&emblemIntro, sizeof emblemIntro},
    {&cloudVisible, sizeof cloudVisible},
    {&sparkCloud, sizeof sparkCloud},
    {&blobPool, sizeof blobPool},
    {&columns, sizeof columns},
    {&glowBall, sizeof glowBall},
    {&cubeTrio, sizeof cubeTrio},
    {&lightTunnel, sizeof lightTunnel},
    {&pillars, sizeof pillars},
    {&finale, sizeof finale},
    {&sceneRandState, sizeof sceneRandState},
    {&surfaceGrid, sizeof surfaceGrid},
    {&blobStrengthA, sizeof blobStrengthA},
    {&blobStrengthB, sizeof blobStrengthB},
    {&transitionFade, sizeof transitionFade},
    {&waterCameraA, sizeof waterCameraA},
    {&waterCameraB, sizeof waterCameraB},
    {&sceneCounter, sizeof sceneCounter},
    {&blendMode, sizeof blendMode},
    {&cubeScatterRange, sizeof cubeScatterRange},
    {&discScatterRadius, sizeof discScatterRadius},
    {&currentTexture, sizeof currentTexture},
    {&currentEnvTexture, sizeof currentEnvTexture},
    {&lightMapTexture, sizeof lightMapTexture},
    {&fillShadeMode, sizeof fillShadeMode},
    {&fillAddToTarget, sizeof fillAddToTarget},
    {&fillEnvAdditive, sizeof fillEnvAdditive},
    {&fillSingleEnvTexel, sizeof fillSingleEnvTexel},
    {&renderTarget, sizeof renderTarget},
    {&previousFrame, sizeof previousFrame},
    {&offscreenFrame, sizeof offscreenFrame},
    {&offscreenFrameHome, sizeof offscreenFrameHome},
    {&randomState, sizeof randomState},
    {&scratchObject, sizeof scratchObject},
    {&objectDefaults, sizeof objectDefaults},
    {&cameraRecord, sizeof cameraRecord},
    {&viewRotation, sizeof viewRotation},
    {&viewMatrix, sizeof viewMatrix},
    {&surfaceMatrix, sizeof surfaceMatrix},
    {&rayGridU, sizeof rayGridU},
    {&rayGridV, sizeof rayGridV},
    {&surfaceTime, sizeof surfaceTime},
    {&surfaceTimeStep, sizeof surfaceTimeStep},
    {&surfaceWaves, sizeof surfaceWaves},
    {&tubeReverseRequest, sizeof tubeReverseRequest},
    {&tubeState, sizeof tubeState},
    {&workArena, sizeof workArena},
};
constexpr int sharedStateCount = int(sizeof sharedState / sizeof sharedState[0]);

// A scene's entry as the straight run reached it: where the clock was, and
// every region above with the used part of the arena and the texture bank,
// one after another.
struct KeptEntry {
    bool kept;
    uint32_t position;
    uint32_t elapsedMs, row, order;
    std::vector<uint8_t> bytes;
};

struct Seek {
    uint8_t* arenaStart;
    KeptEntry entries[9];
    bool paused;      // the pause applied to the clock
    bool replaying;   // a replay runs towards targetPosition
    uint32_t nextPosition, targetPosition, silentFrames;
};
Seek seek;

// Calls visit(start, bytes) for every region of the state, in one order.
template <typename Visit> void forEachRegion(Visit visit) {
    for (const StateRegion& r : sharedState) visit(r.start, r.bytes);
    for (int i = 0; i < scene0StateCount; ++i) visit(scene0State[i].start, scene0State[i].bytes);
    for (int i = 0; i < scene1StateCount; ++i) visit(scene1State[i].start, scene1State[i].bytes);
    visit(surfaceGrid.fieldSamples, surfaceGridPoints * sizeof(float));
    visit(surfaceGrid.visitedCells, surfaceGridSize * surfaceGridSize * sizeof(uint32_t));
    visit(surfaceGrid.edgeVertexCache, surfaceGridPoints * 3 * sizeof(MeshVertex*));
    visit(textureSlots[0], textureBankBytes);
    // Last: the arena up to where it ends now (workArena, restored above,
    // says how far it went at the entry).
    visit(seek.arenaStart, size_t(workArena.next - seek.arenaStart));
}

void applyPause() {
    const bool wanted = showControls.pauseWanted.load(std::memory_order_relaxed);
    if (wanted == seek.paused) return;
    seek.paused = wanted;
    pauseClock(wanted);
}

// The entry kept last before `position`, or scene 0's for position 0.
const KeptEntry* entryBefore(uint32_t position) {
    const KeptEntry* best = nullptr;
    for (const KeptEntry& e : seek.entries)
        if (e.kept && (e.position < position || e.position == 0) && (!best || e.position > best->position))
            best = &e;
    return best;
}

// The show time at which a scene starts: its kept entry's clock, or else
// the start of the order that ends the scene before it (rows of 49 ms
// without sound, 128 rows to an order; with sound the song's own tempo,
// which this approximates and the kept entry corrects once seen).
uint32_t sceneStartMs(int32_t scene) {
    if (scene <= 0) return 0;
    if (seek.entries[scene].kept) return seek.entries[scene].elapsedMs;
    return sceneEndOrders[scene - 1] * 128u * 49u;
}

int32_t sceneAt(uint32_t ms) {
    int32_t scene = 0;
    while (scene < 8 && sceneStartMs(scene + 1) <= ms) ++scene;
    return scene;
}

// The show time a request asks for, or -1.
int64_t requestedMs(ShowRequest kind, int32_t value) {
    const uint32_t now = clockElapsedMs();
    switch (kind) {
    case ShowRequest::none: return -1;
    case ShowRequest::seekToMs: return value < 0 ? 0 : value;
    case ShowRequest::seekByMs: return int64_t(now) + value < 0 ? 0 : int64_t(now) + value;
    case ShowRequest::sceneStart: return value < 0 || value > 8 ? -1 : int64_t(sceneStartMs(value));
    case ShowRequest::previousScene: {
        int32_t scene = sceneAt(now);
        if (now < sceneStartMs(scene) + 2000 && scene > 0) --scene;
        return sceneStartMs(scene);
    }
    case ShowRequest::nextScene: {
        int32_t scene = sceneAt(now);
        return scene < 8 ? int64_t(sceneStartMs(scene + 1)) : -1;
    }
    }
    return -1;
}

void goLive() {
    seek.replaying = false;
    presentationHeld = false;
    releaseClock(seek.targetPosition, seek.silentFrames, seek.paused);
}

}  // namespace

void noteArenaStart(uint8_t* start) { seek.arenaStart = start; }

void keepSceneEntry(int32_t scene) {
    KeptEntry& e = seek.entries[scene];
    if (e.kept || !seek.arenaStart) return;
    // In a replay the clock is held: its position is the replay's.
    e.position = seek.replaying ? seek.nextPosition - 1 : clockPosition();
    e.elapsedMs = clockElapsedMs();
    e.row = clockRow();
    e.order = clockOrder();
    size_t total = 0;
    forEachRegion([&](void*, size_t bytes) { total += bytes; });
    e.bytes.resize(total);
    uint8_t* to = e.bytes.data();
    forEachRegion([&](void* start, size_t bytes) {
        std::memcpy(to, start, bytes);
        to += bytes;
    });
    e.kept = true;
}

bool replayingSeek() { return seek.replaying; }

bool seekWaiting() { return !seek.replaying && showRequestWaiting(); }

bool startSeek() {
    int32_t value = 0;
    const ShowRequest kind = takeShowRequest(value);
    const int64_t targetMs = requestedMs(kind, value);
    if (targetMs < 0 || !seek.entries[0].kept) return false;
    uint32_t silentFrames = 0;
    const uint32_t target = clockPositionAt(uint32_t(targetMs), silentFrames);
    const KeptEntry* e = entryBefore(target);
    if (!e || !holdClock()) return false;

    // The state of the entry, region by region in the order it was kept;
    // workArena comes back first among them, so the arena's own length is
    // the kept one when its turn comes.
    const uint8_t* from = e->bytes.data();
    forEachRegion([&](void* start, size_t bytes) {
        std::memcpy(start, from, bytes);
        from += bytes;
    });
    sceneIndex = int32_t(e - seek.entries);
    demoClock.elapsedMs.store(e->elapsedMs, std::memory_order_relaxed);
    demoClock.row.store(e->row, std::memory_order_relaxed);
    demoClock.order.store(e->order, std::memory_order_relaxed);

    seek.targetPosition = target;
    seek.silentFrames = silentFrames;
    if (e->position == target) {
        rewindClock(target);
        goLive();
        return true;
    }
    rewindClock(e->position + 1);
    seek.nextPosition = e->position + 1;
    seek.replaying = true;
    presentationHeld = true;
    return true;
}

void waitForClock() {
    if (seek.replaying) {
        if (seek.nextPosition == seek.targetPosition) {
            goLive();
            return;
        }
        stepHeldClock();
        ++seek.nextPosition;
        return;
    }
    applyPause();
    idleWait();
}
#endif
