// The dialog procedure, the window procedure and the message loop's ends,
// driven as the user-interface thread would drive them.
#include "base/dialog_ids.h"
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

// Prepares what the tests share before the first of them runs. These tests call the procedures
// directly instead of going through WinMain, which makes displayLock in the real program, so the
// lock is made here.
class Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        installShellTestBackend();
        InitializeCriticalSection(&displayLock);
    }
};
// The initialiser is what matters: it registers the environment before main runs the tests.
// GoogleTest owns the object and deletes it, so nothing here may.
const auto* environment = ::testing::AddGlobalTestEnvironment(new Environment);

// In field order: width, height, bitsPerPixel, saveAll, mixRate, interlaced, quitRequested. The
// switches use -1 for on, so caching starts on and interlacing off.
const Settings defaults = {320, 200, 32, -1, 44100, 0, 0};

// Builds the dialog's record by hand and sends WM_INITDIALOG itself, so a test gets an open dialog
// without a modal loop. Each call also resets the global settings, so two dialogs opened this way
// do not have separate choices.
WindowRecord openDialog() {
    WindowRecord dialog{};
    dialog.dialogProc = configDialogProc;
    dialog.dialog = dialogResources[0];
    // Must come before WM_INITDIALOG, which may change the settings: without a sound device it
    // sets mixRate to 0, and a later reset would put 44100 back.
    settings = defaults;
    EXPECT_EQ(configDialogProc(&dialog, WM_INITDIALOG, 0, 0), TRUE);
    return dialog;
}

// The id must belong to a control of the template: for others dialogControlIndex is negative, and
// the result is used as a subscript unchecked.
bool isChecked(const WindowRecord& dialog, int id) { return dialog.checked[dialogControlIndex(&dialog, id)]; }

void click(WindowRecord& dialog, int id) { sendDialogCommand(&dialog, dialogControlIndex(&dialog, id)); }

}  // namespace

// The two lists together name every radio button and check box once: one checked button in each of
// the three groups plus dialogSaveAll, then the nine that must be clear.
TEST(ConfigDialog, InitialChecksMatchTheDefaults) {
    WindowRecord dialog = openDialog();
    for (int id : {dialogMode320x200, dialogRate44100, dialogDepth32, dialogSaveAll})
        EXPECT_TRUE(isChecked(dialog, id)) << id;
    for (int id : {dialogMode320x240, dialogMode640x480, dialogMode800x600, dialogRate22050, dialogRate11025, dialogMute,
                   dialogDepth24, dialogDepth16, dialogInterlaced})
        EXPECT_FALSE(isChecked(dialog, id)) << id;
}

