// The audio output: the sound device, the ring of 20 ms blocks in its looping
// buffer, the output thread that refills them and publishes the demo clock.
#include "music/audio_output.h"

#include "music/mixer.h"
#include "music/playback.h"
#include "music/song.h"
#include "music/stream.h"
#include "base/demo_clock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

AudioOutput audioOutput;

namespace {

constexpr uint32_t blockMilliseconds = 20;
constexpr uint32_t ringMilliseconds = 2000;  // 100 blocks
constexpr uint32_t bytesPerFrame = 4;  // 16-bit stereo
constexpr DWORD pollMilliseconds = 5;
constexpr DWORD stopPollMilliseconds = 50;
constexpr size_t mixBufferSlackBytes = 256;

AudioOutput& out = audioOutput;

WAVEFORMATEX formatAt(uint32_t mixRate) {
    return WAVEFORMATEX{WAVE_FORMAT_PCM, 2, mixRate, mixRate * bytesPerFrame, bytesPerFrame, 16, 0};
}

// Ends the output thread, if one runs, waits for it and frees its record.
// The thread ends at its next poll; the caller looks every 50 ms (so the
// device plays on that long: the heard sound ends there), and a caller that
// is itself being stopped, whose Sleep no longer waits, waits for the thread
// itself.
void endOutputThread() {
    if (!out.thread) return;
    out.stopRequest.store(true);
    while (!out.threadExited.load() && !threadStopRequested()) Sleep(stopPollMilliseconds);
    WaitForSingleObject(out.thread, INFINITE);
    CloseHandle(out.thread);
    out.thread = nullptr;
}

void stopStandInTimer() {
    if (out.standInTimer == 0) return;
    timeKillEvent(out.standInTimer);
    out.standInTimer = 0;
}

void countStandInMillisecond(UINT, UINT, uintptr_t, uintptr_t, uintptr_t) {
    out.standInMs.fetch_add(1, std::memory_order_relaxed);
}

void publish(const BlockClockRecord& record) {
    demoClock.elapsedMs.store(uint32_t(record.milliseconds), std::memory_order_relaxed);
    demoClock.row.store(record.row, std::memory_order_relaxed);
    demoClock.order.store(record.order, std::memory_order_relaxed);
}

bool stopRequested() { return out.stopRequest.load() || threadStopRequested(); }

// Turns the ring left by `blocks` blocks: the sound and the clock records
// of block `blocks` move to block 0, and the order of the song is kept.
void turnRing(uint32_t blocks) {
    if (blocks == 0) return;
    const size_t samplesPerBlock = size_t(out.blockFrames) * 2;
    std::rotate(out.waveBuffer, out.waveBuffer + blocks * samplesPerBlock,
                out.waveBuffer + out.blockCount * samplesPerBlock);
    std::rotate(out.clockRing, out.clockRing + blocks, out.clockRing + out.blockCount);
}

// Ends the output thread (or the stand-in timer), stops the device reading
// the ring and frees it.
void releaseRing() {
    endOutputThread();
    stopStandInTimer();
    free(out.mixAllocation);
    out.mixAllocation = nullptr;
    out.mixBuffer = nullptr;
    if (out.header.lpData) {
        // The device stops reading the ring before it is freed, so that a
        // later start cannot leave it playing freed memory.
        HWAVEOUT device = out.device.load();
        if (device) waveOutReset(device);
        waveOutUnprepareHeader(device, &out.header, sizeof out.header);
        out.header.dwFlags &= ~WHDR_PREPARED;
        out.header.lpData = nullptr;
        free(out.waveBuffer);
        out.waveBuffer = nullptr;
    }
    free(out.clockRing);
    out.clockRing = nullptr;
    out.playingSong = nullptr;
}

#ifndef KELVARIN_SIZE_BUILD
// The song's state before every 256th block (about 5 s), kept as the block
// filler first reaches it, so that a seek mixes at most 255 blocks to get
// back to any block. Written by whoever fills blocks: the output thread, or
// the worker while the thread does not run (a seek).
struct KeptSongState {
    Song song;
    Channel channels[channelTableSize];
    Voice voices[mixedVoiceCount];
};
constexpr uint32_t keptStateSpacing = 256;
constexpr uint32_t keptStateCount = 128;  // 655 s of song
struct SongKeeping {
    KeptSongState* states;  // keptStateCount entries, made on first use
    uint32_t keptCount;     // states[0 .. keptCount - 1] are kept
    // The song block the next fill mixes: written by the sound thread's
    // fills, read by the worker for the block being heard.
    std::atomic<uint32_t> nextBlock;
};
SongKeeping songKept;

void keepSongState() {
    const uint32_t index = songKept.nextBlock / keptStateSpacing;
    if (songKept.nextBlock % keptStateSpacing != 0 || index != songKept.keptCount || index >= keptStateCount) return;
    if (!songKept.states)
        songKept.states = static_cast<KeptSongState*>(calloc(keptStateCount, sizeof(KeptSongState)));
    if (!songKept.states) return;
    KeptSongState& kept = songKept.states[index];
    kept.song = *out.playingSong;
    std::memcpy(kept.channels, channels, sizeof channels);
    std::memcpy(kept.voices, voices, sizeof kept.voices);
    ++songKept.keptCount;
}

void restoreSongState(uint32_t index) {
    const KeptSongState& kept = songKept.states[index];
    *out.playingSong = kept.song;
    std::memcpy(channels, kept.channels, sizeof channels);
    std::memcpy(voices, kept.voices, sizeof kept.voices);
    songKept.nextBlock = index * keptStateSpacing;
}
#endif

// The whole ring mixed from the song's present state, before anything plays.
void fillRing() {
    out.writeBlock = out.readBlock = 0;
    do fillBlock();
    while (out.writeBlock != 0);
}

// The ring played from its start by the device and refilled by a new
// output thread.
void playRing() {
    HWAVEOUT device = out.device.load();
    waveOutWrite(device, &out.header, sizeof out.header);
    out.lastBytesPlayed = 0;
    out.fruitlessDevices = 0;
    out.stopRequest.store(false);
    out.threadExited.store(false);
    out.thread = CreateThread(nullptr, 0, audioThreadMain, nullptr, 0, nullptr);
    SetThreadPriority(out.thread, THREAD_PRIORITY_TIME_CRITICAL);
}

}  // namespace

