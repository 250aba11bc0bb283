// The demo clock: how far the song has played. One writer at a time (the
// audio output thread, or the mute timer of timeline/clock.cpp), read without
// a lock by the worker; each field is one aligned 32-bit word read and
// written whole.
#pragma once

#include <atomic>
#include <cstdint>

struct DemoClock {
    std::atomic<uint32_t> elapsedMs;  // milliseconds of music played
    std::atomic<uint32_t> row;        // readers use the low byte
    std::atomic<uint32_t> order;      // readers use the low byte
};

extern DemoClock demoClock;

inline uint32_t clockElapsedMs() { return demoClock.elapsedMs.load(std::memory_order_relaxed); }
inline uint8_t clockRow() { return uint8_t(demoClock.row.load(std::memory_order_relaxed)); }
inline uint8_t clockOrder() { return uint8_t(demoClock.order.load(std::memory_order_relaxed)); }