// Clicks are applied in order, and the last one in a radio group wins: 800x600 followed by 320x200
// ends at 320x200. A check box toggles instead, so dialogInterlaced goes from 0 to -1 and back to
// 0 when clicked twice.
TEST(ConfigDialog, ClicksSetTheSettings) {
    struct Case {
        std::vector<int> clicks;
        Settings expected;
    } cases[] = {
        {{dialogOk}, {320, 200, 32, -1, 44100, 0, 0}},
        {{dialogMode320x240, dialogOk}, {320, 240, 32, -1, 44100, 0, 0}},
        {{dialogMode640x480, dialogDepth16, dialogRate22050, dialogOk}, {640, 480, 16, -1, 22050, 0, 0}},
        {{dialogMode800x600, dialogDepth24, dialogRate11025, dialogOk}, {800, 600, 24, -1, 11025, 0, 0}},
        {{dialogMode800x600, dialogMode320x200, dialogMute, dialogOk}, {320, 200, 32, -1, 0, 0, 0}},
        {{dialogInterlaced, dialogInterlaced, dialogOk}, {320, 200, 32, -1, 44100, 0, 0}},  // twice: off again
        {{dialogInterlaced, dialogOk}, {320, 200, 32, -1, 44100, -1, 0}},
        {{dialogSaveAll, dialogOk}, {320, 200, 32, 0, 44100, 0, 0}},  // caching off
        {{dialogNop}, {320, 200, 32, -1, 44100, 0, 1}},
    };
    for (const Case& c : cases) {
        WindowRecord dialog = openDialog();
        for (int id : c.clicks) click(dialog, id);
        // Every list ends with dialogOk or dialogNop, and both close the dialog; only "nop" sets
        // quitRequested.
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

// Clicks one button in each radio group and looks at both ends of the change: the new button is
// checked and the default one is cleared.
TEST(ConfigDialog, RadioClicksKeepOneCheckPerGroup) {
    WindowRecord dialog = openDialog();
    click(dialog, dialogMode640x480);
    click(dialog, dialogMute);
    click(dialog, dialogDepth16);
    EXPECT_TRUE(isChecked(dialog, dialogMode640x480));
    EXPECT_FALSE(isChecked(dialog, dialogMode320x200));
    EXPECT_TRUE(isChecked(dialog, dialogMute));
    EXPECT_FALSE(isChecked(dialog, dialogRate44100));
    EXPECT_TRUE(isChecked(dialog, dialogDepth16));
    EXPECT_FALSE(isChecked(dialog, dialogDepth32));
    EXPECT_TRUE(isChecked(dialog, dialogSaveAll)) << "a radio click leaves the check boxes alone";
}

TEST(ConfigDialog, EnterEscapeAndUnknownIdsDoNothing) {
    WindowRecord dialog = openDialog();
    // Every id no control of the template carries, from just below the
    // lowest to just above the highest (the two gaps among them too).
    std::vector<WPARAM> unknown = {WPARAM(IDOK), WPARAM(IDCANCEL)};
    for (int id = dialogNop - 1; id <= dialogSoundNote + 1; ++id)
        if (dialogControlIndex(&dialog, id) < 0) unknown.push_back(WPARAM(id));
    // Guards the scan above: an id added to the template or taken from it changes the count, so
    // the loop below cannot quietly test fewer ids than intended. IDOK and IDCANCEL are the first
    // two.
    EXPECT_EQ(unknown.size(), 2u + 4u) << "one id on each side and the two gaps";
    // Added after the count because the template does have this control, so the scan passed over
    // it.
    unknown.push_back(WPARAM(dialogSoundNote));  // a line of text, not a button
    for (WPARAM id : unknown) EXPECT_EQ(configDialogProc(&dialog, WM_COMMAND, id, 0), FALSE) << id;
    EXPECT_EQ(configDialogProc(&dialog, WM_KEYDOWN, VK_RETURN, 0), FALSE);
    EXPECT_FALSE(dialog.dialogEnded);
    EXPECT_EQ(settings.width, 320);
    EXPECT_EQ(settings.quitRequested, 0);
    // The notification code in the high word is not looked at.
    EXPECT_EQ(configDialogProc(&dialog, WM_COMMAND, (WPARAM(5) << 16) | dialogMode320x240, 0), TRUE);
    // 320x240 has the same width as the default 320x200, so only the height shows that the click
    // was taken.
    EXPECT_EQ(settings.height, 240);
}

bool noSoundDevice() { return false; }

// WM_INITDIALOG asks whether a sound device opens. Without one the dialog
// starts on "mute" and its note says so; a rate clicked afterwards (as the
// command line's is) wins, and the note stays. With one, nothing changes.
TEST(ConfigDialog, WithoutASoundDeviceItStartsOnMute) {
    // A copy of the whole table, kept to be installed again at the end. The silent one differs
    // from it in a single slot.
    const PlatformBackend headless = activeBackend();
    PlatformBackend silent = headless;
    silent.soundDeviceOpens = noSoundDevice;
    struct Case {
        bool device;
        int clickedRate;  // 0: none
        int checkedRate;
        int mixRate;
        const char* note;
    } cases[] = {
        {true, 0, dialogRate44100, 44100, ""},
        {false, 0, dialogMute, 0, "no sound device"},
        {false, dialogRate44100, dialogRate44100, 44100, "no sound device"},
        {false, dialogRate22050, dialogRate22050, 22050, "no sound device"},
    };
    for (const Case& c : cases) {
        // Must precede openDialog, since the device is asked for during WM_INITDIALOG. In the last
        // row the dialog opens on "mute" with mixRate 0, then the click moves the check to
        // dialogRate22050 and mixRate to 22050, while the note stays.
        installBackend(c.device ? headless : silent);
        WindowRecord dialog = openDialog();
        if (c.clickedRate) click(dialog, c.clickedRate);
        for (int id : {dialogRate44100, dialogRate22050, dialogRate11025, dialogMute})
            EXPECT_EQ(isChecked(dialog, id), id == c.checkedRate) << id << ", device " << c.device;
        EXPECT_EQ(settings.mixRate, c.mixRate) << "device " << c.device << ", click " << c.clickedRate;
        EXPECT_STREQ(dialogControlText(&dialog, dialogControlIndex(&dialog, dialogSoundNote)), c.note);
        EXPECT_TRUE(isChecked(dialog, dialogMode320x200) && isChecked(dialog, dialogDepth32) &&
                    isChecked(dialog, dialogSaveAll))
            << "the other groups keep their defaults";
    }
    // The later tests run on the active backend. The loop uses only EXPECT checks, which do not
    // return, so this line is reached even after a failure.
    installBackend(headless);
}

// The close button a window manager puts on the dialog is "nop", whatever
// was chosen before it.
TEST(ConfigDialog, CloseRequestIsNop) {
    WindowRecord dialog = openDialog();
    click(dialog, dialogMute);
    EXPECT_EQ(configDialogProc(&dialog, WM_CLOSE, 0, 0), TRUE);
    EXPECT_TRUE(dialog.dialogEnded);
    EXPECT_EQ(dialog.dialogResult, 0);
    EXPECT_EQ(settings.quitRequested, 1);
}

// ShowCursor returns the display count after its change, so ShowCursor(TRUE) - 1 is the count
// before the call, and the ShowCursor(FALSE) after it undoes the probe. From a count of base, the
// click and the minimised activation leave base, WA_ACTIVE gives base - 1, and WA_INACTIVE brings
// base back.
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
    // The counter runs for the whole process, so only the difference counts.
    int before = platformCounters.threadsStarted.load();
    for (int i = 0; i < 3; ++i) windowProc(shellState.mainWindow, WM_PAINT, 0, 0);
    EXPECT_EQ(platformCounters.threadsStarted.load() - before, 1);
    EXPECT_EQ(shellState.workerStarted, 1);

    // The worker's display fails: it shows "video..." and closes the
    // window, which quits the message loop.
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
    // GetMessageA returns 0 for WM_QUIT but still fills in msg, so the message can be read after
    // the loop. If the worker did not close the window, the loop would go on waiting.
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_TRUE(shellState.mainWindow->destroyed);
    EXPECT_GE(platformCounters.messageBoxes.load(), 1);
    TerminateThread(shellState.workerThread, 0);
    // Read straight after TerminateThread with no wait between, so the flag must be set by the
    // time that call returns.
    EXPECT_TRUE(shellState.workerThread->finished.load());
    // Frees the class name for the next registration; WinMain, run by nop_test.cpp in this
    // directory, uses "KLV" too.
    UnregisterClassA("KLV", nullptr);
}

TEST(WindowProcedure, EscapeQuitsTheMessageLoop) {
    WindowRecord window{};
    windowProc(&window, WM_KEYDOWN, 'A', 0);
    windowProc(&window, WM_KEYDOWN, VK_ESCAPE, 0);
    MSG msg;
    // Takes the first message waiting, so the queue must hold nothing from earlier tests;
    // RepeatedPaintsStartOneWorker reads its own up to WM_QUIT.
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
}
