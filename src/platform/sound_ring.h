// The looping buffer as a sound device reads it, for every backend whose
// device asks for samples in blocks of its own size (the sdl backend's
// audio callback, the win32 backend's waveOut feeder). Plain types only:
// the win32 backend's Windows half uses it (platform/win32/native.h).
//
// The buffer is shared with the show's output thread without a lock on the
// samples: the thread publishes each block it has refilled (a release of
// `published`, soundRingPublish) and the reader acquires `published` before
// it copies; in the other direction the reader releases what it has copied
// through bytesPlayed, which the thread acquires (soundRingPlayed) before
// it refills a block. The loop itself (ring, size, offset, playing) is set
// and read under the device's own lock: SDL's device lock, a mutex.
#pragma once

#include <atomic>
#include <cstdint>

struct SoundRing {
    const uint8_t* ring;
    uint32_t ringBytes;
    uint32_t offset;  // where the next copy starts
    bool playing;
    std::atomic<uint32_t> bytesPlayed;  // copied out since soundRingStart: the play position
    std::atomic<uint32_t> published;    // counts the show's writes into the ring
};

// Plays `bytes` of `buffer` from its start, the position back at 0. False,
// the loop as it was, for no buffer or one shorter than a stereo frame
// (4 bytes).
bool soundRingStart(SoundRing& ring, const uint8_t* buffer, uint32_t bytes);
// After this the reader no longer touches the caller's buffer.
void soundRingStop(SoundRing& ring);
// Copies the next `length` bytes of the loop into `out`, going round the
// loop's end as often as needed, and counts them played; silence (zeros),
// not counted, while nothing plays.
void soundRingCopy(SoundRing& ring, uint8_t* out, uint32_t length);
// The show's side: a block has been written / how much has been played.
void soundRingPublish(SoundRing& ring);
uint32_t soundRingPlayed(const SoundRing& ring);

// The one line on standard error when no sound device opens, the same from
// every backend: why (the system's reason), and how to play without sound.
void sayNoSoundDevice(const char* why);
