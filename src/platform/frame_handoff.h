// The display's hand-off between the worker and the user-interface thread,
// for the backends whose window only that thread may draw into (sdl, win32).
// The worker locks, fills and flips the two surfaces of the mode; a flip
// copies the finished surface into `shown`, asks the user-interface thread
// to present it, and waits until it has (which stands for the wait for the
// vertical retrace), at most maxWaitMs and never past the worker's stop
// request. A flip not presented within that time fails: the user-interface
// thread presents a later frame in its place.
//
// Requests carry serials: each ask gives the next one, and the user-
// interface thread answers the latest when it has done everything asked up
// to it (a new mode, a frame, the display's end), so one answer serves
// every request before it. The backend's own hand-over fields (a mode's
// texture, say) live beside the record, under the same mutex.
//
// Plain types only: the win32 backend's Windows half uses it
// (platform/win32/native.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sync.h"

struct FrameHandOff {
    // Given by the backend where it defines its hand-off.
    bool (*onUserInterfaceThread)();
    void (*nudge)();           // makes the user-interface thread's wait return
    void (*service)();         // the user-interface thread's service, for an ask made on that thread
    bool (*stopRequested)();   // the calling thread's stop request

    // The worker's: the mode's surfaces.
    bool open = false;
    int width = 0, height = 0, bytesPerPixel = 0;
    int32_t pitch = 0;
    std::vector<uint8_t> surfaces[2]{};
    int back = 0;

    // Under `mutex`.
    PlatformMutex mutex{};
    PlatformCondition changed{};
    bool screen = false;           // there is a window to present in
    std::vector<uint8_t> shown{};  // the last frame flipped
    bool haveShown = false;        // since the mode was made
    uint32_t asked = 0, answered = 0;
};

// The modes every backend takes (the headless one too): 16, 24 or 32 bits,
// each side 1 to 4,096 pixels.
bool displayModeSupported(int width, int height, int bitsPerPixel);

// With the mutex held: the mode's surfaces, black, each line padded to 4
// bytes, the back surface the first. `open` is the backend's to set.
void handOffMakeSurfaces(FrameHandOff& handOff, int width, int height, int bitsPerPixel);
bool handOffLockBack(FrameHandOff& handOff, void** pixels, int32_t* pitch);

// With the mutex held: the next request (serviced at once when asked on the
// user-interface thread, the mutex released meanwhile), and the wait for its
// answer; false when it did not come within the time or the caller's stop
// came first.
uint32_t handOffAsk(FrameHandOff& handOff, PlatformLock& lock);
bool handOffWait(FrameHandOff& handOff, PlatformLock& lock, uint32_t request, int maxWaitMs);

enum class FlipResult {
    NotOpen,   // no mode: nothing flipped
    Kept,      // flipped where nobody waits: no window, or presented by the caller (user-interface thread)
    Presented, // the user-interface thread has presented it, or the caller's stop came first
    Dropped,   // not presented within maxWaitMs
};
FlipResult handOffFlip(FrameHandOff& handOff, int maxWaitMs);
// The display is released (by the worker after a failure, by the
// user-interface thread at shutdown): the surfaces go, and the user-
// interface thread is asked to show the desktop again. Nobody waits.
void handOffClose(FrameHandOff& handOff);

// The user-interface thread, with the mutex held: the request to answer
// (false: everything asked is answered), and its answer.
bool handOffPending(const FrameHandOff& handOff, uint32_t* request);
void handOffAnswer(FrameHandOff& handOff, uint32_t request);
// The window comes or goes; when it goes, every waiter is answered: there
// is nothing to present on.
void handOffSetScreen(FrameHandOff& handOff, bool present);
// Lets every waiting worker test its stop request again (the backend's wake).
void handOffWake(FrameHandOff& handOff);
