// The display's hand-off to the user-interface thread (platform/frame_handoff.h).
#include "platform/frame_handoff.h"

#include <chrono>
#include <cstring>

namespace {

// Serials wrap around: an answer counts for every request at or before it.
bool answeredBy(uint32_t answer, uint32_t request) { return answer - request < 0x80000000u; }

}  // namespace

bool displayModeSupported(int width, int height, int bitsPerPixel) {
    bool depth = bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
    return depth && width > 0 && height > 0 && width <= 4096 && height <= 4096;
}

void handOffMakeSurfaces(FrameHandOff& handOff, int width, int height, int bitsPerPixel) {
    handOff.width = width;
    handOff.height = height;
    handOff.bytesPerPixel = bitsPerPixel / 8;
    // Rounds a line up to a multiple of 4 bytes: 5 pixels at 24 bits need 15, and (15 + 3) & ~3
    // gives 16.
    handOff.pitch = (width * handOff.bytesPerPixel + 3) & ~3;
    size_t bytes = size_t(handOff.pitch) * size_t(height);
    for (std::vector<uint8_t>& surface : handOff.surfaces) surface.assign(bytes, 0);
    handOff.back = 0;
    handOff.shown.assign(bytes, 0);
    handOff.haveShown = false;
}

bool handOffLockBack(FrameHandOff& handOff, void** pixels, int32_t* pitch) {
    if (!handOff.open) return false;
    *pixels = handOff.surfaces[handOff.back].data();
    *pitch = handOff.pitch;
    return true;
}

uint32_t handOffAsk(FrameHandOff& handOff, PlatformLock& lock) {
    uint32_t request = ++handOff.asked;
    // Asked on the user-interface thread, the request is serviced right here. The mutex is free
    // meanwhile, so the caller must not rely on guarded state it read before the ask.
    if (handOff.onUserInterfaceThread()) {
        lock.unlock();
        handOff.service();
        lock.lock();
    } else {
        handOff.nudge();
    }
    return request;
}

bool handOffWait(FrameHandOff& handOff, PlatformLock& lock, uint32_t request, int maxWaitMs) {
    // The serial test survives wrap-around: answer 2 covers request 0xFFFFFFFF, since the
    // difference is 3, while answer 4 leaves request 5 open.
    handOff.changed.wait_for(lock, std::chrono::milliseconds(maxWaitMs),
                             [&] { return answeredBy(handOff.answered, request) || handOff.stopRequested(); });
    return answeredBy(handOff.answered, request);
}

FlipResult handOffFlip(FrameHandOff& handOff, int maxWaitMs) {
    if (!handOff.open) return FlipResult::NotOpen;
    PlatformLock lock(handOff.mutex);
    // The presenter gets its own copy, so the worker may draw into either surface afterwards. Both
    // vectors have the same size from handOffMakeSurfaces.
    std::memcpy(handOff.shown.data(), handOff.surfaces[handOff.back].data(), handOff.shown.size());
    handOff.haveShown = true;
    // The surfaces swap whatever the result, so even after Dropped the next lock gives the other
    // surface.
    handOff.back ^= 1;
    if (!handOff.screen) return FlipResult::Kept;  // the window is gone: nobody to wait for
    bool here = handOff.onUserInterfaceThread();
    uint32_t request = handOffAsk(handOff, lock);
    if (here) return FlipResult::Kept;
    // A stop request ends the wait early and counts as Presented, so only a real timeout gives
    // Dropped.
    if (handOffWait(handOff, lock, request, maxWaitMs) || handOff.stopRequested()) return FlipResult::Presented;
    return FlipResult::Dropped;
}

void handOffClose(FrameHandOff& handOff) {
    PlatformLock lock(handOff.mutex);
    handOff.open = false;
    handOff.haveShown = false;
    // Swapping with an empty vector frees the memory at once, where clear() would keep the
    // capacity.
    for (std::vector<uint8_t>& surface : handOff.surfaces) std::vector<uint8_t>().swap(surface);
    handOffAsk(handOff, lock);
}

bool handOffPending(const FrameHandOff& handOff, uint32_t* request) {
    if (handOff.answered == handOff.asked) return false;
    *request = handOff.asked;
    return true;
}

void handOffAnswer(FrameHandOff& handOff, uint32_t request) {
    // An answer never moves backwards: with answered at 7, a late answer to 5 is ignored, as 5 - 7
    // wraps to a huge number.
    if (answeredBy(request, handOff.answered)) handOff.answered = request;
    handOff.changed.notify_all();
}

void handOffSetScreen(FrameHandOff& handOff, bool present) {
    std::lock_guard<PlatformMutex> lock(handOff.mutex);
    handOff.screen = present;
    if (present) return;
    // Covers each request so far, so a flip still waiting returns Presented instead of running
    // into its timeout.
    handOff.answered = handOff.asked;
    handOff.changed.notify_all();
}

void handOffWake(FrameHandOff& handOff) {
    // Taking the mutex orders this after a waiter's last test of its
    // condition, so the notification cannot fall between test and sleep.
    { std::lock_guard<PlatformMutex> lock(handOff.mutex); }
    handOff.changed.notify_all();
}
