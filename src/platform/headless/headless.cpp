// The headless backend. See headless.h for what it guarantees.
//
// Scheduling: every thread the program starts is a real thread, but only
// the one holding the baton of the run queue (platform/run_queue.h) runs;
// the others wait on their own condition variable. When no thread can go
// on, virtual time advances one millisecond at a time until one can.
#include "platform/headless/headless.h"

#include "base/dialog_ids.h"
#include "platform/backend.h"
#include "platform/frame_handoff.h"
#include "platform/run_queue.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct VirtualThread {
    QueuedThread queued;
    std::thread thread;
    std::condition_variable turn;
};

struct AudioDevice {
    bool open;
    bool gone;  // went away at config.audioLostAtMs: plays and reports nothing
    bool playing;
    uint32_t rate;
    const uint8_t* ring;
    uint32_t ringBytes;
    uint64_t startMs;
    uint64_t emittedBytes;  // bytes handed to the observer since playLoop
    // Held (waveOutPause): the position stays where it was at heldSinceMs
    // and the listener hears silence, silenceBytes of it so far since
    // silenceSinceMs.
    bool held;
    uint64_t heldSinceMs;
    uint64_t silenceSinceMs;
    uint64_t silenceBytes;
};

struct Surface {
    std::vector<uint8_t> bytes;
};

struct DisplayDevice {
    bool open;
    int width, height, bytesPerPixel;
    int32_t pitch;
    Surface surfaces[2];
    int back;
};

struct Simulation {
    HeadlessConfig config;
    std::mutex mutex;  // held by the baton holder while the baton moves
    RunQueue queue;
    uint64_t nowMs;
    bool escapeSent;
    size_t inputsSent;  // config.inputs before this one have been posted
    bool audioLost;  // config.audioLostAtMs has passed
    void (*timerTick)();
    AudioDevice audio;
    DisplayDevice display;
    // The installing threads' records, made by installHeadlessBackend. A
    // later install (the tests reinstall) adds one; the earlier ones stay
    // for the life of the process, as the run queue may still hold them
    // (the list itself too: it outlives the static destructors).
    std::vector<VirtualThread*>* installers = new std::vector<VirtualThread*>;
};

// Built on first use, so that a backend installed during static
// initialisation (a benchmark's, say) finds it ready.
Simulation& sim() {
    static Simulation simulation;
    return simulation;
}

uint64_t audioBytesAt(uint64_t ms) {
    const AudioDevice& a = sim().audio;
    if (a.held && ms > a.heldSinceMs) ms = a.heldSinceMs;
    return (ms - a.startMs) * a.rate / 1000 * 4;
}

// Hands the bytes the device has played up to now to the observer.
void playAudioUpToNow() {
    AudioDevice& a = sim().audio;
    if (!a.playing || !a.ring || a.ringBytes == 0) return;
    uint64_t target = audioBytesAt(sim().nowMs);
    while (a.emittedBytes < target) {
        uint32_t offset = uint32_t(a.emittedBytes % a.ringBytes);
        uint64_t count = a.ringBytes - offset;
        if (count > target - a.emittedBytes) count = target - a.emittedBytes;
        if (sim().config.audioObserver) sim().config.audioObserver(a.ring + offset, uint32_t(count));
        a.emittedBytes += count;
    }
}

// A held device is heard as silence, playing or not.
void playSilenceUpToNow() {
    AudioDevice& a = sim().audio;
    if (!a.open || a.gone || !a.held) return;
    static const uint8_t zeros[4096] = {};
    uint64_t target = (sim().nowMs - a.silenceSinceMs) * a.rate / 1000 * 4;
    while (a.silenceBytes < target) {
        uint64_t count = target - a.silenceBytes < sizeof zeros ? target - a.silenceBytes : sizeof zeros;
        if (sim().config.audioObserver) sim().config.audioObserver(zeros, uint32_t(count));
        a.silenceBytes += count;
    }
}

void injectInput() {
    const std::vector<HeadlessInput>& inputs = sim().config.inputs;
    while (sim().inputsSent < inputs.size() && inputs[sim().inputsSent].atMs <= sim().nowMs) {
        const HeadlessInput& input = inputs[sim().inputsSent++];
        postInputMessage(input.message, input.wParam, input.lParam);
    }
    if (!sim().escapeSent && sim().config.quitAtMs >= 0 && sim().nowMs >= uint64_t(sim().config.quitAtMs)) {
        sim().escapeSent = true;
        postInputMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    }
}

// At config.audioLostAtMs the open device, if any, has played up to that
// moment and goes silent.
void loseAudio() {
    if (sim().audioLost || sim().config.audioLostAtMs < 0 || sim().nowMs < uint64_t(sim().config.audioLostAtMs))
        return;
    sim().audioLost = true;
    playAudioUpToNow();
    if (sim().audio.open) sim().audio.gone = true;
    sim().audio.playing = false;
}

