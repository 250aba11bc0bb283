// The sound device: an SDL audio device playing 16-bit stereo at the show's
// rate (SDL converts if the hardware wants something else), fed by a
// callback that copies the looping buffer. The callback's count of bytes
// taken is the play position: it grows by one device buffer (1,024 frames,
// 4,096 bytes) per callback, which is finer than the show's 20 ms blocks.
//
// The callback reads the loop through the platform core's sound ring
// (platform/sound_ring.h: how the samples are shared without a lock); the
// loop's own fields change under SDL_LockAudioDevice.
//
// A device that goes away (SDL_AUDIODEVICEREMOVED, or SDL reporting it
// stopped) reports no position from then on: the show then closes it and
// opens the default device again (platform/win.h, waveOutGetPosition).
// SDL gives a new device the id of one closed before it, so each device is
// tagged with the SDL tick at which it opened (its generation): a removal
// counts only for a device opened before SDL announced it, never for the
// one that replaced it.
//
// SDL's audio subsystem is started once, on the user-interface thread when
// the backend is installed, and stopped when it is closed: SDL does not
// count its subsystems thread-safely, so the output thread that opens and
// closes devices never starts or stops it.
#include "platform/sdl/internal.h"
#include "platform/sound_ring.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr int deviceBufferFrames = 1024;

struct SoundDevice {
    SDL_AudioDeviceID device;
    SoundRing loop;  // set under SDL_LockAudioDevice, read by the callback
    // The device SDL has announced as removed (user-interface thread), or
    // 0, and the SDL tick of that announcement.
    std::atomic<SDL_AudioDeviceID> removed;
    std::atomic<Uint32> removedAt;
    Uint32 openedAt;  // the open device's generation: the SDL tick it opened at
    bool held;  // waveOutPause: SDL pauses the device (silence, no callbacks) until waveOutRestart
    bool subsystemUp;
    char subsystemError[1024];  // why the subsystem did not start (as long as SDL's own error text)
};
SoundDevice sound;

void fill(void*, Uint8* stream, int length) { soundRingCopy(sound.loop, stream, uint32_t(length)); }

// The default device at `rate`, 16-bit stereo, fed by fill; 0 when it does
// not open (SDL_GetError says why). The subsystem is up.
SDL_AudioDeviceID openDevice(uint32_t rate) {
    SDL_AudioSpec want{};
    want.freq = int(rate);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = deviceBufferFrames;
    want.callback = fill;
    SDL_AudioSpec have{};
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

bool openAudio(uint32_t rate) {
    if (sound.device || rate == 0) return false;
    if (!sound.subsystemUp) {
        sayNoSoundDevice(sound.subsystemError);
        return false;
    }
    sound.openedAt = SDL_GetTicks();
    sound.device = openDevice(rate);
    if (!sound.device) {
        sayNoSoundDevice(SDL_GetError());
        return false;
    }
    return true;
}

// The dialog's trial: the dialog itself says what it found. A device that
// opens stays paused, so the callback never runs before the close.
bool soundDeviceOpens() {
    SDL_AudioDeviceID device = sound.subsystemUp ? openDevice(44100) : 0;
    if (device) SDL_CloseAudioDevice(device);
    return device != 0;
}

void playLoop(const uint8_t* buffer, uint32_t bytes) {
    if (!sound.device) return;
    SDL_LockAudioDevice(sound.device);
    bool started = soundRingStart(sound.loop, buffer, bytes);
    SDL_UnlockAudioDevice(sound.device);
    if (started && !sound.held) SDL_PauseAudioDevice(sound.device, 0);
}

void holdAudio(bool held) {
    sound.held = held;
    if (sound.device && sound.loop.playing) SDL_PauseAudioDevice(sound.device, held ? 1 : 0);
}

void publishAudio() { soundRingPublish(sound.loop); }

// Whether SDL announced the removal of the open device itself, not of an
// earlier one that had its id: the announcement came at or after this
// device's opening. (The user-interface thread stores the tick before the
// id, so the tick read after an id is at least that id's.)
bool removalCounts() {
    SDL_AudioDeviceID removed = sound.removed.load();
    Uint32 at = sound.removedAt.load();
    return removed == sound.device && SDL_TICKS_PASSED(at, sound.openedAt);
}

bool audioPosition(uint32_t* bytesPlayed) {
    if (!sound.device || !sound.loop.playing) return false;
    if (removalCounts() || SDL_GetAudioDeviceStatus(sound.device) == SDL_AUDIO_STOPPED)
        return false;  // gone: SDL no longer calls back
    *bytesPlayed = soundRingPlayed(sound.loop);
    return true;
}

// After this the callback no longer reads the caller's buffer.
void resetAudio() {
    if (!sound.device) return;
    SDL_PauseAudioDevice(sound.device, 1);
    SDL_LockAudioDevice(sound.device);
    soundRingStop(sound.loop);
    SDL_UnlockAudioDevice(sound.device);
}

}  // namespace

void closeSdlAudio() {
    if (!sound.device) return;
    resetAudio();
    SDL_CloseAudioDevice(sound.device);
    sound.device = 0;
    sound.held = false;
}

void startSdlAudio() {
    if (sound.subsystemUp) return;
    sound.subsystemUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    std::snprintf(sound.subsystemError, sizeof sound.subsystemError, "%s", sound.subsystemUp ? "" : SDL_GetError());
}

void stopSdlAudio() {
    closeSdlAudio();
    if (sound.subsystemUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sound.subsystemUp = false;
}

void noteSdlAudioDeviceRemoved(const SDL_AudioDeviceEvent& event) {
    if (event.iscapture) return;
    sound.removedAt.store(event.timestamp);
    sound.removed.store(SDL_AudioDeviceID(event.which));
}

void fillSdlAudioSlots(PlatformBackend& backend) {
    backend.openAudio = openAudio;
    backend.soundDeviceOpens = soundDeviceOpens;
    backend.playLoop = playLoop;
    backend.publishAudio = publishAudio;
    backend.audioPosition = audioPosition;
    backend.resetAudio = resetAudio;
    backend.closeAudio = closeSdlAudio;
    backend.holdAudio = holdAudio;
}
