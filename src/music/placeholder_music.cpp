// Placeholder music until the player and synthesizer exist: it opens the
// sound device through the platform layer (so the "audio..." path is real)
// and plays silence, publishing the clock from the device's play position
// with the mute clock's row length, as the real output thread will.
#include "music/audio_output.h"
#include "music/startup.h"
#include "platform/win.h"
#include "shell/settings.h"
#include "timeline/clock.h"

#include <cstdlib>
#include <cstring>

// Loops one zeroed buffer on the wave device while a polling thread turns the device's byte
// position into the time, row and order in demoClock. The functions share the single output
// record. loadMusic opens the device and sets currentSong; startSong relies on the device and
// mixRate left by that opening; stopSong ends the thread but leaves the device open for
// closeAudioDevice.
Song* currentSong;

namespace {

struct PlaceholderOutput {
    HWAVEOUT device;
    uint32_t mixRate;
    WAVEHDR header;
    uint8_t* waveBuffer;
    uint32_t ringBytes;
    HANDLE thread;
    std::atomic<bool> stopRequest;
    std::atomic<bool> threadExited;
};

PlaceholderOutput output;
uint8_t placeholderSong;  // stands for the loaded song

DWORD placeholderThreadMain(void*) {
    while (!output.stopRequest.load()) {
        MMTIME time{TIME_BYTES, 0};
        if (output.device && waveOutGetPosition(output.device, &time, sizeof time) == MMSYSERR_NOERROR) {
            uint32_t frames = time.cb / 4;
            // Widened to 64 bits because frames * 1000 passes 32 bits after about 97 seconds at
            // 44,100 Hz.
            uint32_t ms = uint32_t(uint64_t(frames) * 1000 / output.mixRate);
            uint32_t row = ms / 49;
            demoClock.elapsedMs.store(ms, std::memory_order_relaxed);
            // At 10,000 ms the running row is 204, published as order 1, row 76.
            demoClock.row.store(row & 127, std::memory_order_relaxed);
            demoClock.order.store((row >> 7) & 0xFF, std::memory_order_relaxed);
        }
        Sleep(5);
        if (threadStopRequested()) break;
    }
    output.threadExited.store(true);
    return 0;
}

}  // namespace

bool openAudioDevice(uint32_t mixRate) {
    closeAudioDevice();
    output.mixRate = mixRate;
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, mixRate, mixRate * 4, 4, 16, 0};
    return waveOutOpen(&output.device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
}

void closeAudioDevice() {
    if (!output.device) return;
    // The reset gives back the looping buffer first, since waveOutClose fails while one is still
    // queued.
    waveOutReset(output.device);
    waveOutClose(output.device);
    output.device = nullptr;
}

bool startSong(Song* song) {
    if (!song) return false;
    // Two seconds of 4-byte stereo frames: 352,800 bytes at 44,100 Hz.
    output.ringBytes = output.mixRate * 2 * 4;
    output.waveBuffer = static_cast<uint8_t*>(calloc(output.ringBytes, 1));
    // Both loop flags on one header repeat the whole buffer, so the position keeps advancing
    // without refills.
    output.header = WAVEHDR{reinterpret_cast<char*>(output.waveBuffer), output.ringBytes, 0, 0,
                            WHDR_BEGINLOOP | WHDR_ENDLOOP, 0xFFFFFFFFu, nullptr, 0};
    waveOutPrepareHeader(output.device, &output.header, sizeof output.header);
    waveOutWrite(output.device, &output.header, sizeof output.header);
    // Cleared before the thread exists, or a restart would leave its loop at once.
    output.stopRequest.store(false);
    output.thread = CreateThread(nullptr, 0, placeholderThreadMain, nullptr, 0, nullptr);
    SetThreadPriority(output.thread, THREAD_PRIORITY_TIME_CRITICAL);
    return true;
}

bool stopSong(Song* song) {
    if (!song) return false;
    output.stopRequest.store(true);
    if (output.thread) {
        while (!output.threadExited.load()) Sleep(50);
        output.thread = nullptr;
    }
    return true;
}

void loadMusic(uint8_t*) {
    if (settings.mixRate == 0) return;
    if (!openAudioDevice(uint32_t(settings.mixRate))) {
        reportAudioFailure();
        return;
    }
    // Only a non-null token here: startSong and stopSong test the pointer and never read through
    // it.
    currentSong = reinterpret_cast<Song*>(&placeholderSong);
}
