// The music start-up's work: generating the instruments during the load,
// writing them back into the module image, and the "out.xm" cache.
#include "music/music_cache.h"

#include "music/audio_output.h"
#include "music/loader.h"
#include "music/module_image.h"
#include "music/stream.h"
#include "base/crc32.h"
#include "base/job_pool.h"
#include "base/working_memory.h"
#include "cache/cache_files.h"
#include "cache/cache_manifest.h"
#include "platform/win.h"
#include "base/settings.h"
#include "synth/synth.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

MusicStartupState musicStartup;

namespace {

constexpr uint32_t sampleHeaderBytes = 40;

uint32_t readWord32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Instrument i's sample data in the image: its one sample header lies right
// before the data and gives the byte length. False when that does not fit
// the image.
bool sampleRegion(int i, uint32_t* start, uint32_t* length) {
    uint32_t at = sampleOffsetTable.offset[i];
    if (at < sampleHeaderBytes || at > moduleImage.size) return false;
    uint32_t bytes = readWord32(moduleImage.base + at - sampleHeaderBytes);
    if (bytes > moduleImage.size - at) return false;
    *start = at;
    *length = bytes;
    return true;
}

// Copies n bytes into the image at instrument i's sample data, never past
// the image's end.
void storeInImage(uint32_t instrument, const uint8_t* bytes, uint32_t n) {
    uint32_t at = sampleOffsetTable.offset[instrument];
    if (at >= moduleImage.size) return;
    if (n > moduleImage.size - at) n = moduleImage.size - at;
    std::memcpy(moduleImage.base + at, bytes, n);
}

// The embedded image holds no sample data; this puts it back in that state
// after a cache file was taken and then refused by the loader.
void clearSampleData() {
    for (int i = 0; i < moduleInstrumentCount; i++) {
        uint32_t start, length;
        if (sampleRegion(i, &start, &length)) std::memset(moduleImage.base + start, 0, length);
    }
}

}  // namespace

void deltaCode16(int16_t* values, uint32_t count) {
    uint16_t previous = 0;
    for (uint32_t i = 0; i < count; i++) {
        uint16_t value = uint16_t(values[i]);
        values[i] = int16_t(uint16_t(value - previous));
        previous = value;
    }
}

namespace {

// Where a thread renders an instrument: a generation buffer with the
// synthesizer's buffers after it, as in the work block. The worker's is the
// work block's own; a pool thread's is made by its first instrument.
thread_local uint8_t* threadGenerationWork;
constexpr size_t threadGenerationWorkBytes = size_t(generationBufferBytes) + synthWorkBytes;
thread_local bool threadGenerationWorkOwned;

void instrumentName(int32_t instrument, char* name, size_t size) {
    std::snprintf(name, size, "instrument %d", instrument);
}

// Instrument i rendered from a fresh state into buffer (generationBufferBytes,
// the synthesizer's buffers after it); how many values.
uint32_t renderInto(uint32_t i, uint8_t* buffer) {
    const MusicContent& content = *musicStartup.content;
    char name[32];
    instrumentName(int32_t(i), name, sizeof name);
    return renderInstrumentAlone(buffer + generationBufferBytes, content.programs[i], content.programSizes[i],
                                 reinterpret_cast<int16_t*>(buffer), name);
}

// The first n bytes of the rendered values padded as the module's sample:
// a program shorter than the sample leaves the rest silent rather than
// holding the previous instrument's values.
void padRendered(uint8_t* buffer, uint32_t rendered, uint32_t n) {
    if (2 * rendered < n) std::memset(buffer + 2 * rendered, 0, n - 2 * rendered);
}

// One instrument as a job: rendered from a fresh state, then delta coded
// straight into its sample data in the module image (each instrument's
// own bytes), from where the load decodes it. An instrument whose sample
// the image cannot hold whole is left to the load.
void renderInstrumentJob(void* argument) {
    InstrumentRender& r = *static_cast<InstrumentRender*>(argument);
    uint32_t start, length;
    if (!sampleRegion(r.instrument, &start, &length)) return;
    const uint32_t n = length < generationBufferBytes ? length : generationBufferBytes;
    if (n % 2 || n > moduleImage.size - start) return;
    if (!threadGenerationWork) {
        threadGenerationWork = static_cast<uint8_t*>(takeWorkingMemory(threadGenerationWorkBytes));
        threadGenerationWorkOwned = true;
        if (!threadGenerationWork) return;
    }
    uint8_t* buffer = threadGenerationWork;
    padRendered(buffer, renderInto(uint32_t(r.instrument), buffer), n);
    deltaCode16(reinterpret_cast<int16_t*>(buffer), n / 2);
    storeInImage(uint32_t(r.instrument), buffer, n);
    r.storedBytes = n;
}

// Instrument i's n bytes of plain values into destination, from its job's
// delta-coded sample data in the image; false when the job did not make
// them (or made another length), and the load renders it itself.
bool takeRendered(uint32_t i, uint8_t* destination, uint32_t n) {
    InstrumentRender& r = musicStartup.renders[i];
    if (!musicStartup.pool || r.job < 0) return false;
    waitForPoolJob(*musicStartup.pool, r.job);
    if (r.storedBytes == 0 || r.storedBytes != n) return false;
    const uint8_t* coded = moduleImage.base + sampleOffsetTable.offset[i];
    uint16_t previous = 0;
    for (uint32_t k = 0; k < n / 2; ++k) {
        uint16_t delta;
        std::memcpy(&delta, coded + 2 * k, 2);
        previous = uint16_t(previous + delta);
        std::memcpy(destination + 2 * k, &previous, 2);
    }
    return true;
}

// After a stop request or a failed load: every job has ended before the
// load's state goes (a job not started by then never runs).
void waitForInstrumentJobs() {
    if (!musicStartup.pool) return;
    for (const InstrumentRender& r : musicStartup.renders) waitForPoolJob(*musicStartup.pool, r.job);
}

}  // namespace

