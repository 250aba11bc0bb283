// The sdl backend on SDL's dummy drivers, no display needed. The test's
// own thread is the user-interface thread; "worker" threads are started
// through the layer (CreateThread), so that stop requests reach them.
#include "app/pictures/screen_picture.h"
#include "base/dialog_ids.h"
#include "platform/backend.h"
#include "platform/sdl/canvas.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/overlay.h"
#include "platform/sdl/sdl.h"
#include "shell/shell.h"
#include "platform/show_status.h"

#include "../support/backend_slots.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<MSG> received;  // what the test window's procedure got (user-interface thread)

LRESULT testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back(MSG{window, message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND popup;

class SdlBackend : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        WindowOptions options;
        options.dialogPresets = {dialogMute, dialogDepth16, dialogOk};
        options.writePicture = writePictureInPicturesFolder;
        std::string whyNot;
        ASSERT_TRUE(installSdlBackend(options, whyNot)) << whyNot;
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = testWindowProc;
        windowClass.lpszClassName = "KLV";
        ASSERT_TRUE(RegisterClassA(&windowClass));
        popup = CreateWindowExA(0, "KLV", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(popup, nullptr);
        ShowWindow(popup, SW_SHOW);
    }
    static void TearDownTestSuite() {
        closeSdlBackend();
        SDL_Quit();
    }
};

// The sdl backend leaves the layer its real threads, sleeping, waiting and
// lock, and has nothing to do when the back buffer is unlocked.
TEST_F(SdlBackend, EverySlotIsFilledByTheBackendOrAKeptDefault) {
    std::vector<size_t> kept = layerThreadSlots();
    kept.push_back(offsetof(PlatformBackend, unlockBackBuffer));
    expectEverySlotProvided(kept);
}

SDL_Window* showWindow() {
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* window = SDL_GetWindowFromID(id))
            if (std::strcmp(SDL_GetWindowTitle(window), "kelvarin") == 0) return window;
    return nullptr;
}

// Runs the user-interface thread's event wait until done() holds. A helper
// thread wakes it now and then, so that a broken handshake fails the test
// after a while instead of hanging it.
template <typename Done>
bool pumpUntil(Done done) {
    std::atomic<bool> finished{false};
    std::thread nudger([&] {
        while (!finished.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            activeBackend().wake();
        }
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool ok = true;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ok = false;
            break;
        }
        activeBackend().pumpEvents();
    }
    finished = true;
    nudger.join();
    return ok;
}

// Takes everything queued now: a wake makes sure the wait returns.
void pumpOnce() {
    activeBackend().wake();
    activeBackend().pumpEvents();
}

// A worker: runs `work` on a layer thread and records that it returned.
struct Worker {
    std::function<void()> work;
    std::atomic<bool> returned{false};
    HANDLE thread = nullptr;
};

DWORD runWorker(void* parameter) {
    auto* worker = static_cast<Worker*>(parameter);
    worker->work();
    worker->returned = true;
    return 0;
}

void start(Worker& worker) { worker.thread = CreateThread(nullptr, 0, runWorker, &worker, 0, nullptr); }

// Waiting on the user-interface thread cannot be told from slowness by
// looking once; not having returned after this long, unserviced, is enough.
void giveItTime() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

// Within the rounding of widening 5 or 6 bits to 8.
bool nearColour(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d < -3 || d > 3) return false;
    }
    return true;
}

uint32_t pixelAtCentre(SDL_Window* window) {
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_Rect one{w / 2, h / 2, 1, 1};
    uint32_t pixel = 0;
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    return pixel & 0xFFFFFF;
}

// One pixel of each depth as the show writes it, and as it appears.
struct DepthCase {
    int bits;
    uint8_t bytes[4];
    uint32_t rgb;  // 0xRRGGBB
};
const DepthCase depthCases[] = {
    {32, {0x40, 0x80, 0xFF, 0x00}, 0xFF8040},
    {24, {0x40, 0x80, 0xFF}, 0xFF8040},
    {16, {0x08, 0xFC}, 0xFF8242},  // 0xFC08: red 31, green 32, blue 8
};

