// The show's state as a show window presents it (not in the size build).
#pragma once

#include <atomic>
#include <cstdint>

// What the viewer's overlay and picture key show (not in the size build):
// the show time and scene of the frame presented last, and where each scene
// starts (its entry once seen, an estimate before). Written by the worker
// after each presented frame and at each scene's entry; read by the
// user-interface thread.
struct ShowStatus {
    std::atomic<uint32_t> shownMs;
    std::atomic<int32_t> shownScene;  // 0..8
    std::atomic<uint32_t> sceneStartMs[9];
    std::atomic<uint32_t> showLengthMs;
    // Set by a show window: each pause says the show time of the frame it
    // holds in one line on standard output.
    std::atomic<bool> sayPauses;
};

extern ShowStatus showStatus;
