// The sound device: the page's audio node (an AudioWorklet, or a
// ScriptProcessor where worklets are not available) playing 16-bit stereo at
// the show's rate. The looping buffer stays in the program's memory; on
// every pass of the scheduler the device copies the next stretch of it - up
// to leadMilliseconds past what the node has played - into the node's queue.
// The play position is the count of frames the node has actually played, as
// it reports them: when the page's thread is late and the queue runs dry,
// the node plays silence, the position stands still and the show waits,
// exactly as the music clock waits for a stalled device on the desktop.
#include "platform/web/internal.h"

namespace {

// 250 ms of queued sound ride out a slow frame; the ring holds 2 s, so what
// is copied has always been mixed already.
constexpr uint32_t leadMilliseconds = 250;
constexpr uint32_t bytesPerFrame = 4;

struct SoundDevice {
    bool open;
    bool playing;
    uint32_t rate;
    const uint8_t* ring;
    uint32_t ringBytes;
    uint64_t framesFed;  // since playLoop
};
SoundDevice sound;

uint64_t framesPlayed() { return uint64_t(klvAudioPlayed()); }

bool openAudio(uint32_t rate) {
    if (sound.open || rate == 0) return false;
    if (!klvAudioOpen(int(rate))) return false;
    sound = SoundDevice{true, false, rate, nullptr, 0, 0};
    return true;
}

void playLoop(const uint8_t* buffer, uint32_t bytes) {
    if (!sound.open || !buffer || bytes < bytesPerFrame) return;
    sound.ring = buffer;
    sound.ringBytes = bytes;
    sound.framesFed = 0;
    sound.playing = true;
    klvAudioStart();
    serviceWebAudio();
}

bool audioPosition(uint32_t* bytesPlayed) {
    if (!sound.playing) return false;
    *bytesPlayed = uint32_t(framesPlayed() * bytesPerFrame);  // wraps as the device's byte count does
    return true;
}

// After this the node no longer plays from the caller's buffer.
void resetAudio() {
    if (!sound.open) return;
    sound.playing = false;
    sound.ring = nullptr;
    klvAudioStop();
}

void closeAudio() {
    if (!sound.open) return;
    resetAudio();
    klvAudioClose();
    sound.open = false;
}

}  // namespace

void serviceWebAudio() {
    if (!sound.playing) return;
    uint64_t target = framesPlayed() + uint64_t(sound.rate) * leadMilliseconds / 1000;
    while (sound.framesFed < target) {
        uint32_t offset = uint32_t(sound.framesFed * bytesPerFrame % sound.ringBytes);
        uint64_t count = (sound.ringBytes - offset) / bytesPerFrame;
        if (count > target - sound.framesFed) count = target - sound.framesFed;
        klvAudioFeed(sound.ring + offset, int(count));
        sound.framesFed += count;
    }
}

bool webAudioPlaying() { return sound.playing; }

bool soundDeviceOpens() { return klvSoundDeviceOpens() != 0; }

void fillWebAudioSlots(PlatformBackend& backend) {
    backend.openAudio = openAudio;
    backend.soundDeviceOpens = soundDeviceOpens;
    backend.playLoop = playLoop;
    backend.audioPosition = audioPosition;
    backend.resetAudio = resetAudio;
    backend.closeAudio = closeAudio;
}
