// The waveform-audio output over the backend: one device, 16-bit stereo
// PCM, one looping buffer, a byte position that keeps counting across loops.
#include "platform/backend.h"

// Each call checks its pointers and forwards to the active backend, so the handle holds only
// whether a buffer was started. The expected order is open, prepare, write, then position,
// publish, pause or restart as needed, reset and close. Write sets the playing flag and reset
// clears it; position and publish read it before they call the backend.
struct WaveDevice {
    bool playing;
};

UINT waveOutGetNumDevs() { return activeBackend().soundDeviceOpens() ? 1 : 0; }

MMRESULT waveOutOpen(HWAVEOUT* device, UINT, const WAVEFORMATEX* format, uintptr_t, uintptr_t, DWORD) {
    if (!device || !format) return MMSYSERR_ERROR;
    *device = nullptr;
    // Checked before the backend is touched, so a refused format opens nothing and leaves the
    // caller's handle null.
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels != 2 || format->wBitsPerSample != 16 ||
        format->nSamplesPerSec == 0)
        return MMSYSERR_ERROR;
    if (!activeBackend().openAudio(format->nSamplesPerSec)) return MMSYSERR_ERROR;
    ++platformCounters.audioOpened;
    *device = new WaveDevice{false};
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT) {
    if (!device || !header) return MMSYSERR_ERROR;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT) {
    if (!device || !header) return MMSYSERR_ERROR;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT) {
    if (!device || !header || !(header->dwFlags & WHDR_PREPARED) || !header->lpData || header->dwBufferLength < 4)
        return MMSYSERR_ERROR;
    // Cuts the length to whole 4-byte frames: 1027 becomes 1024. The header's loop flags and count
    // are not read.
    activeBackend().playLoop(reinterpret_cast<const uint8_t*>(header->lpData), header->dwBufferLength & ~3u);
    device->playing = true;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT) {
    if (!device || !time) return MMSYSERR_ERROR;
    uint32_t bytes = 0;
    // Before a write or after a reset the position is 0 and the call succeeds.
    if (device->playing && !activeBackend().audioPosition(&bytes)) return MMSYSERR_NODRIVER;
    time->wType = TIME_BYTES;
    // The 32-bit count wraps, at 44100 Hz after about 6.7 hours.
    time->cb = bytes;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPublish(HWAVEOUT device) {
    if (!device) return MMSYSERR_ERROR;
    if (device->playing) activeBackend().publishAudio();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT device) {
    if (!device) return MMSYSERR_ERROR;
    activeBackend().resetAudio();
    device->playing = false;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT device) {
    if (!device) return MMSYSERR_ERROR;
    // The playing flag stays set, so position queries still reach the backend.
    activeBackend().holdAudio(true);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT device) {
    if (!device) return MMSYSERR_ERROR;
    activeBackend().holdAudio(false);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
    if (!device) return MMSYSERR_ERROR;
    activeBackend().closeAudio();
    ++platformCounters.audioClosed;
    // The handle dangles from here on; callers must drop their copies.
    delete device;
    return MMSYSERR_NOERROR;
}
