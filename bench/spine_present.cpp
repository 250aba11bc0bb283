// The presenter's conversion of one frame into each display mode, and the
// headless backend's baton hand-over (the cost of one virtual millisecond
// of waiting).
#include "display/present.h"
#include "platform/headless/headless.h"
#include "base/settings.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The initialiser runs before main, so the backend and displayLock are ready before a benchmark
// starts; the variable exists only to trigger it.
bool installed = [] {
    installHeadlessBackend(HeadlessConfig{});
    InitializeCriticalSection(&displayLock);
    return true;
}();

void presentMode(benchmark::State& state) {
    int width = int(state.range(0)), height = int(state.range(1)), bits = int(state.range(2));
    displayState = DisplayState{};
    settings.width = width;
    settings.height = height;
    settings.bitsPerPixel = bits;
    settings.interlaced = 0;
    // 24 bits give 3 bytes a pixel; widths of 640 and 800 set doubleWidth, 320 does not.
    displayState.bytesPerPixel = bits / 8;
    displayState.doubleWidth = width > 400;
    // No window is created here, so the address of displayState serves as a non-null handle.
    openDisplay(reinterpret_cast<HWND>(&displayState), width, height, bits);
    std::vector<uint32_t> frame(frameWidth * frameHeight);
    // The multiplier is odd, so no two pixels are equal modulo 2^32: pixel 1 is 2654435761, pixel
    // 2 is 1013904226.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint32_t(i * 2654435761u);
    for (auto _ : state) presentFrame(frame.data());
    // Closes this mode before the next run opens its own.
    releaseDisplay();
    state.SetItemsProcessed(state.iterations());
}

void sleepOneMillisecond(benchmark::State& state) {
    for (auto _ : state) Sleep(1);
}

}  // namespace

BENCHMARK(presentMode)
    ->Args({320, 200, 32})
    ->Args({320, 240, 16})
    ->Args({640, 480, 32})
    ->Args({640, 480, 24})
    ->Args({640, 480, 16})
    ->Args({800, 600, 32});
BENCHMARK(sleepOneMillisecond);
BENCHMARK_MAIN();
