#include "music/audio_output.h"
#include "music/mixer.h"
#include "music/playback.h"
#include "music_support.h"
#include "platform/headless/headless.h"
#include "timeline/clock.h"
#include "xm_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> heardBytes;

void hear(const uint8_t* bytes, uint32_t count) { heardBytes.insert(heardBytes.end(), bytes, bytes + count); }

// The milliseconds of a packed record, by value: the test macros take
// references, which a packed field cannot give.
int32_t msOf(const BlockClockRecord& record) { return record.milliseconds; }

struct AudioOutputTest : ::testing::Test {
    std::vector<uint8_t> bytes;
    Song* song = nullptr;

    static void SetUpTestSuite() {
        HeadlessConfig config;
        config.audioObserver = hear;
        installHeadlessBackend(config);
    }
    void SetUp() override {
        bytes = writeXm(busyModule(6, 3));
        song = loadBytes(bytes);
        ASSERT_TRUE(song);
        heardBytes.clear();
    }
    void TearDown() override {
        closeAudioDevice();
        freeSong(song);
    }
};

TEST_F(AudioOutputTest, BlockRingAndRampSizesAtTheThreeRates) {
    struct Case {
        uint32_t rate, blockFrames, ringFrames;
        int32_t rampLength;
    };
    for (const Case c : {Case{44100, 884, 88400, 128}, Case{22050, 444, 44400, 64}, Case{11025, 220, 22000, 32}}) {
        ASSERT_TRUE(openAudioDevice(c.rate));
        EXPECT_EQ(audioOutput.blockFrames, c.blockFrames);
        EXPECT_EQ(audioOutput.ringFrames, c.ringFrames);
        EXPECT_EQ(audioOutput.blockCount, 100u);
        EXPECT_EQ(mixSettings.rampLength, c.rampLength);
        EXPECT_EQ(voices[200].index, 200);
        EXPECT_EQ(voices[200].direction, directionForward);
    }
}

TEST_F(AudioOutputTest, StartSongPrefillsAllBlocksInOrder) {
    ASSERT_TRUE(openAudioDevice(44100));
    ASSERT_TRUE(startSong(song));
    EXPECT_EQ(audioOutput.writeBlock, 0u);
    EXPECT_EQ(audioOutput.readBlock, 0u);
    // Block 0 ends 884 frames in: a tick at 0 and at 781, so row 0 and
    // 17 + 2 ms (each run's share truncated).
    const BlockClockRecord first = audioOutput.clockRing[0];
    EXPECT_EQ(first.order, 0);
    EXPECT_EQ(first.row, 0);
    EXPECT_EQ(msOf(first), 19);
    for (uint32_t b = 1; b < 100; ++b)
        EXPECT_GT(msOf(audioOutput.clockRing[b]), msOf(audioOutput.clockRing[b - 1])) << b;
    // 100 blocks = 88,400 frames = 113 ticks of 781 and 147 frames: row 37.
    EXPECT_EQ(audioOutput.clockRing[99].row, 37);
    EXPECT_EQ(song->samplesUntilTick, 781 - 147);
    EXPECT_EQ(audioOutput.header.dwBufferLength, 88400u * 4);
    EXPECT_TRUE(audioOutput.header.dwFlags & WHDR_PREPARED);
    EXPECT_TRUE(stopSong(song));
    EXPECT_EQ(audioOutput.playingSong, nullptr);
    EXPECT_EQ(audioOutput.thread, nullptr);
}

TEST_F(AudioOutputTest, CatchingUpRefillsEachPlayedBlockAndPublishesTheHeardOne) {
    ASSERT_TRUE(openAudioDevice(44100));
    ASSERT_TRUE(startSong(song));  // the output thread waits for the baton: the test polls by hand
    const uint32_t blockBytes = 884 * 4;
    serviceRing(2 * blockBytes + 17);
    EXPECT_EQ(audioOutput.writeBlock, 2u);
    const BlockClockRecord lastOfRing = audioOutput.clockRing[99];
    const BlockClockRecord fifth = audioOutput.clockRing[5];
    serviceRing(5 * blockBytes);
    EXPECT_EQ(audioOutput.writeBlock, 5u);
    EXPECT_EQ(audioOutput.readBlock, 5u);
    EXPECT_GT(msOf(audioOutput.clockRing[2]), msOf(lastOfRing));
    EXPECT_GT(msOf(audioOutput.clockRing[3]), msOf(audioOutput.clockRing[2]));
    EXPECT_GT(msOf(audioOutput.clockRing[4]), msOf(audioOutput.clockRing[3]));
    EXPECT_EQ(demoClock.elapsedMs.load(), uint32_t(fifth.milliseconds));
    EXPECT_EQ(demoClock.row.load(), fifth.row);
    EXPECT_EQ(demoClock.order.load(), fifth.order);
    // The position wraps with the ring: a device one ring later in block 1.
    serviceRing((100 + 1) * blockBytes);
    EXPECT_EQ(audioOutput.writeBlock, 1u);
    stopSong(song);
}

std::vector<int> ticksPerBlock;

// A tick routine whose ticks are exactly half a block long.
void halfBlockTicks(Song* s) {
    s->samplesPerTick = 442;
    ticksPerBlock[audioOutput.writeBlock] += 1;
}

