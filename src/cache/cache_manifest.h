// The cache's checksum list, "kelvarin.sums", beside the cache files: one
// line per file this program wrote (name, length in bytes, CRC-32 of the
// whole file), so that damage inside a file's data - a flipped byte, one
// texture copied over another - is found and the file made again instead of
// being kept for ever. The cache files themselves keep their names and
// format; the list is written after them, through a temporary name renamed
// over the old list, so it only ever names files that were complete.
//
//   # kelvarin cache: name, bytes, CRC-32
//   out.xm 4040519 6c1f0e2a
//   00.tga 262162 91d3a7b4
//
// The list is outside input like the files: a line that is not exactly of
// this form (a name of at most 15 of the characters A-Z a-z 0-9 . _ -, a
// decimal length below 2^32, eight lowercase hexadecimal digits, a newline),
// a name listed twice, more than cacheManifestCapacity lines or a file
// longer than cacheManifestMaxBytes makes the whole list count as missing,
// and every file then counts as unlisted.
#pragma once

#include "base/crc32.h"

#include <cstddef>
#include <cstdint>

constexpr int cacheManifestCapacity = 64;
constexpr size_t cacheManifestNameBytes = 16;  // 15 characters and the terminator
constexpr size_t cacheManifestMaxBytes = 4096;
constexpr const char* cacheManifestFileName = "kelvarin.sums";
// The cache files this program writes: "out.xm" and "00.tga" up to
// "31.tga", one per slot of the texture bank.
constexpr int cacheTextureFileCount = 32;

struct CacheManifestEntry {
    char name[cacheManifestNameBytes];
    uint32_t byteCount;
    uint32_t crc;
};

struct CacheManifest {
    bool present;  // a well-formed list was read (or is being built)
    int count;
    CacheManifestEntry entries[cacheManifestCapacity];
};

// Parses the list's text; false (and an empty, absent list) when malformed.
bool parseCacheManifest(const char* text, size_t length, CacheManifest* manifest);
// The list's text into out (cacheManifestMaxBytes at least); its length.
size_t formatCacheManifest(const CacheManifest& manifest, char* out);

// The entry of the file named name (no directory), or null.
const CacheManifestEntry* findCacheManifestEntry(const CacheManifest& manifest, const char* name);
// Adds or replaces the entry of name; false when the name is not one the
// list can hold or the list is full.
bool setCacheManifestEntry(CacheManifest* manifest, const char* name, uint32_t byteCount, uint32_t crc);

// Reads the list at path (missing, not a regular file or malformed: an
// absent list). Removes a temporary list left by an interrupted run.
void loadCacheManifest(const char* path, CacheManifest* manifest);
// Writes the list to path through a temporary name; reports a failure once.
bool saveCacheManifest(const char* path, const CacheManifest& manifest);

// Whether name is one of the cache files this program writes.
bool knownCacheFileName(const char* name);
// True when every entry of the list names such a file.
bool cacheManifestTidy(const CacheManifest& manifest);
// Reads the list at path again, sets the entries of additions in it and
// keeps only the entries of files this program writes, each once; writes
// it back when its text changed (a damaged or missing list is written
// whole). The read and the write are one step under a lock on the
// directory, so that two runs that both completed leave a list that names
// both runs' files. False when the list could not be written.
bool updateCacheManifest(const char* path, const CacheManifest& additions);

// The list's path beside the cache file at filePath ("out.xm" gives
// "kelvarin.sums", "/d/out.xm" gives "/d/kelvarin.sums"), and the file's
// own name; false when they do not fit the given sizes.
bool cacheManifestPathBeside(const char* filePath, char* manifestPath, size_t manifestPathBytes);
const char* cacheFileBaseName(const char* filePath);

