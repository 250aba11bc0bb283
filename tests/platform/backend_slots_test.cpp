// The backend table's slots: the null driver has a routine for every one,
// installBackend fills exactly the empty ones, and the headless backend
// provides its own devices, threads and clock (the sdl and win32 backends'
// tests check theirs).
#include "platform/backend.h"
#include "platform/headless/headless.h"

#include "../support/backend_slots.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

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

struct TrialCalls {
    std::vector<uint32_t> opened;
    int closed, played;
    bool opens;
} trial;
bool trialOpen(uint32_t rate) {
    trial.opened.push_back(rate);
    return trial.opens;
}
void trialClose() { ++trial.closed; }
void trialPlay(const uint8_t*, uint32_t) { ++trial.played; }

// waveOutGetNumDevs over a backend without a trial of its own: the default
// opens at 44100 Hz, closes what opened, and plays nothing.
TEST(BackendSlots, TheDefaultSoundTrialOpensAndClosesOnce) {
    for (bool opens : {true, false}) {
        PlatformBackend toy{};
        toy.name = "toy";
        toy.openAudio = trialOpen;
        toy.closeAudio = trialClose;
        toy.playLoop = trialPlay;
        installBackend(toy);
        trial = TrialCalls{{}, 0, 0, opens};
        EXPECT_EQ(waveOutGetNumDevs(), opens ? 1u : 0u);
        EXPECT_EQ(trial.opened, std::vector<uint32_t>{44100});
        EXPECT_EQ(trial.closed, opens ? 1 : 0);
        EXPECT_EQ(trial.played, 0);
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
        offsetof(PlatformBackend, soundDeviceOpens),  // the default's trial through its own device
    };
    for (size_t slot : layerComputeSlots()) kept.push_back(slot);
    expectEverySlotProvided(kept);
}

}  // namespace
