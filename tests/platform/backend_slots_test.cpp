// The backend table's slots: the null driver has a routine for every one,
// installBackend fills exactly the empty ones, and the headless backend
// provides its own devices, threads and clock (the sdl and win32 backends'
// tests check theirs).
#include "platform/backend.h"
#include "platform/headless/headless.h"

#include "../support/backend_slots.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

int toyScreenWidth() { return 77; }

TEST(BackendSlots, TheNullDriverHasARoutineForEverySlot) {
    for (size_t slot = 0; slot < backendSlotCount; ++slot)
        EXPECT_NE(backendSlot(nullBackend(), slot), 0u) << "slot at byte " << slot * sizeof(void*);
}

TEST(BackendSlots, InstallFillsTheEmptySlotsAndKeepsTheOthers) {
    PlatformBackend toy{};
    toy.name = "toy";
    toy.screenWidth = toyScreenWidth;
    installBackend(toy);
    const PlatformBackend& active = activeBackend();
    EXPECT_STREQ(active.name, "toy");
    EXPECT_EQ(active.screenWidth, toyScreenWidth);
    size_t kept[] = {offsetof(PlatformBackend, name), offsetof(PlatformBackend, screenWidth)};
    for (size_t slot = 0; slot < backendSlotCount; ++slot) {
        size_t offset = slot * sizeof(void*);
        if (offset == kept[0] || offset == kept[1]) continue;
        EXPECT_EQ(backendSlot(active, slot), backendSlot(nullBackend(), slot)) << "slot at byte " << offset;
    }
}

// What the headless backend leaves to the null driver: it has no window to
// make or show, no cursor, and its surfaces and ring need no unlock or
// publication (one thread runs at a time); its compute threads are the
// layer's real ones, off the virtual clock.
TEST(BackendSlots, TheHeadlessBackendProvidesTheRest) {
    installHeadlessBackend(HeadlessConfig{});
    std::vector<size_t> kept = {
        offsetof(PlatformBackend, createWindow),
        offsetof(PlatformBackend, showWindow),
        offsetof(PlatformBackend, destroyWindow),
        offsetof(PlatformBackend, showCursor),
        offsetof(PlatformBackend, unlockBackBuffer),
        offsetof(PlatformBackend, publishAudio),
    };
    for (size_t slot : layerComputeSlots()) kept.push_back(slot);
    expectEverySlotProvided(kept);
}

}  // namespace
