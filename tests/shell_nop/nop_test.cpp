// The whole program with "nop" clicked: it ends with status 0 before any
// worker starts or the display mode changes. WinMain runs once per process,
// hence a test program of its own.
#include "base/dialog_ids.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

TEST(Program, NopEndsWithoutWorkerOrDisplayChange) {
    HeadlessConfig config;
    config.dialogClicks = {dialogMute, dialogInterlaced, dialogNop};
    installHeadlessBackend(config);
    EXPECT_EQ(WinMain(nullptr, nullptr, "", 0), 0);
    EXPECT_EQ(settings.quitRequested, 1);
    EXPECT_EQ(shellState.workerStarted, 0);
    EXPECT_EQ(platformCounters.threadsStarted.load(), 0);
    EXPECT_EQ(platformCounters.displayModesSet.load(), 0);
    EXPECT_EQ(platformCounters.timersStarted.load(), 0);
    EXPECT_TRUE(shellState.mainWindow->visible) << "the window is shown before the program ends";
}
