// The audio output: the sound device plays one looping buffer divided into a
// ring of 20 ms blocks; the output thread refills each block as soon as the
// device has played it (playback engine and mixer for exactly one block) and,
// as the device reaches a block, publishes that block's clock record into
// demoClock (timeline/clock.h). The whole ring is written ahead, so the
// published clock is the song position at the end of the block being heard.
//
// When the device goes away (a headset unplugged), the output thread turns
// the ring so that the block being heard comes first and plays it on the
// default device, opened anew; when none opens, a 1 ms timer stands in for
// the device's position and the ring is played in silence. Either way the
// song, and with it the clock, goes on from where it was heard.
#pragma once

#include "platform/win.h"

#include <atomic>
#include <cstdint>

struct Song;

// Where the song was at the end of a mixed block. 6 bytes, packed.
#pragma pack(push, 1)
struct BlockClockRecord {
    uint8_t order;  // low byte of orderPosition
    uint8_t row;  // low byte of row
    int32_t milliseconds;  // mixedMs
};
#pragma pack(pop)
static_assert(sizeof(BlockClockRecord) == 6);

// One global record. The worker thread writes it while opening and starting;
// afterwards the output thread alone fills blocks and, after a loss, replaces
// the device; the worker touches the record again only after joining it.
// stopRequest, busy and threadExited are shared with the output thread by
// polling.
struct AudioOutput {
    std::atomic<HWAVEOUT> device;
    uint32_t mixRate;
    float inverseMixRate;  // 1 / mixRate
    uint32_t blockFrames;  // mixRate x 20 / 1000 rounded up to a multiple of 4: 884 at 44,100 Hz
    uint32_t ringFrames;  // 100 x blockFrames
    uint32_t blockCount;  // 100
    WAVEHDR header;  // the looping buffer
    int16_t* waveBuffer;  // ringFrames stereo frames, the device's buffer
    float* mixBuffer;  // ringFrames x 2 floats, 16-byte aligned; block b mixes at frame b x blockFrames
    void* mixAllocation;  // what mixBuffer was carved from
    BlockClockRecord* clockRing;  // blockCount records
    uint32_t writeBlock;  // next block to fill
    uint32_t readBlock;  // block whose record was published last
    Song* playingSong;
    HANDLE thread;
    uint32_t lastBytesPlayed;  // the device position last seen by the output thread
    std::atomic<bool> stopRequest, busy, threadExited;
    // With no device after a loss: the 1 ms timer's id (0: none runs) and
    // the milliseconds it has counted, which stand for the position.
    UINT standInTimer;
    std::atomic<uint32_t> standInMs;
    // Devices in a row that were lost before they had played one block: a
    // device that opens but dies at once is not opened again for ever.
    uint32_t fruitlessDevices;
};

// Written by the audio output routines here (openAudioDevice, the output
// thread, closeAudioDevice); the loader only waits on it (audioOutputBusy).
extern AudioOutput audioOutput;

// False when the five stream operations are not installed or the device does
// not open (16-bit stereo PCM at mixRate). Sets the mixer's rate and clears
// the voices.
bool openAudioDevice(uint32_t mixRate);
// Ends the output thread if one runs and waits for it, frees the ring, then
// resets and closes the device. Harmless when nothing is open.
void closeAudioDevice();
// Playback from the start: the ring pre-filled (all 100 blocks), the looping
// buffer written to the device, the output thread started at time-critical
// priority. False for a null song.
bool startSong(Song* song);
// Ends the output thread (if any) and waits for it, stops the device's
// looping buffer and frees the ring. False for a null song.
bool stopSong(Song* song);

// Mixes block writeBlock of the playing song and records its clock.
void fillBlock();
// Frames per 20 ms block: mixRate x 20 / 1000 rounded up to a multiple of 4.
uint32_t blockFramesAt(uint32_t mixRate);
// The block filler's mixing, also used offline: clears `frames` frames of mix
// and mixes the song into them, calling its tick routine each time
// samplesPerTick frames have been mixed and adding each run's truncated
// milliseconds to mixedMs. A ramp's gains restart from their rounded integer
// values at every run, so the sound depends on where blocks begin: an
// offline render with the show's blocks gives the show's sound exactly.
void mixSongFrames(Song* song, float* mix, uint32_t frames, float inverseMixRate);
// One poll of the output thread with the device at bytesPlayed: refills every
// block played since the last poll and publishes the record of the block now
// being heard.
void serviceRing(uint32_t bytesPlayed);
// The position the output thread goes by: the device's, or, after a loss
// with no device to replace it, the stand-in timer's.
uint32_t playedBytes();
// What the output thread does when the device has stopped reporting a
// position: closes it, turns the ring so that the block being heard comes
// first, and plays it on a newly opened default device, or else starts the
// stand-in timer from there. After maxFruitlessDevices devices in a row that
// were lost before they played a block, no device is opened again and the
// timer takes over, so the show still reaches its end in time.
constexpr uint32_t maxFruitlessDevices = 3;
void replaceLostDevice();
// The output thread: serviceRing every 5 ms until a stop request.
DWORD audioThreadMain(void* parameter);
// True while the output thread is inside a block fill.
bool audioOutputBusy();

#ifndef KELVARIN_SIZE_BUILD
// ---- the viewer's controls (not in the size build) ----
// A seek rebuilds the song at a block: the playback engine's and the
// mixer's state before every 256th block is kept as the filler first
// reaches it, and the blocks after it are mixed again offline, with the
// same block boundaries, so the sound and the clock records are the
// straight run's.

// The song block being heard: its clock record is the published clock
// (block 0: the clock before the first record, all zero).
uint32_t heardSongBlock();
// The device held (silence, the position kept) or playing on; the song and
// the ring stay as they are.
void pauseSong(bool paused);
// For a seek: the device held and the output thread ended, so that the
// caller owns the song and the ring. False when no song plays.
bool holdSong();
// With the song held: its state as it was before song block `block` was
// mixed.
void rewindSong(uint32_t block);
// With the song held: mixes the next block offline and returns its record.
BlockClockRecord mixNextSongBlock();
// With the song held: plays on from its present state, the ring refilled
// and played from its start with the first silentFrames frames silent (the
// part of the block before the sought sample), the first block's record
// published as the clock, and a new output thread. A paused device stays
// paused.
void playSongOn(uint32_t silentFrames);
#endif