bool audioOutputBusy() { return out.busy.load(); }

bool openAudioDevice(uint32_t mixRate) {
    if (!streamCallbacksInstalled()) return false;
    closeAudioDevice();
    out.mixRate = mixRate;
    const WAVEFORMATEX format = formatAt(mixRate);
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
    out.device.store(device);
    out.inverseMixRate = 1.0f / float(mixRate);
    out.blockFrames = blockFramesAt(mixRate);
    out.ringFrames = (ringMilliseconds / blockMilliseconds) * out.blockFrames;
    out.blockCount = out.ringFrames / out.blockFrames;
    setMixRate(mixRate);
    clearVoices();
    return true;
}

void closeAudioDevice() {
    // The output thread is ended first, so that nothing else uses the device
    // (or the stand-in timer) while it is closed.
    releaseRing();
    HWAVEOUT device = out.device.exchange(nullptr);
    if (!device) return;
    waveOutReset(device);
    waveOutClose(device);
}

bool startSong(Song* song) {
    if (!song) return false;
    stopSong(song);
    if (out.blockFrames == 0) return false;  // no device was ever opened: there is no ring to fill
    resetPlayState(song);
    out.playingSong = song;
    out.clockRing = static_cast<BlockClockRecord*>(calloc(out.blockCount, sizeof(BlockClockRecord)));
    out.waveBuffer = static_cast<int16_t*>(calloc(out.ringFrames, bytesPerFrame));
    out.header = WAVEHDR{reinterpret_cast<char*>(out.waveBuffer), out.ringFrames * bytesPerFrame, 0, 0,
                         WHDR_BEGINLOOP | WHDR_ENDLOOP, 0xFFFFFFFFu, nullptr, 0};
    HWAVEOUT device = out.device.load();
    waveOutPrepareHeader(device, &out.header, sizeof out.header);
    out.mixAllocation = calloc(size_t(out.ringFrames) * 2 * sizeof(float) + mixBufferSlackBytes + 16, 1);
    out.mixBuffer = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(out.mixAllocation) + 15) & ~uintptr_t(15));

#ifndef KELVARIN_SIZE_BUILD
    songKept.nextBlock = 0;
#endif
    fillRing();
    playRing();
    return true;
}

bool stopSong(Song* song) {
    if (!song) return false;
    releaseRing();
    return true;
}

uint32_t blockFramesAt(uint32_t mixRate) { return (mixRate * blockMilliseconds / 1000 + 3) & ~3u; }

void mixSongFrames(Song* song, float* mix, uint32_t frames, float inverseMixRate) {
    memset(mix, 0, size_t(frames) * 2 * sizeof(float));
    int32_t done = 0;
    int32_t left = song->samplesUntilTick;
    while (done < int32_t(frames)) {
        if (left == 0) {
            song->tickRoutine(song);
            left = song->samplesPerTick;
        }
        const int32_t run = left < int32_t(frames) - done ? left : int32_t(frames) - done;
        mixVoices(mix + 2 * done, run);
        done += run;
        left -= run;
        song->mixedMs += int32_t(float(run) * inverseMixRate * 1000.0f);
    }
    song->samplesUntilTick = left;
}

void fillBlock() {
#ifndef KELVARIN_SIZE_BUILD
    keepSongState();
    ++songKept.nextBlock;
#endif
    Song* song = out.playingSong;
    const uint32_t b = out.writeBlock;
    const uint32_t frames = out.blockFrames;
    float* mix = out.mixBuffer + size_t(b) * frames * 2;
    mixSongFrames(song, mix, frames, out.inverseMixRate);
    out.clockRing[b] = BlockClockRecord{uint8_t(song->orderPosition), uint8_t(song->row), song->mixedMs};
    convertToPcm16(out.waveBuffer + size_t(b) * frames * 2, mix, int32_t(frames));
    out.writeBlock = b + 1 == out.blockCount ? 0 : b + 1;
}

