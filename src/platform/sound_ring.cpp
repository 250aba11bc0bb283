// The sound device's reader of the looping buffer (platform/sound_ring.h).
#include "platform/sound_ring.h"

#include <cstdio>
#include <cstring>

bool soundRingStart(SoundRing& ring, const uint8_t* buffer, uint32_t bytes) {
    // Checked before anything is written, so a refused start leaves the current loop playing.
    if (!buffer || bytes < 4) return false;
    ring.ring = buffer;
    ring.ringBytes = bytes;
    ring.offset = 0;
    ring.playing = true;
    ring.bytesPlayed.store(0);
    return true;
}

void soundRingStop(SoundRing& ring) {
    ring.playing = false;
    ring.ring = nullptr;
}

void soundRingCopy(SoundRing& ring, uint8_t* out, uint32_t length) {
    if (!ring.playing || !ring.ring) {
        std::memset(out, 0, length);
        return;
    }
    // The value is not needed: the acquire makes samples written before the matching publish
    // visible to the copy below.
    ring.published.load(std::memory_order_acquire);
    uint32_t left = length;
    while (left) {
        // With a ring of 1000 bytes, offset 900 and length 250, this copies 100, wraps, then
        // copies 150 and leaves the offset at 150.
        uint32_t count = ring.ringBytes - ring.offset;
        if (count > left) count = left;
        std::memcpy(out, ring.ring + ring.offset, count);
        out += count;
        left -= count;
        ring.offset += count;
        // Wrapping at once keeps the offset below the ring's size; otherwise count would be 0 and
        // the loop would never end.
        if (ring.offset == ring.ringBytes) ring.offset = 0;
    }
    ring.bytesPlayed.fetch_add(length, std::memory_order_release);
}

void soundRingPublish(SoundRing& ring) { ring.published.fetch_add(1, std::memory_order_release); }

uint32_t soundRingPlayed(const SoundRing& ring) { return ring.bytesPlayed.load(std::memory_order_acquire); }

void sayNoSoundDevice(const char* why) {
    std::fprintf(stderr,
                 "kelvarin: no sound device could be opened (%s); \"mute\" in the dialog or --rate 0 plays the show "
                 "without sound\n",
                 why);
}
