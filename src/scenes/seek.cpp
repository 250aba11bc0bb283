// The viewer's controls on the worker: see seek.h. Not in the size build.
#ifndef KELVARIN_SIZE_BUILD
#include "scenes/seek.h"

#include "base/settings.h"
#include "base/working_memory.h"

#include "display/present.h"
#include "platform/show_status.h"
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

#include <algorithm>
#include <cstdio>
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
// the state: every region above with the texture bank and the used part of
// the arena, one after another (12.6 MB, 7.3 of them the bank). Scene 0's
// entry keeps all of it; the later ones keep only the 4 KB pages that
// differ from scene 0's (the bank and most of the arena do not change).
//
// A whole copy of the state lives in memory of its own (base/working_memory.h):
// it is written in one go at the first frame, where thousands of small
// page faults would hold the show's start.
struct StateCopy {
    uint8_t* bytes;
    size_t size, capacity;
};

// Sets the copy's size as a vector's resize would: the first bytes kept,
// any new ones zero. False when no memory could be had (the copy as it was).
bool resizeStateCopy(StateCopy& copy, size_t size) {
    if (size > copy.capacity) {
        auto* grown = static_cast<uint8_t*>(takeWorkingMemory(size));
        if (!grown) return false;
        if (copy.size) std::memcpy(grown, copy.bytes, copy.size);
        releaseWorkingMemory(copy.bytes, copy.capacity);
        copy.bytes = grown;
        copy.capacity = size;
    } else if (size > copy.size) {
        std::memset(copy.bytes + copy.size, 0, size - copy.size);
    }
    copy.size = size;
    return true;
}

struct KeptEntry {
    bool kept;
    uint32_t position;
    uint32_t elapsedMs, row, order;
    size_t stateBytes;
    StateCopy whole;              // scene 0's entry: the whole state
    std::vector<uint32_t> pages;  // a later entry: which pages are kept, in order
    std::vector<uint8_t> bytes;   // and those pages
};
constexpr size_t keptPageBytes = 4096;

