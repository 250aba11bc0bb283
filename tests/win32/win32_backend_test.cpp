// The win32 backend's table once installed: every slot is the backend's
// own, or a default the backend keeps on purpose. And its sound device
// going away: the loss the show then recovers from, made by the backend's
// fault switch.
#include "platform/backend.h"
#include "platform/win32/win32.h"

#include "../support/backend_slots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// The layer's real threads, sleeping, waiting and lock stay.
TEST(Win32Backend, EverySlotIsFilledByTheBackendOrAKeptDefault) {
    std::string whyNot;
    ASSERT_TRUE(installWin32Backend(WindowOptions{}, whyNot)) << whyNot;
    expectEverySlotProvided(layerThreadSlots());
    closeWin32Backend();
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
