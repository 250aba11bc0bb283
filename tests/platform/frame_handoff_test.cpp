// The display's hand-off between a worker and the user-interface thread,
// with plain threads: the test's thread is the user-interface thread and
// presents what it is asked for; the worker flips and waits.
#include "platform/frame_handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

std::thread::id userInterfaceThread;
std::atomic<int> nudges;
std::atomic<bool> stopAll;
std::vector<uint8_t> presented;  // the first byte of each frame presented

FrameHandOff* active;

bool onUserInterfaceThread() { return std::this_thread::get_id() == userInterfaceThread; }
void nudge() { ++nudges; }
bool stopped() { return stopAll.load(); }

// The user-interface thread's part: presents the last frame flipped.
void service() {
    std::unique_lock<std::mutex> lock(active->mutex);
    uint32_t request;
    if (!handOffPending(*active, &request)) return;
    if (active->haveShown) presented.push_back(active->shown[0]);
    handOffAnswer(*active, request);
}

struct Fixture {
    FrameHandOff handOff{onUserInterfaceThread, nudge, service, stopped};
    Fixture() {
        userInterfaceThread = std::this_thread::get_id();
        nudges = 0;
        stopAll = false;
        presented.clear();
        active = &handOff;
        handOffSetScreen(handOff, true);
        std::lock_guard<std::mutex> lock(handOff.mutex);
        handOffMakeSurfaces(handOff, 3, 2, 24);
        handOff.open = true;
    }
};

// Fills the back surface with `value` and flips it.
FlipResult drawAndFlip(FrameHandOff& handOff, uint8_t value, int maxWaitMs) {
    void* pixels;
    int32_t pitch;
    if (!handOffLockBack(handOff, &pixels, &pitch)) return handOffFlip(handOff, maxWaitMs);
    std::memset(pixels, value, size_t(pitch) * size_t(handOff.height));
    return handOffFlip(handOff, maxWaitMs);
}

// A worker's flip; the test thread services until it has returned.
struct Flipper {
    std::atomic<bool> returned{false};
    FlipResult result{};
    std::thread thread;
    Flipper(FrameHandOff& handOff, uint8_t value, int maxWaitMs)
        : thread([this, &handOff, value, maxWaitMs] {
              result = drawAndFlip(handOff, value, maxWaitMs);
              returned = true;
          }) {}
    void serviceUntilReturned() {
        while (!returned.load()) {
            service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread.join();
    }
};

TEST(FrameHandOff, ModesTheBackendsTake) {
    const struct {
        int width, height, bits;
        bool taken;
    } cases[] = {
        {320, 200, 32, true}, {320, 200, 24, true}, {320, 200, 16, true}, {4096, 4096, 32, true},
        {320, 200, 8, false}, {0, 200, 32, false},  {320, -1, 32, false}, {4097, 200, 32, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(displayModeSupported(c.width, c.height, c.bits), c.taken)
            << c.width << "x" << c.height << "x" << c.bits;
}

TEST(FrameHandOff, SurfacesAreBlackAndLinesPaddedToFourBytes) {
    Fixture f;
    EXPECT_EQ(f.handOff.pitch, 12);  // 3 pixels of 3 bytes, padded
    for (const std::vector<uint8_t>& surface : f.handOff.surfaces)
        EXPECT_EQ(surface, std::vector<uint8_t>(24, 0));
}

// The flip returns once the user-interface thread has presented the frame
// it drew; the next frame is drawn into the other surface.
TEST(FrameHandOff, AFlipWaitsUntilTheUserInterfaceThreadPresents) {
    Fixture f;
    void* first;
    int32_t pitch;
    ASSERT_TRUE(handOffLockBack(f.handOff, &first, &pitch));
    Flipper a(f.handOff, 0x41, 10000);
    while (nudges.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(a.returned.load()) << "the flip returned before the frame was presented";
    a.serviceUntilReturned();
    EXPECT_EQ(a.result, FlipResult::Presented);
    void* second;
    ASSERT_TRUE(handOffLockBack(f.handOff, &second, &pitch));
    EXPECT_NE(first, second);
    Flipper b(f.handOff, 0x42, 10000);
    b.serviceUntilReturned();
    EXPECT_EQ(b.result, FlipResult::Presented);
    EXPECT_EQ(presented, (std::vector<uint8_t>{0x41, 0x42}));
}

// Nobody presents: the flip fails after its time and is dropped; a stop
// request lets a waiting flip go as if presented; where nobody can wait
// (no window) or the caller is the user-interface thread, it is kept.
TEST(FrameHandOff, FlipsThatAreNotPresentedByTheUserInterfaceThread) {
    {
        Fixture f;
        EXPECT_EQ(drawAndFlip(f.handOff, 1, 20), FlipResult::Kept);  // this thread presents it itself
        EXPECT_EQ(presented, std::vector<uint8_t>{1});
    }
    {
        Fixture f;
        std::thread worker([&] { EXPECT_EQ(drawAndFlip(f.handOff, 2, 20), FlipResult::Dropped); });
        worker.join();
    }
    {
        Fixture f;
        Flipper flipper(f.handOff, 3, 10000);
        while (nudges.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopAll = true;
        handOffWake(f.handOff);
        flipper.thread.join();
        EXPECT_EQ(flipper.result, FlipResult::Presented);
    }
    {
        Fixture f;
        handOffSetScreen(f.handOff, false);
        std::thread worker([&] { EXPECT_EQ(drawAndFlip(f.handOff, 4, 10000), FlipResult::Kept); });
        worker.join();
    }
}

// The window going away answers a flip that waits for it.
TEST(FrameHandOff, TheWindowGoingAwayReleasesAWaitingFlip) {
    Fixture f;
    Flipper flipper(f.handOff, 5, 10000);
    while (nudges.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    handOffSetScreen(f.handOff, false);
    flipper.thread.join();
    EXPECT_EQ(flipper.result, FlipResult::Presented);
    EXPECT_TRUE(presented.empty());
}

// Closing frees the surfaces and asks the user-interface thread to show the
// desktop again (nobody waits); after it, nothing can be drawn or flipped.
TEST(FrameHandOff, CloseReleasesTheSurfaces) {
    Fixture f;
    std::thread worker([&] { handOffClose(f.handOff); });
    worker.join();
    EXPECT_EQ(nudges.load(), 1);
    uint32_t request;
    {
        std::lock_guard<std::mutex> lock(f.handOff.mutex);
        EXPECT_TRUE(handOffPending(f.handOff, &request));
    }
    for (const std::vector<uint8_t>& surface : f.handOff.surfaces) EXPECT_EQ(surface.capacity(), 0u);
    void* pixels;
    int32_t pitch;
    EXPECT_FALSE(handOffLockBack(f.handOff, &pixels, &pitch));
    EXPECT_EQ(handOffFlip(f.handOff, 20), FlipResult::NotOpen);
}

}  // namespace