// The virtual clock of the run queue.
double clockNow() { return double(sim().nowMs); }

// The escape key is pressed when its time has come; the rest of the
// clock's events happen as the millisecond passes.
void beforeChoice() { injectInput(); }

bool escapeToCome(int) {
    return (!sim().escapeSent && sim().config.quitAtMs >= 0) || sim().inputsSent < sim().config.inputs.size();
}

void advanceOneMillisecond(double, double) {
    ++sim().nowMs;
    if (sim().timerTick) sim().timerTick();
    playAudioUpToNow();
    playSilenceUpToNow();
    loseAudio();
}

void deadlocked() {
    std::fprintf(stderr, "kelvarin-render: every thread waits for another at %llu ms\n",
                 static_cast<unsigned long long>(sim().nowMs));
    std::_Exit(3);
}

VirtualThread* virtualThread(QueuedThread* t) { return static_cast<VirtualThread*>(t->backendThread); }

// Wakes the next baton holder and waits until the baton comes back, unless
// this thread has ended. context is the caller's lock of the mutex.
void switchThreads(QueuedThread* from, QueuedThread* to, void* context) {
    auto& lock = *static_cast<std::unique_lock<std::mutex>*>(context);
    virtualThread(to)->turn.notify_one();
    if (from->state == RunState::Finished) return;
    virtualThread(from)->turn.wait(lock, [from] { return sim().queue.current == from; });
}

void threadBody(VirtualThread* t) {
    {
        std::unique_lock<std::mutex> lock(sim().mutex);
        t->turn.wait(lock, [t] { return sim().queue.current == &t->queued; });
    }
    runPlatformThread(t->queued.record);
    std::unique_lock<std::mutex> lock(sim().mutex);
    t->queued.state = RunState::Finished;
    runQueueSwitch(sim().queue, &lock);
}

void startThread(ThreadRecord* record) {
    std::lock_guard<std::mutex> lock(sim().mutex);
    auto* t = new VirtualThread{{record, RunState::Ready, 0, nullptr, nullptr, nullptr}, {}, {}};
    t->queued.backendThread = t;
    record->backendData = t;
    runQueueAdd(sim().queue, &t->queued);
    t->thread = std::thread(threadBody, t);
}

// The thread has given up the baton for good; once it has ended it leaves
// the schedule (the others keep their order) and its record is the layer's.
void joinThread(ThreadRecord* record) {
    auto* t = static_cast<VirtualThread*>(record->backendData);
    if (!t) return;
    if (t->thread.joinable()) t->thread.join();
    std::lock_guard<std::mutex> lock(sim().mutex);
    runQueueRemove(sim().queue, &t->queued);
    record->backendData = nullptr;
    delete t;
}

void sleepFor(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(sim().mutex);
    runQueueSleep(sim().queue, milliseconds, &lock);
}

void idle() { sleepFor(1); }

void waitUntil(bool (*ready)(void*), void* argument) {
    std::unique_lock<std::mutex> lock(sim().mutex);
    runQueueWaitUntil(sim().queue, ready, argument, &lock);
}

void nothing() {}

void pumpEvents() { waitUntil(userInterfaceHasWork, nullptr); }

int screenWidth() { return sim().config.screenWidth; }
int screenHeight() { return sim().config.screenHeight; }

void runDialog(WindowRecord* dialog) {
    for (int id : sim().config.dialogClicks) {
        if (dialog->dialogEnded) return;
        sendDialogCommand(dialog, dialogControlIndex(dialog, id));
    }
    if (!dialog->dialogEnded) sendDialogCommand(dialog, dialogControlIndex(dialog, dialogOk));
}

void messageBox(const char* text, const char* caption) {
    if (sim().config.messageObserver) sim().config.messageObserver(text, caption);
    else std::fprintf(stderr, "%s: %s\n", caption, text);
}

bool setDisplayMode(int width, int height, int bitsPerPixel) {
    if (sim().config.failDisplay) return false;
    if (!displayModeSupported(width, height, bitsPerPixel)) return false;
    DisplayDevice& d = sim().display;
    d.open = true;
    d.width = width;
    d.height = height;
    d.bytesPerPixel = bitsPerPixel / 8;
    d.pitch = width * d.bytesPerPixel + headlessLinePadding;
    for (Surface& s : d.surfaces) {
        s.bytes.assign(size_t(d.pitch) * size_t(height), 0);
        for (int y = 0; y < height; ++y)
            std::memset(&s.bytes[size_t(y) * d.pitch + size_t(width) * d.bytesPerPixel], headlessPaddingByte,
                        headlessLinePadding);
    }
    d.back = 1;
    return true;
}

