// The whole program with "nop" clicked: it ends with status 0 before any
// worker starts or the display mode changes. WinMain runs on a headless
// backend of its own, answering the dialog with the clicks; the backend the
// other shell tests run on is put back afterwards.
#include "base/dialog_ids.h"
#include "base/working_memory.h"
#include "display/present.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

void installShellTestBackend();  // shell_test.cpp

TEST(Program, NopEndsWithoutWorkerOrDisplayChange) {
    HeadlessConfig config;
    config.dialogClicks = {dialogMute, dialogInterlaced, dialogNop};
    installHeadlessBackend(config);
    // WinMain makes the display lock anew. The shell tests' own is put back
    // afterwards; both are kept here, as the end of the process keeps
    // WinMain's.
    static CRITICAL_SECTION locks[2];
    locks[0] = displayLock;
    shellState = ShellState{};
    const int threads = platformCounters.threadsStarted.load(), modes = platformCounters.displayModesSet.load(),
              timers = platformCounters.timersStarted.load();
    EXPECT_EQ(WinMain(nullptr, nullptr, "", 0), 0);
    locks[1] = displayLock;
    displayLock = locks[0];
    EXPECT_EQ(settings.quitRequested, 1);
    EXPECT_EQ(shellState.workerStarted, 0);
    EXPECT_EQ(platformCounters.threadsStarted.load(), threads);
    EXPECT_EQ(platformCounters.displayModesSet.load(), modes);
    EXPECT_EQ(platformCounters.timersStarted.load(), timers);
    EXPECT_TRUE(shellState.mainWindow->visible) << "the window is shown before the program ends";
    // What the process's end would release: the work block and the window
    // class (the "nop" path returns before the shutdown).
    releaseWorkingMemory(shellState.workBlock, workBlockSize);
    UnregisterClassA("KLV", nullptr);
    // The window is kept, as the process's end keeps it.
    static WindowRecord* nopWindow = shellState.mainWindow;
    (void)nopWindow;
    shellState = ShellState{};
    installShellTestBackend();
}
