// The worker thread: every step after the dialog, in a fixed order, then
// the scenes until the song ends. A stop request (Escape at shutdown) is
// polled between the steps and inside every long one; the worker then
// returns without touching the display again.
#include "base/job_pool.h"
#include "base/working_memory.h"
#include "display/present.h"
#include "music/music_cache.h"
#include "music/startup.h"
#include "scenes/scenes.h"
#include "shell/shell.h"
#include "texgen/bank.h"
#include "timeline/clock.h"
#include "scenes/driver.h"
#include "timeline/stats.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool stopped() { return threadStopRequested() || shellState.audioFailed; }

}  // namespace

void reportAudioFailure() {
    releaseDisplay();
    MessageBoxA(shellState.mainWindow, "audio...", "error", MB_OK);
    SendMessageA(shellState.mainWindow, WM_CLOSE, 0, 0);
    shellState.audioFailed = true;
}

namespace {

// The start-up's pool: the instruments and the textures still to be made.
JobPool startupPool;

void releaseStartupThreadMemory() {
    releaseMusicThreadMemory();
    releaseTextureThreadMemory();
}

// The music, the textures and the renderer's set-up, with the caches. Both
// phases' jobs go into one pool, started once every job is known; the
// worker then takes the instruments as the loader comes to them and the
// textures in the script's order. False when the show is not to go on.
// On one thread there is no pool: each step makes its own, in the show's
// order (the size build always runs so).
bool makeContent(uint8_t* bank) {
    const int32_t threads = startupThreadCount();
    JobPool* pool = threads > 1 ? &startupPool : nullptr;
    if (pool) {
        resetJobPool(*pool);
        pool->releaseThreadMemory = releaseStartupThreadMemory;
    }
    beginPhase("music");
    const bool musicBegun = beginMusic(shellState.workBlock, pool);
    endPhase();
    if (stopped()) return false;

    for (int i = 0; i < textureSlotCount; ++i)
        textureSlots[i] = reinterpret_cast<uint32_t*>(bank + uint32_t(i) * textureSlotBytes);
    if (settings.saveAll) {
        beginPhase("texture-cache-read");
        loadTextureCache();
        endPhase();
    }
    if (pool) {
        addBuiltInTextureJobs(*pool);
        startJobPool(*pool, threads);
    }
    if (musicBegun) {
        beginPhase("instruments");
        finishMusic();
        endPhase();
    }
    if (!stopped()) prepareContent(shellState.workBlock);
    // Every job has ended before the worker goes on or returns.
    if (pool) finishJobPool(*pool);
    if (stopped()) return false;
    if (settings.saveAll) {
        beginPhase("texture-cache-write");
        saveTextureCache();
        endPhase();
    }
    return !stopped();
}

// Every step after the dialog; the caller owns the texture bank.
DWORD runShow(uint8_t* bank) {
    beginPhase("display");
    displayState.bytesPerPixel = settings.bitsPerPixel / 8;
    if (settings.width > 400) displayState.doubleWidth = 1;
    if (!openDisplay(shellState.mainWindow, settings.width, settings.height, settings.bitsPerPixel)) {
        MessageBoxA(shellState.mainWindow, "video...", "error", MB_OK);
        SendMessageA(shellState.mainWindow, WM_CLOSE, 0, 0);
        return 0;
    }
    clearBackBuffer();
    endPhase();
    if (stopped()) return 0;

    if (!makeContent(bank)) return 0;

    beginPhase("precalc");
    for (void (*precalculate)() : scenePrecalculations) {
        precalculate();
        if (stopped()) return 0;
    }
    endPhase();

    startClock();
    if (stopped()) return 0;
    runScenes();
    if (stopped()) return 0;
    stopClock();
    SendMessageA(shellState.mainWindow, WM_CLOSE, 0, 0);
    return 1;
}

}  // namespace

DWORD workerMain(void*) {
    beginPhase("startup");
    auto* bank = static_cast<uint8_t*>(takeWorkingMemory(textureBankBytes));
    if (!bank) {
        // Nothing of the show can run without the bank; the other threads
        // are left as they are.
        std::fputs("error: not enough memory\n", stderr);
        std::_Exit(1);
    }
    const DWORD result = runShow(bank);
    // However the show ended (its end, a failure, a stop request), nothing
    // reads the textures after the worker.
    for (uint32_t*& slot : textureSlots) slot = nullptr;
    releaseWorkingMemory(bank, textureBankBytes);
    return result;
}
