// The mute clock's arithmetic, the clock's start and stop, the fixed-step
// ticker and the arena.
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "base/settings.h"
#include "timeline/arena.h"
#include "timeline/clock.h"
#include "scenes/driver.h"

#include <gtest/gtest.h>

namespace {

class Environment : public ::testing::Environment {
  public:
    void SetUp() override { installHeadlessBackend(HeadlessConfig{}); }
};
// Registered during static initialisation, so the backend is installed before the first test runs;
// googletest takes ownership of the object and deletes it.
const auto* environment = ::testing::AddGlobalTestEnvironment(new Environment);

// Leaves tickCount alone, so a ticker test has to set that itself.
void resetClock() {
    demoClock.elapsedMs.store(0);
    demoClock.row.store(0);
    demoClock.order.store(0);
}

int steps;
// Advances tickCount as well as steps: steps counts the calls of one test from 0, while tickCount
// starts from whatever tick the test sets.
void countStep() {
    ++steps;
    ++tickCount;
}

}  // namespace

TEST(MuteClock, RowsOf49MsAndOrdersOf128Rows) {
    // Each pair straddles a boundary: 49 callbacks make a row, 128 * 49 = 6272 an order, and 31 *
    // 6272 = 194432 begins order 31.
    struct {
        uint32_t callbacks;
        uint8_t row, order;
    } cases[] = {{48, 0, 0}, {49, 1, 0}, {6271, 127, 0}, {6272, 0, 1}, {194431, 127, 30}, {194432, 0, 31}};
    for (const auto& c : cases) {
        resetClock();
        // Calls the timer callback directly, so no timer has to run and each call counts as one
        // millisecond.
        for (uint32_t i = 0; i < c.callbacks; ++i) muteTimerTick(0, 0, 0, 0, 0);
        EXPECT_EQ(clockElapsedMs(), c.callbacks);
        EXPECT_EQ(clockRow(), c.row) << c.callbacks;
        EXPECT_EQ(clockOrder(), c.order) << c.callbacks;
    }
}

TEST(MuteClock, StopsOnceAndNotBeforeItStarted) {
    settings.mixRate = 0;
    // The counters run on through the whole process, so kills and ended periods are compared as
    // differences.
    int killed = platformCounters.timersKilled.load(), ended = platformCounters.periodsEnded.load();
    stopClock();  // nothing runs yet
    EXPECT_EQ(platformCounters.timersKilled.load(), killed);
    startClock();
    // An absolute count, unlike the differences below: it holds only if no earlier test in this
    // process has started a timer.
    EXPECT_EQ(platformCounters.timersStarted.load(), 1);
    stopClock();
    stopClock();
    EXPECT_EQ(platformCounters.timersKilled.load() - killed, 1);
    EXPECT_EQ(platformCounters.periodsEnded.load() - ended, 1);
    EXPECT_EQ(platformCounters.periodsBegun.load(), 1);
}

TEST(MuteClock, TimerAdvancesTheClockOncePerVirtualMillisecond) {
    settings.mixRate = 0;
    resetClock();
    startClock();
    Sleep(1000);
    stopClock();
    EXPECT_EQ(clockElapsedMs(), 1000u);
    // 1000 / 49 is 20, with 20 ms of the next row already gone.
    EXPECT_EQ(clockRow(), 1000 / 49);
}

TEST(Ticker, CatchesUpAfterASlowFrame) {
    // Rendering at 100 ms a frame, the ticker is level with the music after
    // each catch-up; whatever the phase of the 32 ms grid, the next 100 ms
    // frame is followed by three or four steps.
    for (uint32_t phase = 0; phase < 32; ++phase) {
        // Phase 0 goes from 1600 to 1700 ms, tick 50 to 53, three steps; from phase 28 on, 1628 to
        // 1728 ms reaches tick 54, four steps.
        uint32_t start = 32 * 50 + phase;
        tickCount = start / 32;
        demoClock.elapsedMs.store(start + 100);
        steps = 0;
        runTicks(countStep);
        EXPECT_GE(steps, 3) << "phase " << phase;
        EXPECT_LE(steps, 4) << "phase " << phase;
        EXPECT_EQ(tickCount, (start + 100) / 32);
    }
}

TEST(Ticker, LevelWithTheMusicStepsOnceWithoutWaiting) {
    // 229 ms lies in tick 7 (224 to 255), so clock and ticker are level.
    demoClock.elapsedMs.store(32 * 7 + 5);
    tickCount = 7;
    steps = 0;
    uint64_t before = headlessNowMs();
    runTicks(countStep);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(headlessNowMs(), before);
}

TEST(Ticker, AheadOfTheMusicWaitsForIt) {
    settings.mixRate = 0;
    resetClock();
    tickCount = 3;  // 96 ms of music ahead
    // The clock has to be running here, since the wait in runTicks ends only when the timer moves
    // it on.
    startClock();
    steps = 0;
    runTicks(countStep);
    stopClock();
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(clockElapsedMs(), 96u) << "the wait ends as the clock reaches the tick";
}

TEST(WorkArena, BumpsWithoutAlignmentAndZeroSizeKeepsNext) {
    // The block is aligned so that the odd offset 103 below is an unaligned address for certain.
    alignas(4096) static uint8_t block[8192];
    workArena.next = block + 100;
    EXPECT_EQ(arenaAlloc(0), block + 100);
    EXPECT_EQ(workArena.next, block + 100);
    EXPECT_EQ(arenaAlloc(3), block + 100);
    EXPECT_EQ(arenaAlloc(5), block + 103);
    EXPECT_EQ(workArena.next, block + 108);
}

TEST(SceneTable, EndOrders) {
    // The ends are cumulative: the first scene lasts 4 orders, the fifth 18 - 16 = 2.
    const uint32_t expected[9] = {4, 8, 12, 16, 18, 22, 24, 28, 34};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(sceneEndOrders[i], expected[i]);
}
