// The dialog procedure, the window procedure and the message loop's ends,
// driven as the user-interface thread would drive them.
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "display/present.h"

#include <gtest/gtest.h>

#include <vector>

// The backend the shell's tests run on: a started worker ends at once with
// "video...", and message boxes are answered at once.
void installShellTestBackend() {
    HeadlessConfig config;
    config.failDisplay = true;
    config.messageObserver = [](const char*, const char*) {};
    installHeadlessBackend(config);
}

namespace {

class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        installShellTestBackend();
        InitializeCriticalSection(&displayLock);
    }
};
const auto* environment = ::testing::AddGlobalTestEnvironment(new Environment);

const Settings defaults = {320, 200, 32, -1, 44100, 0, 0};

WindowRecord openDialog() {
    WindowRecord dialog{};
    dialog.dialogProc = configDialogProc;
    dialog.dialog = dialogResources[0];
    settings = defaults;
    EXPECT_EQ(configDialogProc(&dialog, WM_INITDIALOG, 0, 0), TRUE);
    return dialog;
}

bool isChecked(const WindowRecord& dialog, int id) { return dialog.checked[dialogControlIndex(&dialog, id)]; }

void click(WindowRecord& dialog, int id) { sendDialogCommand(&dialog, dialogControlIndex(&dialog, id)); }

}  // namespace

TEST(ConfigDialog, InitialChecksMatchTheDefaults) {
    WindowRecord dialog = openDialog();
    for (int id : {1001, 1010, 1014, 1003}) EXPECT_TRUE(isChecked(dialog, id)) << id;
    for (int id : {1002, 1008, 1009, 1011, 1012, 1013, 1015, 1016, 1004}) EXPECT_FALSE(isChecked(dialog, id)) << id;
}

TEST(ConfigDialog, ClicksSetTheSettings) {
    struct Case {
        std::vector<int> clicks;
        Settings expected;
    } cases[] = {
        {{1005}, {320, 200, 32, -1, 44100, 0, 0}},
        {{1002, 1005}, {320, 240, 32, -1, 44100, 0, 0}},
        {{1008, 1016, 1011, 1005}, {640, 480, 16, -1, 22050, 0, 0}},
        {{1009, 1015, 1012, 1005}, {800, 600, 24, -1, 11025, 0, 0}},
        {{1009, 1001, 1013, 1005}, {320, 200, 32, -1, 0, 0, 0}},
        {{1004, 1004, 1005}, {320, 200, 32, -1, 44100, 0, 0}},  // interlaced twice: off again
        {{1004, 1005}, {320, 200, 32, -1, 44100, -1, 0}},
        {{1003, 1005}, {320, 200, 32, 0, 44100, 0, 0}},  // caching off
        {{1000}, {320, 200, 32, -1, 44100, 0, 1}},        // "nop"
    };
    for (const Case& c : cases) {
        WindowRecord dialog = openDialog();
        for (int id : c.clicks) click(dialog, id);
        EXPECT_TRUE(dialog.dialogEnded);
        const Settings& s = settings;
        const Settings& e = c.expected;
        EXPECT_EQ(s.width, e.width);
        EXPECT_EQ(s.height, e.height);
        EXPECT_EQ(s.bitsPerPixel, e.bitsPerPixel);
        EXPECT_EQ(s.saveAll, e.saveAll);
        EXPECT_EQ(s.mixRate, e.mixRate);
        EXPECT_EQ(s.interlaced, e.interlaced);
        EXPECT_EQ(s.quitRequested, e.quitRequested) << "after " << c.clicks.size() << " clicks";
    }
}

TEST(ConfigDialog, RadioClicksKeepOneCheckPerGroup) {
    WindowRecord dialog = openDialog();
    click(dialog, 1008);
    click(dialog, 1013);
    click(dialog, 1016);
    EXPECT_TRUE(isChecked(dialog, 1008));
    EXPECT_FALSE(isChecked(dialog, 1001));
    EXPECT_TRUE(isChecked(dialog, 1013));
    EXPECT_FALSE(isChecked(dialog, 1010));
    EXPECT_TRUE(isChecked(dialog, 1016));
    EXPECT_FALSE(isChecked(dialog, 1014));
    EXPECT_TRUE(isChecked(dialog, 1003)) << "a radio click leaves the check boxes alone";
}

TEST(ConfigDialog, EnterEscapeAndUnknownIdsDoNothing) {
    WindowRecord dialog = openDialog();
    for (WPARAM id : {WPARAM(IDOK), WPARAM(IDCANCEL), WPARAM(1006), WPARAM(1007), WPARAM(999), WPARAM(1017)}) {
        EXPECT_EQ(configDialogProc(&dialog, WM_COMMAND, id, 0), FALSE) << id;
    }
    EXPECT_EQ(configDialogProc(&dialog, WM_KEYDOWN, VK_RETURN, 0), FALSE);
    EXPECT_FALSE(dialog.dialogEnded);
    EXPECT_EQ(settings.width, 320);
    EXPECT_EQ(settings.quitRequested, 0);
    // The notification code in the high word is not looked at.
    EXPECT_EQ(configDialogProc(&dialog, WM_COMMAND, (WPARAM(5) << 16) | 1002, 0), TRUE);
    EXPECT_EQ(settings.height, 240);
}

// The close button a window manager puts on the dialog is "nop", whatever
// was chosen before it.
TEST(ConfigDialog, CloseRequestIsNop) {
    WindowRecord dialog = openDialog();
    click(dialog, 1013);
    EXPECT_EQ(configDialogProc(&dialog, WM_CLOSE, 0, 0), TRUE);
    EXPECT_TRUE(dialog.dialogEnded);
    EXPECT_EQ(dialog.dialogResult, 0);
    EXPECT_EQ(settings.quitRequested, 1);
}

TEST(WindowProcedure, CursorFollowsOnlyProgrammaticActivation) {
    WindowRecord window{};
    int base = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    windowProc(&window, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    windowProc(&window, WM_ACTIVATE, (WPARAM(1) << 16) | WA_ACTIVE, 0);  // minimised: ignored
    EXPECT_EQ(ShowCursor(TRUE) - 1, base);
    ShowCursor(FALSE);
    windowProc(&window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(ShowCursor(TRUE) - 1, base - 1);
    ShowCursor(FALSE);
    windowProc(&window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(ShowCursor(TRUE) - 1, base);
    ShowCursor(FALSE);
}

TEST(WindowProcedure, RepeatedPaintsStartOneWorker) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.lpszClassName = "KLV";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    shellState.mainWindow = CreateWindowExA(0, "KLV", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(shellState.mainWindow, nullptr);
    settings = defaults;
    int before = platformCounters.threadsStarted.load();
    for (int i = 0; i < 3; ++i) windowProc(shellState.mainWindow, WM_PAINT, 0, 0);
    EXPECT_EQ(platformCounters.threadsStarted.load() - before, 1);
    EXPECT_EQ(shellState.workerStarted, 1);

    // The worker's display fails: it shows "video..." and closes the
    // window, which quits the message loop.
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_TRUE(shellState.mainWindow->destroyed);
    EXPECT_GE(platformCounters.messageBoxes.load(), 1);
    TerminateThread(shellState.workerThread, 0);
    EXPECT_TRUE(shellState.workerThread->finished.load());
    UnregisterClassA("KLV", nullptr);
}

TEST(WindowProcedure, EscapeQuitsTheMessageLoop) {
    WindowRecord window{};
    windowProc(&window, WM_KEYDOWN, 'A', 0);
    windowProc(&window, WM_KEYDOWN, VK_ESCAPE, 0);
    MSG msg;
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
}