void releaseMusicThreadMemory() {
    if (threadGenerationWorkOwned) releaseWorkingMemory(threadGenerationWork, threadGenerationWorkBytes);
    threadGenerationWork = nullptr;
    threadGenerationWorkOwned = false;
}

void generateSample(uint8_t* destination, uint32_t byteCount, uint32_t, uint32_t instrumentIndex, uint32_t) {
    // A stop request ends the start-up: the remaining instruments stay silent.
    if (threadStopRequested()) return;
    const MusicContent& content = *musicStartup.content;
    uint8_t* buffer = musicStartup.generationBuffer;
    const uint32_t n = byteCount < generationBufferBytes ? byteCount : generationBufferBytes;
    if (instrumentIndex < uint32_t(synthesisedInstrumentCount)) {
        if (!takeRendered(instrumentIndex, destination, n)) {
            padRendered(buffer, renderInto(instrumentIndex, buffer), n);
            std::memcpy(destination, buffer, n);
            deltaCode16(reinterpret_cast<int16_t*>(buffer), n / 2);
            storeInImage(instrumentIndex, buffer, n);
        }
        if (threadStopRequested()) return;
    } else if (instrumentIndex < uint32_t(synthesisedInstrumentCount + recordedInstrumentCount)) {
        uint32_t r = instrumentIndex - synthesisedInstrumentCount;
        uint32_t stored = content.recordedSizes[r] < n ? content.recordedSizes[r] : n;
        std::memcpy(buffer, content.recordedDeltas[r], stored);
        std::memset(buffer + stored, 0, n - stored);
        storeInImage(instrumentIndex, buffer, n);  // still delta coded, as the file keeps it
        uint8_t previous = 0;
        for (uint32_t i = 0; i < n; i++) buffer[i] = previous = uint8_t(buffer[i] + previous);
        std::memcpy(destination, buffer, n);
    } else {
        return;
    }
    musicStartup.instrumentsGenerated++;
}