struct Seek {
    uint8_t* arenaStart;
    StateCopy scratch;  // the whole state, gathered or to be spread
    KeptEntry entries[9];
    bool paused;      // the pause applied to the clock
    bool replaying;   // a replay runs towards targetPosition, or to targetScene's entry
    uint32_t nextPosition, targetPosition, silentFrames;
    int32_t targetScene;  // -1: a position is sought
    bool pauseSaid;       // the frame held by the pause was named (showStatus.sayPauses)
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

size_t stateBytes() {
    size_t total = 0;
    forEachRegion([&](void*, size_t bytes) { total += bytes; });
    return total;
}

// The regions into `into`, one after another; false when it could not
// hold them.
bool gatherState(StateCopy& into) {
    if (!resizeStateCopy(into, stateBytes())) return false;
    uint8_t* to = into.bytes;
    forEachRegion([&](void* start, size_t bytes) {
        std::memcpy(to, start, bytes);
        to += bytes;
    });
    return true;
}

// seek.scratch back into the regions. workArena comes back before the
// arena's own turn, so the arena's length is the kept one.
void spreadState() {
    const uint8_t* from = seek.scratch.bytes;
    forEachRegion([&](void* start, size_t bytes) {
        std::memcpy(start, from, bytes);
        from += bytes;
    });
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
// an estimate, the start of the order that ends the scene before it (rows
// of 49 ms, 128 to an order). A seek to a scene not yet seen goes to its
// entry itself (seekScene).
uint32_t sceneStartMs(int32_t scene) {
    if (scene <= 0) return 0;
    if (seek.entries[scene].kept) return showMsAt(seek.entries[scene].position);
    return sceneEndOrders[scene - 1] * 128u * 49u;
}

int32_t sceneAt(uint32_t ms);

// The scene a scene request goes to, or -1 for other requests.
int32_t requestedScene(ShowRequest kind, int32_t value, int64_t targetMs) {
    if (kind == ShowRequest::sceneStart) return value;
    if (kind == ShowRequest::previousScene || kind == ShowRequest::nextScene) return sceneAt(uint32_t(targetMs));
    return -1;
}

int32_t sceneAt(uint32_t ms) {
    int32_t scene = 0;
    while (scene < 8 && sceneStartMs(scene + 1) <= ms) ++scene;
    return scene;
}

// The show time a request asks for, or -1.
int64_t requestedMs(ShowRequest kind, int32_t value) {
    const uint32_t now = showMsAt(clockPosition());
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

// The scene starts as known now, for the overlay's bar.
void publishSceneStarts() {
    for (int32_t scene = 0; scene < 9; ++scene)
        showStatus.sceneStartMs[scene].store(sceneStartMs(scene), std::memory_order_relaxed);
    showStatus.showLengthMs.store(sceneEndOrders[8] * 128u * 49u, std::memory_order_relaxed);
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
    const KeptEntry& base = seek.entries[0];
    // Scene 0's entry is gathered straight into its own copy; a later one
    // through the scratch copy, keeping the pages that differ from it. An
    // entry whose state found no memory is not kept.
    if (scene == 0 || !base.kept) {
        if (!gatherState(e.whole)) return;
        e.stateBytes = e.whole.size;
    } else {
        if (!gatherState(seek.scratch)) return;
        e.stateBytes = seek.scratch.size;
        const uint8_t* state = seek.scratch.bytes;
        for (size_t at = 0; at < e.stateBytes; at += keptPageBytes) {
            const size_t n = std::min(keptPageBytes, e.stateBytes - at);
            if (at + n <= base.stateBytes && std::memcmp(state + at, base.whole.bytes + at, n) == 0) continue;
            e.pages.push_back(uint32_t(at / keptPageBytes));
            e.bytes.insert(e.bytes.end(), state + at, state + at + n);
        }
    }
    e.kept = true;
    publishSceneStarts();
    // A seek to this scene's start ends here: the clock runs again at the
    // entry's position, as the straight run's did when it entered.
    if (seek.replaying && seek.targetScene == scene) {
        seek.targetPosition = e.position;
        seek.silentFrames = 0;
        rewindClock(e.position);
        goLive();
    }
}

bool replayingSeek() { return seek.replaying; }

bool seekWaiting() { return !seek.replaying && showRequestWaiting(); }

bool startSeek() {
    int32_t value = 0;
    const ShowRequest kind = takeShowRequest(value);
    const int64_t targetMs = requestedMs(kind, value);
    if (targetMs < 0 || !seek.entries[0].kept) return false;
    uint32_t silentFrames = 0;
    uint32_t target = clockPositionAt(uint32_t(targetMs), silentFrames);
    // A scene not yet seen: replayed up to its entry, wherever that is.
    seek.targetScene = requestedScene(kind, value, targetMs);
    if (seek.targetScene >= 0 && seek.entries[seek.targetScene].kept) seek.targetScene = -1;
    if (seek.targetScene >= 0) target = UINT32_MAX;
    const KeptEntry* e = entryBefore(target);
    const KeptEntry& base = seek.entries[0];
    // The scratch copy is made large enough first: without the memory for
    // it the request is refused before anything is held.
    if (!e || !resizeStateCopy(seek.scratch, std::max(base.whole.size, e->stateBytes)) || !holdClock()) return false;

    // The entry's state: scene 0's with the entry's own pages over it
    // (within the scratch copy's room, so the resize cannot fail).
    std::memcpy(seek.scratch.bytes, base.whole.bytes, base.whole.size);
    seek.scratch.size = base.whole.size;
    resizeStateCopy(seek.scratch, e->stateBytes);
    if (e != &base) {
        const uint8_t* page = e->bytes.data();
        for (uint32_t index : e->pages) {
            const size_t at = size_t(index) * keptPageBytes, n = std::min(keptPageBytes, e->stateBytes - at);
            std::memcpy(seek.scratch.bytes + at, page, n);
            page += n;
        }
    }
    spreadState();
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

void beforeFrame() {
    if (seek.replaying) return;
    showStatus.shownMs.store(showMsAt(clockPosition()), std::memory_order_relaxed);
    showStatus.shownScene.store(sceneIndex, std::memory_order_relaxed);
    seek.pauseSaid = false;
}

void afterHeldFrame() {
    if (seek.replaying && settings.mixRate == 0) waitForClock();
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
    if (seek.paused && !seek.pauseSaid && showStatus.sayPauses.load(std::memory_order_relaxed)) {
        seek.pauseSaid = true;
        std::printf("kelvarin: paused at show time %u ms\n", showStatus.shownMs.load(std::memory_order_relaxed));
        std::fflush(stdout);
    }
    idleWait();
}
#endif
