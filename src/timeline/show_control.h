// The viewer's controls (not in the size build): what the user-interface
// thread asks of the worker, in one mailbox. The user-interface thread
// (the window procedure) writes requests; the worker takes them between
// frames and while it waits for the clock, and alone moves the clock, the
// scenes and the sound (scenes/seek.h).
#pragma once

#include <atomic>
#include <cstdint>

enum class ShowRequest : uint8_t {
    none,
    seekToMs,       // value: show time in ms
    seekByMs,       // value: ms from the show time now, signed
    sceneStart,     // value: the scene, 0..8
    previousScene,  // the start of the scene before the one running (of this one after its first 2 s)
    nextScene,
};

struct ShowControls {
    std::atomic<uint64_t> request;  // kind << 32 | value; 0: none. Written by the user interface, taken by the worker
    std::atomic<bool> pauseWanted;  // written by the user interface
};

extern ShowControls showControls;

inline void postShowRequest(ShowRequest kind, int32_t value) {
    showControls.request.store(uint64_t(kind) << 32 | uint32_t(value));
}
inline bool showRequestWaiting() { return showControls.request.load(std::memory_order_relaxed) != 0; }
// The waiting request, taken: its kind and value.
inline ShowRequest takeShowRequest(int32_t& value) {
    const uint64_t word = showControls.request.exchange(0);
    value = int32_t(uint32_t(word));
    return ShowRequest(word >> 32);
}