// A worker fills the 320x200 mode made last with the case's pixel and
// flips it; true when the flip was shown.
bool flipUniformFrame(const DepthCase& c) {
    std::atomic<bool> flipped{false};
    Worker painter;
    painter.work = [&] {
        const PlatformBackend& backend = activeBackend();
        void* pixels = nullptr;
        int32_t pitch = 0;
        if (!backend.lockBackBuffer(&pixels, &pitch)) return;
        int bytesPerPixel = c.bits / 8;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                std::memcpy(static_cast<uint8_t*>(pixels) + y * pitch + x * bytesPerPixel, c.bytes,
                            size_t(bytesPerPixel));
        backend.unlockBackBuffer();
        flipped = backend.flip();
    };
    start(painter);
    const bool returned = pumpUntil([&] { return painter.returned.load(); });
    TerminateThread(painter.thread, 0);
    CloseHandle(painter.thread);
    return returned && flipped.load();
}

// Each depth: the mode is made only once the user-interface thread answers,
// and a flipped frame in that depth's format reaches the window as its colour.
TEST_F(SdlBackend, ModeAndFlipGoThroughTheUserInterfaceThread) {
    for (const DepthCase& c : depthCases) {
        SCOPED_TRACE(c.bits);
        std::atomic<bool> modeSet{false};
        Worker worker;
        worker.work = [&] {
            const PlatformBackend& backend = activeBackend();
            modeSet = backend.setDisplayMode(320, 200, c.bits);
        };
        start(worker);
        giveItTime();
        EXPECT_FALSE(worker.returned.load()) << "the mode was made without the user-interface thread";
        ASSERT_TRUE(pumpUntil([&] { return worker.returned.load(); }));
        TerminateThread(worker.thread, 0);
        CloseHandle(worker.thread);
        ASSERT_TRUE(modeSet.load());

        int dropped = platformCounters.flipsDropped.load();
        EXPECT_TRUE(flipUniformFrame(c));
        EXPECT_EQ(platformCounters.flipsDropped.load(), dropped);
        uint32_t shown = pixelAtCentre(showWindow());
        EXPECT_TRUE(nearColour(shown, c.rgb)) << std::hex << shown << " instead of " << c.rgb;
    }
    activeBackend().closeDisplay();
    pumpOnce();
}

void pushKey(SDL_Window* window, SDL_Keycode key, Uint16 mod) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(window);
    event.key.keysym.sym = key;
    event.key.keysym.mod = mod;
    SDL_PushEvent(&event);
}