TEST_F(AudioOutputTest, TickAtABlockEndIsCalledAtTheStartOfTheNextBlock) {
    ASSERT_TRUE(openAudioDevice(44100));
    ticksPerBlock.assign(100, 0);
    song->defaultBpm = 141;
    song->tickRoutine = halfBlockTicks;
    ASSERT_TRUE(startSong(song));
    EXPECT_EQ(ticksPerBlock, std::vector<int>(100, 2));
    EXPECT_EQ(song->samplesUntilTick, 0);
    stopSong(song);
}

TEST_F(AudioOutputTest, StopSongWithoutAThreadFreesTheRingOnly) {
    EXPECT_FALSE(stopSong(nullptr));
    ASSERT_TRUE(openAudioDevice(22050));
    EXPECT_TRUE(stopSong(song));
    EXPECT_EQ(audioOutput.playingSong, nullptr);
    EXPECT_EQ(audioOutput.clockRing, nullptr);
    EXPECT_FALSE(startSong(nullptr));
}

// The milliseconds the block filler records at the end of block k: each
// run between tick boundaries adds its own truncated share.
int32_t recordedMs(int32_t samplesPerTick, uint32_t blockFrames, float inverseRate, uint32_t k) {
    int32_t ms = 0, left = 0;
    for (uint32_t b = 0; b <= k; ++b) {
        for (int32_t done = 0; done < int32_t(blockFrames);) {
            if (left == 0) left = samplesPerTick;
            const int32_t run = std::min<int32_t>(left, int32_t(blockFrames) - done);
            done += run;
            left -= run;
            ms += int32_t(float(run) * inverseRate * 1000.0f);
        }
    }
    return ms;
}

TEST_F(AudioOutputTest, TheDeviceHearsTheSongAndTheClockFollowsIt) {
    ASSERT_TRUE(openAudioDevice(22050));
    ASSERT_TRUE(startSong(song));
    const uint64_t startMs = headlessNowMs();
    uint32_t lastMs = 0;
    for (int i = 0; i < 120; ++i) {
        Sleep(50);  // virtual time: the output thread polls every 5 ms meanwhile
        const uint32_t ms = demoClock.elapsedMs.load();
        EXPECT_GE(ms, lastMs);
        lastMs = ms;
    }
    // The clock holds the record of the block being heard at the last poll,
    // at most 5 ms ago: the block of now or the one before.
    const uint64_t heardFrames = (headlessNowMs() - startMs) * 22050 / 1000;
    const uint32_t k = uint32_t(heardFrames / 444);
    const int32_t spt = song->samplesPerTick;
    const float inverse = audioOutput.inverseMixRate;
    EXPECT_TRUE(int32_t(lastMs) == recordedMs(spt, 444, inverse, k) ||
                int32_t(lastMs) == recordedMs(spt, 444, inverse, k - 1))
        << lastMs << " block " << k << ": " << recordedMs(spt, 444, inverse, k);
    closeAudioDevice();
    EXPECT_EQ(audioOutput.thread, nullptr);
    const size_t frames = heardBytes.size() / 4;
    ASSERT_GT(frames, 22050u * 5);
    // Beyond the pre-filled ring, every block was refilled by the thread.
    const auto expected = renderOffline(song, 22050, uint32_t(frames));
    size_t firstDifference = 0;
    while (firstDifference < frames * 4 &&
           heardBytes[firstDifference] == reinterpret_cast<const uint8_t*>(expected.data())[firstDifference])
        ++firstDifference;
    EXPECT_EQ(firstDifference, frames * 4) << "first differing frame " << firstDifference / 4;
}

}  // namespace

namespace {

Song* stoppingSong;

// Starts the song, then, once asked to end, does what the worker does at a
// forced end: closing the device (stopClock) or freeing the song must end
// the output thread and wait for it, although the caller's own Sleep no
// longer waits.
void closeAtStop() { closeAudioDevice(); }
void freeAtStop() { freeSong(stoppingSong); }

DWORD playUntilStopped(void* atStop) {
    startSong(stoppingSong);
    while (!threadStopRequested()) Sleep(10);
    reinterpret_cast<void (*)()>(atStop)();
    return 0;
}

TEST_F(AudioOutputTest, AForcedEndFromAThreadBeingStoppedJoinsTheOutputThread) {
    stoppingSong = song;
    for (void (*atStop)() : {closeAtStop, freeAtStop}) {
        ASSERT_TRUE(openAudioDevice(11025));
        HANDLE thread = CreateThread(nullptr, 0, playUntilStopped, reinterpret_cast<void*>(atStop), 0, nullptr);
        Sleep(200);
        EXPECT_GT(demoClock.elapsedMs.load(), 100u);
        EXPECT_FALSE(CloseHandle(thread)) << "a running thread's record stays";
        TerminateThread(thread, 0);
        EXPECT_EQ(audioOutput.thread, nullptr) << "the output thread was joined and its record freed";
        EXPECT_EQ(audioOutput.playingSong, nullptr);
        EXPECT_EQ(audioOutput.mixBuffer, nullptr);
        if (atStop == closeAtStop) {
            EXPECT_EQ(audioOutput.device.load(), nullptr);
        } else {
            song = nullptr;  // TearDown has nothing left to free
        }
        EXPECT_TRUE(CloseHandle(thread));
    }
}

}  // namespace