void serviceRing(uint32_t bytesPlayed) {
    const uint32_t playingBlock = (bytesPlayed / bytesPerFrame % out.ringFrames) / out.blockFrames;
    while (out.writeBlock != playingBlock) {
        out.busy.store(true);
        fillBlock();  // refills the block that has just been played
        waveOutPublish(out.device.load());
        out.readBlock = out.readBlock + 1 == out.blockCount ? 0 : out.readBlock + 1;
        publish(out.clockRing[out.readBlock]);
        out.busy.store(false);
    }
}

uint32_t playedBytes() {
    if (out.standInTimer != 0) {
        const uint64_t frames = uint64_t(out.standInMs.load(std::memory_order_relaxed)) * out.mixRate / 1000;
        return uint32_t(frames * bytesPerFrame);
    }
    return out.lastBytesPlayed;
}

void replaceLostDevice() {
    if (out.lastBytesPlayed < out.blockFrames * bytesPerFrame) ++out.fruitlessDevices;
    else out.fruitlessDevices = 0;
    HWAVEOUT lost = out.device.exchange(nullptr);
    if (lost) {
        waveOutReset(lost);
        waveOutUnprepareHeader(lost, &out.header, sizeof out.header);
        waveOutClose(lost);
    }
    // The block being heard (its record is the published clock) is played
    // again from its start, the rest of the ring after it in song order: at
    // most 20 ms heard twice, nothing skipped.
    turnRing(out.readBlock);
    out.writeBlock = out.readBlock = 0;
    out.lastBytesPlayed = 0;

    const WAVEFORMATEX format = formatAt(out.mixRate);
    HWAVEOUT device = nullptr;
    if (out.fruitlessDevices < maxFruitlessDevices &&
        waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR) {
        waveOutPrepareHeader(device, &out.header, sizeof out.header);
        waveOutWrite(device, &out.header, sizeof out.header);
        out.device.store(device);
        return;
    }
    // No device at all: the timer counts the milliseconds a device would
    // have played. Without a timer either, the polls count them (below).
    out.standInMs.store(0);
    out.standInTimer = timeSetEvent(1, 1, countStandInMillisecond, 0, TIME_PERIODIC);
}

DWORD audioThreadMain(void*) {
    while (!stopRequested()) {
        HWAVEOUT device = out.device.load();
        if (device) {
            MMTIME time{TIME_BYTES, 0};
            if (waveOutGetPosition(device, &time, sizeof time) == MMSYSERR_NOERROR) out.lastBytesPlayed = time.cb;
            else replaceLostDevice();
        } else if (out.standInTimer == 0) {
            // Neither device nor timer: each poll stands for its 5 ms.
            const uint64_t frames = uint64_t(pollMilliseconds) * out.mixRate / 1000;
            out.lastBytesPlayed += uint32_t(frames * bytesPerFrame);
        }
        serviceRing(playedBytes());
        Sleep(pollMilliseconds);
    }
    out.threadExited.store(true);
    return 0;
}

#ifndef KELVARIN_SIZE_BUILD
uint32_t heardSongBlock() { return songKept.nextBlock - out.blockCount; }

void pauseSong(bool paused) {
    HWAVEOUT device = out.device.load();
    if (!device) return;
    if (paused) waveOutPause(device);
    else waveOutRestart(device);
}

bool holdSong() {
    if (!out.playingSong || !out.waveBuffer) return false;
    pauseSong(true);
    endOutputThread();
    return true;
}

void rewindSong(uint32_t block) {
    uint32_t index = block / keptStateSpacing;
    if (index >= songKept.keptCount) index = songKept.keptCount - 1;  // state 0 is kept by startSong
    if (songKept.nextBlock > block || songKept.nextBlock < index * keptStateSpacing) restoreSongState(index);
    while (songKept.nextBlock < block) mixNextSongBlock();
}

BlockClockRecord mixNextSongBlock() {
    keepSongState();
    ++songKept.nextBlock;
    Song* song = out.playingSong;
    mixSongFrames(song, out.mixBuffer, out.blockFrames, out.inverseMixRate);
    return BlockClockRecord{uint8_t(song->orderPosition), uint8_t(song->row), song->mixedMs};
}

void playSongOn(uint32_t silentFrames) {
    waveOutReset(out.device.load());  // the loop starts again at the ring's first block
    const bool songStart = songKept.nextBlock == 0;
    fillRing();
    std::memset(out.waveBuffer, 0, size_t(silentFrames) * bytesPerFrame);
    // While block 0 plays the clock is the one before any record.
    publish(songStart ? BlockClockRecord{0, 0, 0} : out.clockRing[0]);
    playRing();
}
#endif