// The renderer's whole output: how many pixels are neither the picture's
// colour nor the black of its bars.
int pixelsOtherThan(SDL_Window* window, uint32_t rgb) {
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
    int other = 0;
    for (uint32_t p : pixels) other += !nearColour(p, rgb) && (p & 0xFFFFFF) != 0;
    return other;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A viewer's key shows the overlay on the screen, never in the picture:
// the flipped frame that F12 writes is the show's own pixels at each depth,
// and each F12 writes a file of its own beside the earlier ones.
TEST_F(SdlBackend, OverlayIsOnTheScreenOnlyAndF12WritesThePicture) {
    char folder[] = "/tmp/kelvarin-pictures-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_PICTURES_DIR", folder, 1);
    SDL_Window* window = showWindow();
    for (const DepthCase& c : depthCases) {
        SCOPED_TRACE(c.bits);
        std::atomic<bool> modeSet{false};
        Worker worker;
        worker.work = [&] { modeSet = activeBackend().setDisplayMode(320, 200, c.bits); };
        start(worker);
        ASSERT_TRUE(pumpUntil([&] { return worker.returned.load(); }));
        TerminateThread(worker.thread, 0);
        CloseHandle(worker.thread);
        ASSERT_TRUE(modeSet.load());
        ASSERT_TRUE(flipUniformFrame(c));
        // The first depth's screen before and after the key (the overlay
        // then stays for the others' 2 s).
        const bool first = &c == &depthCases[0];
        const int before = first ? pixelsOtherThan(window, c.rgb) : 0;
        pushKey(window, SDLK_SPACE, 0);
        pumpOnce();
        if (first) {
            EXPECT_EQ(before, 0);
            EXPECT_GT(pixelsOtherThan(window, c.rgb), 1000) << "no overlay on the screen";
        }
        std::vector<uint8_t> rgb;
        int width = 0, height = 0;
        ASSERT_TRUE(copyShownPicture(rgb, width, height));
        ASSERT_EQ(width, 320);
        ASSERT_EQ(height, 200);
        size_t wrong = 0;
        for (size_t i = 0; i < rgb.size(); i += 3)
            wrong += (uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]) != c.rgb;
        EXPECT_EQ(wrong, 0u) << "pixels of the picture that are not the frame's";
        pushKey(window, SDLK_F12, 0);
        pumpOnce();
        activeBackend().closeDisplay();
        pumpOnce();
    }
    // The show time is the same for all three: one name, then -2 and -3.
    const std::string first = pictureFileName(showStatus.shownMs.load());
    const std::string stem = first.substr(0, first.size() - 4);
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{stem + "-2.png", stem + "-3.png", first}));
    for (const std::string& name : filesIn(folder)) {
        const std::string path = std::string(folder) + "/" + name;
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr) << path;
        uint8_t head[24] = {};
        EXPECT_EQ(std::fread(head, 1, sizeof head, file), sizeof head);
        std::fclose(file);
        EXPECT_EQ(std::memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0) << name;
        EXPECT_EQ(head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19], 320) << name;
        EXPECT_EQ(head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23], 200) << name;
        std::remove(path.c_str());
    }
    unsetenv("XDG_PICTURES_DIR");
    rmdir(folder);
}

// Nobody answers within 100 ms: the flip fails and is counted.
TEST_F(SdlBackend, FlipNotShownInTimeIsDropped) {
    std::atomic<bool> modeSet{false}, flipped{true};
    Worker worker;
    worker.work = [&] { modeSet = activeBackend().setDisplayMode(320, 200, 32); };
    start(worker);
    ASSERT_TRUE(pumpUntil([&] { return worker.returned.load(); }));
    TerminateThread(worker.thread, 0);
    CloseHandle(worker.thread);
    ASSERT_TRUE(modeSet.load());

    int dropped = platformCounters.flipsDropped.load();
    Worker flipper;
    flipper.work = [&] { flipped = activeBackend().flip(); };
    start(flipper);
    while (!flipper.returned.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TerminateThread(flipper.thread, 0);
    CloseHandle(flipper.thread);
    EXPECT_FALSE(flipped.load());
    EXPECT_EQ(platformCounters.flipsDropped.load(), dropped + 1);
    activeBackend().closeDisplay();
    pumpOnce();
}

// A worker waiting for the user-interface thread (a mode, a message box)
// is let go by its stop request even though nobody answers: the shutdown
// can end it without pumping.
TEST_F(SdlBackend, StopRequestReleasesAWaitingWorker) {
    std::atomic<bool> modeSet{true};
    Worker modeWaiter;
    modeWaiter.work = [&] { modeSet = activeBackend().setDisplayMode(640, 480, 32); };
    Worker boxWaiter;
    boxWaiter.work = [] { MessageBoxA(popup, "video...", "error", MB_OK); };
    start(modeWaiter);
    start(boxWaiter);
    giveItTime();
    EXPECT_FALSE(boxWaiter.returned.load());
    EXPECT_TRUE(TerminateThread(modeWaiter.thread, 0));
    EXPECT_TRUE(TerminateThread(boxWaiter.thread, 0));
    EXPECT_TRUE(modeWaiter.returned.load());
    EXPECT_TRUE(boxWaiter.returned.load());
    CloseHandle(modeWaiter.thread);
    CloseHandle(boxWaiter.thread);
    EXPECT_FALSE(modeSet.load());
    // The withdrawn requests leave nothing for the user-interface thread.
    pumpOnce();
}

// The worker's message box waits for the user-interface thread, which puts
// the show window out of the way before showing it.
TEST_F(SdlBackend, MessageBoxIsShownByTheUserInterfaceThread) {
    SDL_Window* window = showWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    Worker worker;
    worker.work = [] { MessageBoxA(popup, "audio...", "error", MB_OK); };
    start(worker);
    giveItTime();
    EXPECT_FALSE(worker.returned.load()) << "the box was shown on the worker's thread";
    ASSERT_TRUE(pumpUntil([&] { return worker.returned.load(); }));
    TerminateThread(worker.thread, 0);
    CloseHandle(worker.thread);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    ShowWindow(popup, SW_SHOW);
}

// F11 and Alt+Enter switch between full screen and a window; plain Enter
// does not. Escape and the close request both reach the window procedure
// as Escape.
TEST_F(SdlBackend, ShowWindowKeys) {
    SDL_Window* window = showWindow();
    ASSERT_NE(window, nullptr);
    auto fullscreen = [&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; };
    ASSERT_TRUE(fullscreen());
    const struct {
        SDL_Keycode key;
        Uint16 mod;
        bool fullscreenAfter;
    } presses[] = {
        {SDLK_F11, 0, false},
        {SDLK_RETURN, 0, false},
        {SDLK_RETURN, KMOD_LALT, true},
        {SDLK_KP_ENTER, KMOD_RALT, false},
        {SDLK_F11, 0, true},
    };
    for (const auto& press : presses) {
        pushKey(window, press.key, press.mod);
        pumpOnce();
        EXPECT_EQ(fullscreen(), press.fullscreenAfter) << SDL_GetKeyName(press.key) << " mod " << press.mod;
    }

    pushKey(window, SDLK_ESCAPE, 0);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = SDL_GetWindowID(window);
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    received.clear();
    int escapes = 0;
    MSG msg;
    while (escapes < 2 && GetMessageA(&msg, nullptr, 0, 0)) {
        DispatchMessageA(&msg);
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) ++escapes;
    }
    EXPECT_EQ(escapes, 2);
}

