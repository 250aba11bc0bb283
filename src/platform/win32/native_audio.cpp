// The sound device on Windows: waveOut at the show's rate, 16-bit stereo,
// fed by a thread of its own with four device buffers of 1,024 frames that
// it refills from the show's looping buffer as the device hands them back
// (their completion sets an event). The count of bytes copied out of the
// loop is the play position, as with the other backends' devices: it grows
// by one device buffer (4,096 bytes) at a time.
//
// The feeder reads the loop through the platform core's sound ring
// (platform/sound_ring.h: how the samples are shared without a lock); the
// loop's own fields change under `lock`. The feeder is a system thread.
//
// A device that goes away (a write refused, say because the headphones were
// pulled) reports no position from then on: the show then closes it and
// opens the default device again.
//
// For the tests, KELVARIN_TEST_WAVEOUT_FAILS_AFTER=N makes the device go
// away so: the write of its buffer N + 1 is refused, as is the first of
// every device opened after it (the way the headless backend's --fail
// audio-dies-at loses its device).
#include "platform/win32/native.h"
#include "platform/sound_ring.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <cwchar>

namespace {

constexpr int deviceBuffers = 4;
constexpr uint32_t deviceBufferBytes = 1024 * 4;

struct SoundDevice {
    HWAVEOUT device;
    HANDLE done;  // set by the device as each buffer comes back
    WAVEHDR headers[deviceBuffers];
    uint8_t memory[deviceBuffers][deviceBufferBytes];
    HANDLE feeder;
    std::atomic<bool> stop;
    std::atomic<bool> lost;

    SRWLOCK lock;  // held while the loop changes and while the feeder copies (zero: ready)
    SoundRing loop;

    long long failsAfter = -1;  // the tests' fault switch: buffers written before the writes fail; -1: never
    long long written = 0;      // buffers written by every device of the process
};
SoundDevice sound;

void fill(uint8_t* out, uint32_t length) {
    AcquireSRWLockExclusive(&sound.lock);
    soundRingCopy(sound.loop, out, length);
    ReleaseSRWLockExclusive(&sound.lock);
}

bool submit(WAVEHDR& header) {
    fill(reinterpret_cast<uint8_t*>(header.lpData), deviceBufferBytes);
    header.dwFlags &= ~WHDR_DONE;
    bool refused = sound.failsAfter >= 0 && sound.written >= sound.failsAfter;
    if (refused || waveOutWrite(sound.device, &header, sizeof header) != MMSYSERR_NOERROR) {
        sound.lost = true;
        return false;
    }
    ++sound.written;
    return true;
}

void feed(void*) {
    for (WAVEHDR& header : sound.headers)
        if (!sound.lost && !submit(header)) break;
    while (!sound.stop.load()) {
        WaitForSingleObject(sound.done, 20);
        if (sound.stop.load() || sound.lost.load()) continue;
        for (WAVEHDR& header : sound.headers)
            if ((header.dwFlags & WHDR_DONE) && !sound.stop.load() && !submit(header)) break;
    }
}

void stopFeeder() {
    if (!sound.feeder) return;
    sound.stop = true;
    SetEvent(sound.done);
    nativeJoinThread(sound.feeder);
    sound.feeder = nullptr;
}

// The fault switch's value, read at each open: -1 when it is not set.
long long writesBeforeFailure() {
    wchar_t value[32];
    DWORD length = GetEnvironmentVariableW(L"KELVARIN_TEST_WAVEOUT_FAILS_AFTER", value, 32);
    if (length == 0 || length >= 32) return -1;
    wchar_t* end = nullptr;
    long long count = std::wcstoll(value, &end, 10);
    return *end == L'\0' && count >= 0 ? count : -1;
}

WAVEFORMATEX formatAt(uint32_t rate) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = rate * 4;
    return format;
}

}  // namespace

// No device at all, or none that opens at 44100 Hz: quietly, as the
// dialog says it.
bool nativeSoundDeviceOpens() {
    if (waveOutGetNumDevs() == 0) return false;
    const WAVEFORMATEX format = formatAt(44100);
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
    waveOutClose(device);
    return true;
}

bool nativeOpenAudio(uint32_t rate) {
    if (sound.device || rate == 0) return false;
    sound.failsAfter = writesBeforeFailure();
    const WAVEFORMATEX format = formatAt(rate);
    sound.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    MMRESULT result = sound.done ? waveOutOpen(&sound.device, WAVE_MAPPER, &format, DWORD_PTR(sound.done), 0, CALLBACK_EVENT)
                                 : MMSYSERR_NOMEM;
    if (result != MMSYSERR_NOERROR) {
        char why[32];
        std::snprintf(why, sizeof why, "waveOut error %u", unsigned(result));
        sayNoSoundDevice(why);
        if (sound.done) CloseHandle(sound.done);
        sound.done = nullptr;
        sound.device = nullptr;
        return false;
    }
    sound.lost = false;
    for (int i = 0; i < deviceBuffers; ++i) {
        WAVEHDR& header = sound.headers[i];
        header = WAVEHDR{};
        header.lpData = reinterpret_cast<LPSTR>(sound.memory[i]);
        header.dwBufferLength = deviceBufferBytes;
        waveOutPrepareHeader(sound.device, &header, sizeof header);
    }
    return true;
}

void nativePlayLoop(const uint8_t* buffer, uint32_t bytes) {
    if (!sound.device) return;
    AcquireSRWLockExclusive(&sound.lock);
    bool started = soundRingStart(sound.loop, buffer, bytes);
    ReleaseSRWLockExclusive(&sound.lock);
    if (!started) return;
    if (!sound.feeder) {
        sound.stop = false;
        sound.feeder = static_cast<HANDLE>(nativeStartThread(feed, nullptr));
    }
}

void nativePublishAudio() { soundRingPublish(sound.loop); }

bool nativeAudioPosition(uint32_t* bytesPlayed) {
    if (!sound.device || !sound.loop.playing || sound.lost.load()) return false;
    *bytesPlayed = soundRingPlayed(sound.loop);
    return true;
}

// waveOut's own pause: the buffers written stay queued and the feeder
// waits for the next one to be done, so the position stops with it.
void nativeHoldAudio(bool held) {
    if (!sound.device) return;
    if (held) waveOutPause(sound.device);
    else waveOutRestart(sound.device);
}

// After this the device no longer reads the caller's buffer.
void nativeResetAudio() {
    if (!sound.device) return;
    stopFeeder();
    waveOutReset(sound.device);
    AcquireSRWLockExclusive(&sound.lock);
    soundRingStop(sound.loop);
    ReleaseSRWLockExclusive(&sound.lock);
}

void nativeCloseAudio() {
    if (!sound.device) return;
    nativeResetAudio();
    for (WAVEHDR& header : sound.headers) waveOutUnprepareHeader(sound.device, &header, sizeof header);
    waveOutClose(sound.device);
    sound.device = nullptr;
    CloseHandle(sound.done);
    sound.done = nullptr;
}
