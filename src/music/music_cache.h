// The work behind loadMusic (music/startup.h): the module expanded, the sound
// device opened, the instruments generated while the loader walks the module
// (or taken from the "out.xm" cache), the generated samples written back into
// the module image and the cache rewritten.
//
// It takes its content as a record so that the show passes the built-in
// content (music/startup.cpp) and the tests pass small fixtures.
#pragma once

#include "music/song.h"

struct JobPool;

#include <cstdint>

constexpr int synthesisedInstrumentCount = 26;  // instruments 0..25; 26..30 are recorded
constexpr int recordedInstrumentCount = 5;
constexpr uint32_t generationBufferBytes = 1u << 20;  // the work block's first MiB

struct MusicContent {
    const uint8_t* storedImage;  // the module's stored form (music/module_image.h)
    uint32_t storedImageSize;
    const uint8_t* const* programs;  // synthesisedInstrumentCount instrument programs
    const uint32_t* programSizes;
    const int8_t* const* recordedDeltas;  // recordedInstrumentCount delta-coded 8-bit samples
    const uint32_t* recordedSizes;
    const char* cachePath;  // "out.xm" in the show
    // Each program's expected rendering time in microseconds, for the
    // start-up's order (longest first); null: every program alike.
    const uint32_t* renderCosts;
};

enum class MusicLoadResult {
    muted,         // mixRate 0: nothing loaded, no file touched
    loaded,        // the song is loaded
    audioFailure,  // the device did not open or the module did not load: "audio..."
    stopped,       // the worker was asked to end while the instruments were generated
};

// An instrument rendered ahead of the load by a job of the start-up's pool,
// delta coded into its sample data in the module image.
struct InstrumentRender {
    int32_t instrument;
    int32_t job;           // in the pool; -1: rendered when the load comes to it
    uint32_t storedBytes;  // written into the image by the job; 0: not made
};

// The start-up's state, written by loadMusicFrom and generateSample.
struct MusicStartupState {
    const MusicContent* content;
    uint8_t* generationBuffer;     // where a sample is rendered or copied
    JobPool* pool;                 // the jobs rendering the instruments ahead, or null
    InstrumentRender renders[synthesisedInstrumentCount];
    Song* cachedSong;               // loaded from the cache by beginMusicFrom
    uint32_t instrumentsGenerated;  // calls of generateSample that produced a sample
    bool fromCache;                 // the song was loaded from the cache file
    bool cacheWritten;
};

// Written by the music start-up (loadMusicFrom, on the worker) for each
// load; the web page and the tests only read it afterwards.
extern MusicStartupState musicStartup;

// The steps of loadMusic with the given content. *song receives the loaded
// song (or null). workBlock is the 64 MiB work block: its first MiB holds the
// sample being generated, the synthesizer's buffers follow.
MusicLoadResult loadMusicFrom(uint8_t* workBlock, const MusicContent& content, Song** song);

// loadMusicFrom in two halves around the start-up's pool: beginMusicFrom
// expands the module, opens the device and tries the cache; when the
// instruments are still to be made and a pool is given, it adds one job per
// synthesised instrument to it (before the pool starts). It returns loaded
// when finishMusicFrom is to follow, else what loadMusicFrom returns.
// finishMusicFrom loads the song (each instrument's job waited for as the
// loader comes to it) and writes the cache.
MusicLoadResult beginMusicFrom(uint8_t* workBlock, const MusicContent& content, JobPool* pool);
MusicLoadResult finishMusicFrom(Song** song);
// Frees the synthesizer's buffers that the instrument jobs gave the calling
// thread (a pool thread as it leaves the pool).
void releaseMusicThreadMemory();

// The sample-load callback of the synthesising load: instruments 0..25 are
// rendered from their programs, 26..30 copied from the recorded samples; the
// loader receives plain values, the module image the delta-coded bytes.
void generateSample(uint8_t* destination, uint32_t byteCount, uint32_t bits, uint32_t instrumentIndex,
                    uint32_t sampleIndex);

// The 16-bit delta coding of the module format, in place: the first value
// stays, each later one becomes itself minus the value before it (16-bit
// wrap-around). 100, 150, 120 become 100, 50, -30.
void deltaCode16(int16_t* values, uint32_t count);

// The cache file is outside input. It is used only when the checksum list
// beside it ("kelvarin.sums", cache/cache_manifest.h) names it with the
// image's size and the file's CRC-32, it is a regular file of exactly that
// size and checksum, and every byte outside the instruments' sample data
// (header, patterns, instrument and sample headers) equals the expanded
// embedded image; its sample data then replaces the image's. Returns whether
// it was taken; otherwise the image is left as it was. A FIFO, device or
// directory under the name is refused without waiting on it.
bool readMusicCache(const char* path);

// Writes the whole module image to path through path + ".tmp" (a stale one
// or a link under that name removed, created exclusively), renamed over it,
// so that an interrupted run never leaves a partial cache; then records the
// file in the checksum list. A file that cannot be written is said once on
// standard error. Returns whether the file was written.
bool writeMusicCache(const char* path);
