// The sound device on Windows: waveOut at the show's rate, 16-bit stereo,
// fed by a thread of its own with four device buffers of 1,024 frames that
// it refills from the show's looping buffer as the device hands them back
// (their completion sets an event). The count of bytes copied out of the
// loop is the play position, as with the other backends' devices: it grows
// by one device buffer (4,096 bytes) at a time.
//
// The loop is shared with the show's output thread without a lock: the
// thread publishes each block it has refilled (a release of `published`)
// and the feeder acquires `published` before it copies; in the other
// direction the feeder releases what it has copied through bytesPlayed,
// which the show acquires before it refills a block.
//
// A device that goes away (a write refused, say because the headphones were
// pulled) reports no position from then on: the show then closes it and
// opens the default device again.
#include "platform/win32/native.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int deviceBuffers = 4;
constexpr uint32_t deviceBufferBytes = 1024 * 4;

struct SoundDevice {
    HWAVEOUT device;
    HANDLE done;  // set by the device as each buffer comes back
    WAVEHDR headers[deviceBuffers];
    uint8_t memory[deviceBuffers][deviceBufferBytes];
    std::thread feeder;
    std::atomic<bool> stop;
    std::atomic<bool> lost;

    std::mutex mutex;  // the loop as the show set it
    const uint8_t* ring;
    uint32_t ringBytes;
    uint32_t offset;
    bool playing;
    std::atomic<uint32_t> bytesPlayed;
    std::atomic<uint32_t> published;
};
SoundDevice sound;

void fill(uint8_t* out, uint32_t length) {
    std::lock_guard<std::mutex> lock(sound.mutex);
    if (!sound.playing || !sound.ring) {
        std::memset(out, 0, length);
        return;
    }
    sound.published.load(std::memory_order_acquire);
    uint32_t left = length;
    while (left) {
        uint32_t count = sound.ringBytes - sound.offset;
        if (count > left) count = left;
        std::memcpy(out, sound.ring + sound.offset, count);
        out += count;
        left -= count;
        sound.offset += count;
        if (sound.offset == sound.ringBytes) sound.offset = 0;
    }
    sound.bytesPlayed.fetch_add(length, std::memory_order_release);
}

bool submit(WAVEHDR& header) {
    fill(reinterpret_cast<uint8_t*>(header.lpData), deviceBufferBytes);
    header.dwFlags &= ~WHDR_DONE;
    if (waveOutWrite(sound.device, &header, sizeof header) != MMSYSERR_NOERROR) {
        sound.lost = true;
        return false;
    }
    return true;
}

void feed() {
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
    if (!sound.feeder.joinable()) return;
    sound.stop = true;
    SetEvent(sound.done);
    sound.feeder.join();
}

}  // namespace

bool nativeOpenAudio(uint32_t rate) {
    if (sound.device || rate == 0) return false;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = rate * 4;
    sound.done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    MMRESULT result = sound.done ? waveOutOpen(&sound.device, WAVE_MAPPER, &format, DWORD_PTR(sound.done), 0, CALLBACK_EVENT)
                                 : MMSYSERR_NOMEM;
    if (result != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "kelvarin: no sound device (waveOut error %u)\n", unsigned(result));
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
    if (!sound.device || !buffer || bytes < 4) return;
    {
        std::lock_guard<std::mutex> lock(sound.mutex);
        sound.ring = buffer;
        sound.ringBytes = bytes;
        sound.offset = 0;
        sound.playing = true;
        sound.bytesPlayed.store(0);
    }
    if (!sound.feeder.joinable()) {
        sound.stop = false;
        sound.feeder = std::thread(feed);
    }
}

void nativePublishAudio() { sound.published.fetch_add(1, std::memory_order_release); }

bool nativeAudioPosition(uint32_t* bytesPlayed) {
    if (!sound.device || !sound.playing || sound.lost.load()) return false;
    *bytesPlayed = sound.bytesPlayed.load(std::memory_order_acquire);
    return true;
}

// After this the device no longer reads the caller's buffer.
void nativeResetAudio() {
    if (!sound.device) return;
    stopFeeder();
    waveOutReset(sound.device);
    std::lock_guard<std::mutex> lock(sound.mutex);
    sound.playing = false;
    sound.ring = nullptr;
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