bool lockBackBuffer(void** pixels, int32_t* pitch) {
    if (!sim().display.open) return false;
    *pixels = sim().display.surfaces[sim().display.back].bytes.data();
    *pitch = sim().display.pitch;
    return true;
}

// The flip waits for the display's next refresh: one virtual millisecond.
bool flip() {
    DisplayDevice& d = sim().display;
    if (!d.open) return false;
    if (sim().config.frameObserver) {
        HeadlessFrame frame{d.surfaces[d.back].bytes.data(), d.pitch, d.width, d.height, d.bytesPerPixel,
                            sim().nowMs};
        sim().config.frameObserver(frame);
    }
    d.back ^= 1;
    sleepFor(1);
    return true;
}

void closeDisplay() { sim().display.open = false; }

bool openAudio(uint32_t rate) {
    if (sim().config.failAudio || rate == 0) return false;
    if (sim().audioLost && !sim().config.audioReturns) return false;
    sim().audio = AudioDevice{true, sim().audioLost && sim().config.audioDiesAgain, false, rate, nullptr, 0, 0, 0,
                              false, 0, 0, 0};
    return true;
}

void playLoop(const uint8_t* buffer, uint32_t bytes) {
    AudioDevice& a = sim().audio;
    if (!a.open || a.gone) return;
    a.ring = buffer;
    a.ringBytes = bytes;
    a.startMs = sim().nowMs;
    a.heldSinceMs = sim().nowMs;
    a.emittedBytes = 0;
    a.playing = true;
}

bool audioPosition(uint32_t* bytesPlayed) {
    const AudioDevice& a = sim().audio;
    if (!a.playing || a.gone) return false;
    *bytesPlayed = uint32_t(audioBytesAt(sim().nowMs));
    return true;
}

void resetAudio() {
    playAudioUpToNow();
    playSilenceUpToNow();
    sim().audio.playing = false;
}

void closeAudio() {
    resetAudio();
    sim().audio.open = false;
    sim().audio.held = false;
}

void holdAudio(bool held) {
    AudioDevice& a = sim().audio;
    if (!a.open || held == a.held) return;
    if (held) {
        playAudioUpToNow();
        a.heldSinceMs = a.silenceSinceMs = sim().nowMs;
        a.silenceBytes = 0;
    } else {
        playSilenceUpToNow();
        a.startMs += sim().nowMs - a.heldSinceMs;
    }
    a.held = held;
}

bool startTimer(void (*tick)()) {
    if (sim().config.failAudio || sim().timerTick) return false;
    sim().timerTick = tick;
    return true;
}

void stopTimer() { sim().timerTick = nullptr; }

}  // namespace

void installHeadlessBackend(const HeadlessConfig& config) {
    sim().config = config;
    sim().queue.clock = RunClock{clockNow, beforeChoice, escapeToCome, advanceOneMillisecond, deadlocked,
                                 switchThreads};
    auto* main = new VirtualThread{{currentThreadRecord(), RunState::Running, 0, nullptr, nullptr, nullptr}, {}, {}};
    main->queued.backendThread = main;
    runQueueStart(sim().queue, &main->queued);
    sim().installers->push_back(main);

    PlatformBackend backend{};
    backend.name = "headless";
    backend.startThread = startThread;
    backend.joinThread = joinThread;
    backend.sleep = sleepFor;
    backend.idle = idle;
    backend.waitUntil = waitUntil;
    backend.wake = nothing;
    backend.layerLock = nothing;
    backend.layerUnlock = nothing;
    backend.pumpEvents = pumpEvents;
    backend.screenWidth = screenWidth;
    backend.screenHeight = screenHeight;
    backend.runDialog = runDialog;
    backend.messageBox = messageBox;
    backend.setDisplayMode = setDisplayMode;
    backend.lockBackBuffer = lockBackBuffer;
    backend.flip = flip;
    backend.closeDisplay = closeDisplay;
    backend.openAudio = openAudio;
    backend.playLoop = playLoop;
    backend.audioPosition = audioPosition;
    backend.resetAudio = resetAudio;
    backend.closeAudio = closeAudio;
    backend.holdAudio = holdAudio;
    backend.startTimer = startTimer;
    backend.stopTimer = stopTimer;
    installBackend(backend);
}

uint64_t headlessNowMs() { return sim().nowMs; }

bool headlessPaddingIntact() {
    const DisplayDevice& d = sim().display;
    for (const Surface& s : d.surfaces)
        for (int y = 0; y < d.height; ++y)
            for (int i = 0; i < headlessLinePadding; ++i)
                if (s.bytes[size_t(y) * d.pitch + size_t(d.width) * d.bytesPerPixel + i] != headlessPaddingByte)
                    return false;
    return true;
}
