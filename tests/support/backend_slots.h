// Whether a backend's installed table is complete: every slot filled, and
// none left at the null driver's routine unless the backend is content with
// it. Shared by the tests of each backend (headless, sdl, win32). A slot is
// named by its offset: offsetof(PlatformBackend, flip).
#pragma once

#include "platform/backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// The compute-only threads' slots, which every backend with real system
// threads (headless included) leaves to the layer's defaults.
inline std::vector<size_t> layerComputeSlots() {
    return {
        offsetof(PlatformBackend, startComputeThread), offsetof(PlatformBackend, joinComputeThread),
        offsetof(PlatformBackend, yieldProcessor),     offsetof(PlatformBackend, processorCount),
    };
}

// The slots a windowed backend (sdl, win32) leaves to the layer's real
// defaults: standard threads, sleeping, waiting and one mutex, and the
// compute threads.
inline std::vector<size_t> layerThreadSlots() {
    std::vector<size_t> slots = {
        offsetof(PlatformBackend, startThread), offsetof(PlatformBackend, joinThread),
        offsetof(PlatformBackend, sleep),       offsetof(PlatformBackend, waitUntil),
        offsetof(PlatformBackend, layerLock),   offsetof(PlatformBackend, layerUnlock),
    };
    for (size_t slot : layerComputeSlots()) slots.push_back(slot);
    return slots;
}

// The installed table's slots that are empty or at the null driver's
// routine without being in keptDefaults, by offset in the table.
inline std::vector<size_t> slotsNotProvided(const PlatformBackend& installed, std::vector<size_t> keptDefaults) {
    std::vector<size_t> missing;
    for (size_t slot = 0; slot < backendSlotCount; ++slot) {
        size_t offset = slot * sizeof(void*);
        uintptr_t word = backendSlot(installed, slot);
        bool kept = std::find(keptDefaults.begin(), keptDefaults.end(), offset) != keptDefaults.end();
        if (word == 0 || (!kept && word == backendSlot(nullBackend(), slot))) missing.push_back(offset);
    }
    return missing;
}

// The check itself, after the backend's install: the message lists the
// offsets of what is missing (offsetof(PlatformBackend, ...) of each).
inline void expectEverySlotProvided(std::vector<size_t> keptDefaults) {
    std::vector<size_t> missing = slotsNotProvided(activeBackend(), keptDefaults);
    std::string offsets;
    for (size_t offset : missing) offsets += " " + std::to_string(offset);
    EXPECT_TRUE(missing.empty()) << activeBackend().name << " leaves these slots (byte offsets in PlatformBackend) "
                                 << "empty or at the null driver's routine:" << offsets;
}
