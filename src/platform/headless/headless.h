// The headless backend: the platform on a deterministic virtual clock.
// The program's threads run one at a time, handing a baton on whenever the
// running one waits (platform/run_queue.h); when none can run, virtual time
// moves on by whole milliseconds to the next wake-up. Each virtual
// millisecond the mute timer fires once and the audio device plays its ring
// at the mix rate. So the same configuration gives the same frames and the
// same sound, byte for byte, however loaded the machine is, and much faster
// than real time.
//
// Provides: threads, sleeping and waiting on the virtual clock; the dialog
// answered by the configured clicks; a display that records every flip; a
// sound device that hands what it plays to an observer; the 1 ms timer;
// message boxes to an observer or standard error; simulated failures and an
// injected Escape.
// Leaves to the defaults: the show window (there is none to make, show or
// destroy), the cursor, unlocking the back buffer and publishing sound (one
// thread runs at a time, so nothing needs ordering), and the compute-only
// threads: real system threads beside the baton, which the virtual clock
// never sees. A thread that waits for them keeps the baton while it waits,
// as it would while computing itself, so virtual time stands still and the
// outputs do not depend on how many there are or how fast they run.
// Depends on: the C++ standard library only.
#pragma once

#include <cstdint>
#include <vector>

struct HeadlessFrame {
    const uint8_t* pixels;  // first byte of the top line of the shown surface
    int32_t pitch;
    int width, height, bytesPerPixel;
    uint64_t timeMs;  // virtual time of the flip
};

// A message posted to the show window at a virtual time (the viewer's
// controls in the tests).
struct HeadlessInput {
    uint64_t atMs;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

struct HeadlessConfig {
    int screenWidth = 1024;
    int screenHeight = 768;
    bool failDisplay = false;  // every display mode is refused
    bool failAudio = false;    // the sound device (and the 1 ms timer) cannot be opened
    // The sound device goes away at this virtual time (-1: never): it plays
    // nothing more and reports no position. Unless audioReturns, no sound
    // device opens after that.
    int64_t audioLostAtMs = -1;
    bool audioReturns = false;
    // With audioReturns: every device opened after the loss opens, but is
    // gone at once (plays nothing, reports no position).
    bool audioDiesAgain = false;
    int64_t quitAtMs = -1;     // Escape is pressed at this virtual time; -1: never
    std::vector<HeadlessInput> inputs;  // in the order of their times
    std::vector<int> dialogClicks;  // control ids clicked in order, ending with "ok" or "nop"
    void (*frameObserver)(const HeadlessFrame& frame) = nullptr;
    // What the sound device plays, as it plays it: 16-bit stereo frames.
    void (*audioObserver)(const uint8_t* bytes, uint32_t count) = nullptr;
    void (*messageObserver)(const char* text, const char* caption) = nullptr;
};

// Installs the backend; the calling thread becomes the first virtual
// thread. Call once per process, before the show starts.
void installHeadlessBackend(const HeadlessConfig& config);
uint64_t headlessNowMs();
// Bytes each display line carries beyond its visible pixels; the backend
// fills them with a marker so tests can see that nothing wrote past a line.
constexpr int headlessLinePadding = 16;
constexpr uint8_t headlessPaddingByte = 0xA5;
bool headlessPaddingIntact();
