// The audio output: the sound device plays one looping buffer divided into a
// ring of 20 ms blocks; the output thread refills each block as soon as the
// device has played it (playback engine and mixer for exactly one block) and,
// as the device reaches a block, publishes that block's clock record into
// demoClock (timeline/clock.h). The whole ring is written ahead, so the
// published clock is the song position at the end of the block being heard.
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

constexpr uint32_t ringBlockCount = 100;

// One global record. The worker thread writes it while opening and starting;
// afterwards the output thread alone fills blocks. The three flags are shared
// with the output thread by polling.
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
    std::atomic<bool> querying;  // the output thread is asking the device for its position
};

extern AudioOutput audioOutput;

// False when the five stream operations are not installed or the device does
// not open (16-bit stereo PCM at mixRate). Sets the mixer's rate and clears
// the voices.
bool openAudioDevice(uint32_t mixRate);
// Ends the output thread if one runs, then resets and closes the device.
// Harmless when nothing is open.
void closeAudioDevice();
// Playback from the start: the ring pre-filled (all 100 blocks), the looping
// buffer written to the device, the output thread started at time-critical
// priority. False for a null song.
bool startSong(Song* song);
// Ends the output thread (if any) once it is outside a block fill, stops the
// device's looping buffer and frees the ring. False for a null song.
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
// The output thread: serviceRing every 5 ms until a stop request.
DWORD audioThreadMain(void* parameter);
// True while the output thread is inside a block fill.
bool audioOutputBusy();
// True while song is the one the output thread plays: after a stopSong that
// could not end the thread (its caller was itself being stopped).
bool audioOutputHolds(const Song* song);