// Preset clicks that end with "ok" answer the dialog without showing it.
TEST_F(SdlBackend, PresetDialogEndsWithoutAWindow) {
    settings = Settings{320, 200, 32, -1, 44100, 0, 0};
    DialogBoxParamA(nullptr, "Dlgbox", popup, configDialogProc, 0);
    EXPECT_EQ(settings.mixRate, 0);
    EXPECT_EQ(settings.bitsPerPixel, 16);
    EXPECT_EQ(settings.quitRequested, 0);
    for (Uint32 id = 1; id < 64; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id)) {
            EXPECT_STREQ(SDL_GetWindowTitle(window), "kelvarin") << "another window was opened";
        }
    }
}

// Polls the sound device's position for up to two seconds; false as soon
// as it reports none (the device is gone).
bool devicePlaysOn() {
    uint32_t played = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        if (!activeBackend().audioPosition(&played)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// How far the device played before it reported no position (up to three
// seconds); -1 when it still plays then.
long long playedUntilGone() {
    uint32_t played = 0, last = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
        if (!activeBackend().audioPosition(&played)) return last;
        last = played;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// Opening and closing devices (the output thread's work) leaves SDL's audio
// subsystem up: it lives as long as the backend. A removal SDL announced
// before a device opened is an earlier device's, even when SDL gave the new
// one the same id; one announced after it counts.
TEST_F(SdlBackend, DeviceRemovalsCountOnlyForTheDeviceTheyName) {
    std::vector<uint8_t> ring(4096 * 8);
    Worker opener{[&] {
        ASSERT_TRUE(activeBackend().openAudio(22050));
        activeBackend().closeAudio();
    }};
    start(opener);
    ASSERT_TRUE(pumpUntil([&] { return opener.returned.load(); }));
    WaitForSingleObject(opener.thread, INFINITE);
    CloseHandle(opener.thread);
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "closing a device stopped the audio subsystem";

    ASSERT_TRUE(activeBackend().openAudio(22050));
    activeBackend().playLoop(ring.data(), uint32_t(ring.size()));
    SDL_AudioDeviceID first = 0;
    for (SDL_AudioDeviceID id = 1; id < 16 && !first; ++id)
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) first = id;
    ASSERT_NE(first, 0u);
    activeBackend().closeAudio();
    SDL_AudioDeviceEvent late{};
    late.type = SDL_AUDIODEVICEREMOVED;
    late.which = first;
    late.timestamp = SDL_GetTicks();
    SDL_Delay(3);
    ASSERT_TRUE(activeBackend().openAudio(22050));
    activeBackend().playLoop(ring.data(), uint32_t(ring.size()));
    ASSERT_EQ(SDL_GetAudioDeviceStatus(first), SDL_AUDIO_PLAYING) << "SDL gave the new device another id";
    noteSdlAudioDeviceRemoved(late);
    uint32_t played;
    EXPECT_TRUE(activeBackend().audioPosition(&played)) << "the old device's removal was taken for the new one's";
    SDL_AudioDeviceEvent now = late;
    now.timestamp = SDL_GetTicks();
    noteSdlAudioDeviceRemoved(now);
    EXPECT_FALSE(activeBackend().audioPosition(&played));
    activeBackend().closeAudio();
}

// The dialog's trial finds what "ok" would find, says nothing on standard
// error, and leaves no device open: the dummy driver opens, the disk
// driver with a file it cannot make does not, nor does a driver SDL lacks.
TEST_F(SdlBackend, TheSoundTrialFindsWhetherADeviceOpensQuietly) {
    const struct {
        const char* driver;
        bool opens;
    } cases[] = {{"dummy", true}, {"disk", false}, {"no-such-driver", false}};
    setenv("SDL_DISKAUDIOFILE", "/proc/kelvarin-no-such-file", 1);
    for (const auto& c : cases) {
        stopSdlAudio();
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        startSdlAudio();
        testing::internal::CaptureStderr();
        UINT devices = waveOutGetNumDevs();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(devices, c.opens ? 1u : 0u) << c.driver;
        EXPECT_EQ(said, "") << c.driver;
        if (c.opens) {
            EXPECT_TRUE(activeBackend().openAudio(44100)) << c.driver << ": the trial left its device open";
            activeBackend().closeAudio();
        }
    }
    stopSdlAudio();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");
    startSdlAudio();
}

// SDL's disk driver writing to /dev/full: the device opens and dies at its
// first write, every time it is opened again; the backend reports it gone.
TEST_F(SdlBackend, ADeviceThatDiesAtOnceIsReportedGone) {
    stopSdlAudio();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
    startSdlAudio();
    std::vector<uint8_t> ring(4096 * 8);
    for (int open = 0; open < 2; ++open) {
        ASSERT_TRUE(activeBackend().openAudio(22050)) << SDL_GetError();
        activeBackend().playLoop(ring.data(), uint32_t(ring.size()));
        EXPECT_FALSE(devicePlaysOn()) << "open " << open;
        activeBackend().closeAudio();
    }
    stopSdlAudio();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    startSdlAudio();
}

// SDL's disk driver on a disk that fills (a file-size limit of 64 KiB):
// the device plays, then dies and is reported gone; the next one opened
// starts the file again, plays as well, and dies the same way.
TEST_F(SdlBackend, ADeviceThatFillsItsDiskPlaysThenIsReportedGone) {
    char pattern[] = "/tmp/kelvarin-disk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string file = std::string(pattern) + "/sound.raw";
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = {64 * 1024, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    stopSdlAudio();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    startSdlAudio();
    std::vector<uint8_t> ring(4096 * 8);
    for (int open = 0; open < 2; ++open) {
        ASSERT_TRUE(activeBackend().openAudio(22050)) << SDL_GetError();
        activeBackend().playLoop(ring.data(), uint32_t(ring.size()));
        long long played = playedUntilGone();
        EXPECT_GE(played, 32 * 1024) << "open " << open << ": it played before it died";
        activeBackend().closeAudio();
    }
    stopSdlAudio();
    setrlimit(RLIMIT_FSIZE, &saved);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    startSdlAudio();
    std::remove(file.c_str());
    rmdir(pattern);
}

}  // namespace

// The dialog's text, as drawn: the glyphs of two asymmetric characters
// side by side in their six-pixel cells (a glyph mirrored or shifted shows),
// and a character outside the font drawn as '?'.
TEST(DialogText, GlyphsAreDrawnColumnForColumnInTheirCells) {
    struct Case {
        const char* text;
        const char* picture[9];
    } cases[] = {
        {"F7", {"#####.#####", "#.........#", "#........#.", "####....#..", "#......#...", "#......#...", "#......#...",
                "...........", "..........."}},
        {"\x7f", {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#..", ".....", "....."}},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        const int width = int(std::strlen(c.picture[0]));
        resizeCanvas(canvas, width, 9);
        fillRect(canvas, 0, 0, width, 9, 0);
        drawText(canvas, 0, 0, c.text, 1, 0xFFFFFFFF);
        for (int y = 0; y < 9; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) row += canvas.pixels[size_t(y * width + x)] ? '#' : '.';
            EXPECT_EQ(row, c.picture[y]) << "row " << y << " of \"" << c.text << "\"";
        }
    }
}

// The picture key's names and folder: minutes and seconds and
// milliseconds of the show time; XDG_PICTURES_DIR when it is a folder,
// then ~/Pictures when it is one, then the home folder.
TEST(PictureKey, NamesAndFolder) {
    const struct {
        uint32_t ms;
        const char* name;
    } names[] = {
        {0, "kelvarin-0000.000.png"},
        {83456, "kelvarin-0123.456.png"},
        {599999, "kelvarin-0959.999.png"},
        {3599999, "kelvarin-5959.999.png"},
    };
    for (const auto& n : names) EXPECT_EQ(pictureFileName(n.ms), n.name) << n.ms;

    char home[] = "/tmp/kelvarin-home-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const std::string pictures = std::string(home) + "/Pictures", missing = std::string(home) + "/none";
    const char* savedHome = std::getenv("HOME");
    const std::string oldHome = savedHome ? savedHome : "";
    setenv("HOME", home, 1);
    unsetenv("XDG_PICTURES_DIR");
    EXPECT_EQ(picturesFolder(), home);
    ASSERT_EQ(mkdir(pictures.c_str(), 0700), 0);
    EXPECT_EQ(picturesFolder(), pictures);
    setenv("XDG_PICTURES_DIR", missing.c_str(), 1);
    EXPECT_EQ(picturesFolder(), pictures);
    setenv("XDG_PICTURES_DIR", home, 1);
    EXPECT_EQ(picturesFolder(), home);
    unsetenv("XDG_PICTURES_DIR");

    // Never over an earlier file, whatever it is: a picture, or a folder.
    const uint8_t rgb[3 * 2] = {1, 2, 3, 4, 5, 6};
    const std::string dir = pictures + "/kelvarin-0001.000.png";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    EXPECT_EQ(writeScreenPicture(pictures, 1000, rgb, 2, 1), pictures + "/kelvarin-0001.000-2.png");
    EXPECT_EQ(writeScreenPicture(pictures, 1000, rgb, 2, 1), pictures + "/kelvarin-0001.000-3.png");
    struct stat info;
    EXPECT_TRUE(stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    EXPECT_EQ(filesIn(pictures), (std::vector<std::string>{"kelvarin-0001.000-2.png", "kelvarin-0001.000-3.png",
                                                           "kelvarin-0001.000.png"}));
    for (const char* name : {"kelvarin-0001.000-2.png", "kelvarin-0001.000-3.png"})
        std::remove((pictures + "/" + name).c_str());
    rmdir(dir.c_str());
    rmdir(pictures.c_str());
    rmdir(home);
    if (savedHome) setenv("HOME", oldHome.c_str(), 1);
}
