// The win32 backend's table once installed, and its threads: every slot is
// the backend's own (its threads are system threads, not the layer's
// defaults); a sleep ends early once its thread's stop is requested; a wait
// sees a change made under the layer lock once wake() is called. And its
// sound device going away: the loss the show then recovers from, made by
// the backend's fault switch.
#include "platform/backend.h"
#include "platform/win32/win32.h"

#include "../support/backend_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Installed {
    Installed() {
        std::string whyNot;
        ok = installWin32Backend(WindowOptions{}, whyNot);
        EXPECT_TRUE(ok) << whyNot;
    }
    ~Installed() {
        if (ok) closeWin32Backend();
    }
    bool ok = false;
};

TEST(Win32Backend, EverySlotIsTheBackendsOwn) {
    Installed backend;
    ASSERT_TRUE(backend.ok);
    expectEverySlotProvided(layerComputeSlots());  // compute threads: the layer's real ones
}

struct Shared {
    std::atomic<int> stage{0};
    bool flag = false;  // changed under the layer lock
};

DWORD sleeper(void* parameter) {
    auto* shared = static_cast<Shared*>(parameter);
    shared->stage = 1;
    activeBackend().sleep(60000);
    shared->stage = 2;
    return 0;
}

bool flagSet(void* argument) { return static_cast<Shared*>(argument)->flag; }

DWORD waiter(void* parameter) {
    auto* shared = static_cast<Shared*>(parameter);
    shared->stage = 1;
    activeBackend().waitUntil(flagSet, shared);
    shared->stage = 2;
    return 0;
}

ThreadRecord* started(DWORD (*body)(void*), Shared& shared) {
    auto* thread = new ThreadRecord{body, &shared, {false}, {false}, nullptr};
    activeBackend().startThread(thread);
    while (shared.stage.load() == 0) activeBackend().sleep(1);
    return thread;
}

void joined(ThreadRecord* thread) {
    activeBackend().joinThread(thread);
    EXPECT_TRUE(thread->finished.load());
    delete thread;
}

TEST(Win32Backend, ASleepEndsOnItsStopRequest) {
    Installed backend;
    ASSERT_TRUE(backend.ok);
    Shared shared;
    auto begun = std::chrono::steady_clock::now();
    ThreadRecord* thread = started(sleeper, shared);
    activeBackend().layerLock();
    thread->stopRequested = true;
    activeBackend().layerUnlock();
    activeBackend().wake();
    joined(thread);
    EXPECT_EQ(shared.stage.load(), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
}

TEST(Win32Backend, AWaitEndsWhenWokenAfterTheChange) {
    Installed backend;
    ASSERT_TRUE(backend.ok);
    Shared shared;
    ThreadRecord* thread = started(waiter, shared);
    activeBackend().wake();  // nothing changed yet: the waiter goes on waiting
    activeBackend().sleep(20);
    EXPECT_EQ(shared.stage.load(), 1);
    activeBackend().layerLock();
    shared.flag = true;
    activeBackend().layerUnlock();
    activeBackend().wake();
    joined(thread);
    EXPECT_EQ(shared.stage.load(), 2);
}

// The play position until the device reports none (it went away), at most
// 10 s: the last position reported, or -1 when it never reported one.
long long playedUntilGone(bool& gone) {
    long long last = -1;
    gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        uint32_t played = 0;
        if (activeBackend().audioPosition(&played)) last = played;
        else gone = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return last;
}

// With the switch at 8 buffers, the device plays them (the position passes
// 4 of its 4,096-byte buffers), then is reported gone; the next device
// opened goes away at its first write, before it has played anything.
TEST(Win32Backend, ADeviceWhoseWritesFailIsReportedGoneAndSoIsTheNext) {
    std::string whyNot;
    ASSERT_TRUE(installWin32Backend(WindowOptions{}, whyNot)) << whyNot;
    _putenv_s("KELVARIN_TEST_WAVEOUT_FAILS_AFTER", "8");
    std::vector<uint8_t> ring(4096 * 8);
    if (!activeBackend().openAudio(44100)) {
        _putenv_s("KELVARIN_TEST_WAVEOUT_FAILS_AFTER", "");
        closeWin32Backend();
        GTEST_SKIP() << "no sound device opens here";
    }
    for (int open = 0; open < 2; ++open) {
        if (open == 1) ASSERT_TRUE(activeBackend().openAudio(44100)) << "open " << open;
        activeBackend().playLoop(ring.data(), uint32_t(ring.size()));
        bool gone = false;
        long long played = playedUntilGone(gone);
        EXPECT_TRUE(gone) << "open " << open << ": still playing after 10 s";
        if (open == 0) EXPECT_GE(played, 4 * 4096) << "it played before it went away";
        else EXPECT_LE(played, 4096) << "the next device went away at its first buffer";
        activeBackend().closeAudio();
    }
    _putenv_s("KELVARIN_TEST_WAVEOUT_FAILS_AFTER", "");
    closeWin32Backend();
}

}  // namespace
