// The music start-up's work: generating the instruments during the load,
// writing them back into the module image, and the "out.xm" cache.
#include "music/music_cache.h"

#include "music/audio_output.h"
#include "music/loader.h"
#include "music/module_image.h"
#include "music/stream.h"
#include "base/crc32.h"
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

void generateSample(uint8_t* destination, uint32_t byteCount, uint32_t, uint32_t instrumentIndex, uint32_t) {
    // A stop request ends the start-up: the remaining instruments stay silent.
    if (threadStopRequested()) return;
    const MusicContent& content = *musicStartup.content;
    uint8_t* buffer = musicStartup.generationBuffer;
    const uint32_t n = byteCount < generationBufferBytes ? byteCount : generationBufferBytes;
    if (instrumentIndex < uint32_t(synthesisedInstrumentCount)) {
        char name[32];
        std::snprintf(name, sizeof name, "instrument %u", instrumentIndex);
        int16_t* values = reinterpret_cast<int16_t*>(buffer);
        uint32_t rendered = renderInstrument(content.programs[instrumentIndex], content.programSizes[instrumentIndex],
                                             values, name);
        // A program shorter than the module's sample leaves the rest silent
        // rather than holding the previous instrument's values.
        if (2 * rendered < n) std::memset(buffer + 2 * rendered, 0, n - 2 * rendered);
        std::memcpy(destination, buffer, n);
        deltaCode16(values, n / 2);
        storeInImage(instrumentIndex, buffer, n);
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
    CacheFile file;
    if (openCacheFile(path, &file) != CacheFileOpen::opened) return false;
    uint8_t* bytes = file.size == size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr;
    bool usable = bytes && readCacheFile(&file, bytes, size) && cacheFileAtEnd(&file);
    closeCacheFile(&file);
    usable = usable && crc32Update(0, bytes, size) == entry->crc;
    // Everything but the sample data must be the embedded module's own bytes.
    uint32_t from = 0;
    for (int i = 0; usable && i <= moduleInstrumentCount; i++) {
        uint32_t start = size, length = 0;
        if (i < moduleInstrumentCount && !sampleRegion(i, &start, &length)) usable = false;
        if (usable && (start < from || std::memcmp(bytes + from, moduleImage.base + from, start - from) != 0))
            usable = false;
        from = start + length;
    }
    if (usable) {
        for (int i = 0; i < moduleInstrumentCount; i++) {
            uint32_t start, length;
            sampleRegion(i, &start, &length);
            std::memcpy(moduleImage.base + start, bytes + start, length);
        }
    }
    std::free(bytes);
    return usable;
}

bool writeMusicCache(const char* path) {
    char manifestPath[512];
    if (!cacheManifestPathBeside(path, manifestPath, sizeof manifestPath)) return false;
    const CacheFilePiece image = {moduleImage.base, moduleImage.size};
    if (!writeCacheFile(path, ".tmp", &image, 1)) return false;
    // The list is written after the file, so it never names an unfinished one.
    CacheManifest manifest;
    loadCacheManifest(manifestPath, &manifest);
    if (setCacheManifestEntry(&manifest, cacheFileBaseName(path), moduleImage.size,
                              crc32Update(0, moduleImage.base, moduleImage.size)))
        saveCacheManifest(manifestPath, manifest);
    return true;
}

MusicLoadResult loadMusicFrom(uint8_t* workBlock, const MusicContent& content, Song** song) {
    musicStartup = MusicStartupState{};
    musicStartup.content = &content;
    *song = nullptr;
    if (settings.mixRate == 0) return MusicLoadResult::muted;
    installMemoryFile();
    if (!assembleModuleImage(content.storedImage, content.storedImageSize)) return MusicLoadResult::audioFailure;
    if (!openAudioDevice(uint32_t(settings.mixRate))) return MusicLoadResult::audioFailure;
    musicStartup.generationBuffer = workBlock;
    initSynth(workBlock + generationBufferBytes);

    Song* loaded = nullptr;
    if (settings.saveAll && readMusicCache(content.cachePath)) {
        loaded = loadSong(content.cachePath, nullptr);
        if (loaded) {
            musicStartup.fromCache = true;
        } else {
            clearSampleData();
        }
    }
    if (!loaded) loaded = loadSong(content.cachePath, generateSample);
    *song = loaded;
    // Interrupted: the instruments are incomplete, so no cache is written.
    if (threadStopRequested()) return MusicLoadResult::stopped;
    if (!loaded) return MusicLoadResult::audioFailure;
    if (settings.saveAll) musicStartup.cacheWritten = writeMusicCache(content.cachePath);
    return MusicLoadResult::loaded;
}