bool readMusicCache(const char* path) {
    // Only a file this program wrote whole is taken: the list beside it
    // names its length and checksum.
    char manifestPath[512];
    if (!cacheManifestPathBeside(path, manifestPath, sizeof manifestPath)) return false;
    CacheManifest manifest;
    loadCacheManifest(manifestPath, &manifest);
    const CacheManifestEntry* entry = findCacheManifestEntry(manifest, cacheFileBaseName(path));
    const uint32_t size = moduleImage.size;
    if (!entry || entry->byteCount != size) return false;
    // The sample data's regions in file order; everything between them must
    // be the embedded module's own bytes.
    uint32_t regionStart[moduleInstrumentCount + 1], regionEnd[moduleInstrumentCount + 1];
    for (int i = 0; i < moduleInstrumentCount; i++) {
        uint32_t length;
        if (!sampleRegion(i, &regionStart[i], &length)) return false;
        regionEnd[i] = regionStart[i] + length;
        if (regionStart[i] < (i ? regionEnd[i - 1] : 0)) return false;
    }
    regionStart[moduleInstrumentCount] = regionEnd[moduleInstrumentCount] = size;
    CacheFile file;
    if (openCacheFile(path, &file) != CacheFileOpen::opened) return false;
    // The file is read once, a piece at a time while the piece is in the
    // processor's cache: each piece goes into the checksum, its bytes
    // outside the sample data are compared with the image's, and its sample
    // data is copied into the image. A file refused on the way or by its
    // checksum at the end leaves the image without sample data, as it was.
    uint8_t piece[64 << 10];
    bool usable = file.size == size;
    uint32_t crc = 0, at = 0;
    int region = 0;
    while (usable && at < size) {
        const uint32_t n = size - at < sizeof piece ? size - at : uint32_t(sizeof piece);
        usable = readCacheFile(&file, piece, n);
        crc = crc32Update(crc, piece, n);
        for (uint32_t from = at; usable && from < at + n;) {
            const uint32_t to = at + n;
            if (from < regionStart[region]) {
                const uint32_t until = regionStart[region] < to ? regionStart[region] : to;
                usable = std::memcmp(piece + (from - at), moduleImage.base + from, until - from) == 0;
                from = until;
            } else if (from < regionEnd[region]) {
                const uint32_t until = regionEnd[region] < to ? regionEnd[region] : to;
                std::memcpy(moduleImage.base + from, piece + (from - at), until - from);
                from = until;
            } else {
                ++region;
            }
        }
        at += n;
    }
    usable = usable && cacheFileAtEnd(&file) && crc == entry->crc;
    closeCacheFile(&file);
    if (!usable) clearSampleData();
    return usable;
}

bool writeMusicCache(const char* path) {
    char manifestPath[512];
    if (!cacheManifestPathBeside(path, manifestPath, sizeof manifestPath)) return false;
    const CacheFilePiece image = {moduleImage.base, moduleImage.size};
    if (!writeCacheFile(path, ".tmp", &image, 1)) return false;
    // The list is written after the file, so it never names an unfinished one.
    CacheManifest entry{};
    if (setCacheManifestEntry(&entry, cacheFileBaseName(path), moduleImage.size,
                              crc32Update(0, moduleImage.base, moduleImage.size)))
        updateCacheManifest(manifestPath, entry);
    return true;
}

MusicLoadResult beginMusicFrom(uint8_t* workBlock, const MusicContent& content, JobPool* pool) {
    musicStartup = MusicStartupState{};
    musicStartup.content = &content;
    for (int i = 0; i < synthesisedInstrumentCount; ++i) musicStartup.renders[i] = InstrumentRender{i, -1, 0};
    if (settings.mixRate == 0) return MusicLoadResult::muted;
    installMemoryFile();
    if (!assembleModuleImage(content.storedImage, content.storedImageSize)) return MusicLoadResult::audioFailure;
    if (!openAudioDevice(uint32_t(settings.mixRate))) return MusicLoadResult::audioFailure;
    musicStartup.generationBuffer = workBlock;

    if (settings.saveAll && readMusicCache(content.cachePath)) {
        musicStartup.cachedSong = loadSong(content.cachePath, nullptr);
        if (musicStartup.cachedSong) {
            musicStartup.fromCache = true;
        } else {
            clearSampleData();
        }
    }
    if (!musicStartup.cachedSong && pool) {
        // The worker's jobs render where the load would.
        releaseMusicThreadMemory();
        threadGenerationWork = workBlock;
        musicStartup.pool = pool;
        for (InstrumentRender& r : musicStartup.renders)
            r.job = addPoolJob(*pool, renderInstrumentJob, &r,
                               content.renderCosts ? content.renderCosts[r.instrument] : 1);
    }
    return MusicLoadResult::loaded;
}

MusicLoadResult finishMusicFrom(Song** song) {
    const MusicContent& content = *musicStartup.content;
    Song* loaded = musicStartup.cachedSong;
    if (!loaded) loaded = loadSong(content.cachePath, generateSample);
    waitForInstrumentJobs();
    *song = loaded;
    // Interrupted: the instruments are incomplete, so no cache is written.
    if (threadStopRequested()) return MusicLoadResult::stopped;
    if (!loaded) return MusicLoadResult::audioFailure;
    // A module taken from a valid cache file is that file already: a warm
    // start writes nothing.
    if (settings.saveAll && !musicStartup.fromCache) musicStartup.cacheWritten = writeMusicCache(content.cachePath);
    return MusicLoadResult::loaded;
}

MusicLoadResult loadMusicFrom(uint8_t* workBlock, const MusicContent& content, Song** song) {
    *song = nullptr;
    const MusicLoadResult begun = beginMusicFrom(workBlock, content, nullptr);
    if (begun != MusicLoadResult::loaded) return begun;
    return finishMusicFrom(song);
}
