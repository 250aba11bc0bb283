// The checksum list: the strict line parser, and reading and
// writing the list through the cache's file primitives.
#include "cache/cache_manifest.h"

#include "cache/cache_files.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The leading '#' makes parseCacheManifest skip this line and the newline ends it; without either,
// a list written here would be refused when it is next read. Its length also counts in the size
// sum in formatCacheManifest.
constexpr const char* manifestHeading = "# kelvarin cache: name, bytes, CRC-32\n";
// Loading and saving share this suffix, so the sweep in loadCacheManifest finds what an
// interrupted save left.
constexpr const char* manifestTemporarySuffix = ".tmp";

// Space and '#' are left out because they separate the fields and mark a comment line; without '/'
// a name cannot reach into another directory.
bool nameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// Refusing at n + 1 keeps one byte for the terminator, which setCacheManifestEntry copies along
// with the name.
bool acceptableName(const char* name) {
    size_t n = 0;
    for (; name[n]; ++n)
        if (!nameCharacter(name[n]) || n + 1 >= cacheManifestNameBytes) return false;
    return n > 0;
}

// Capitals are refused: formatCacheManifest writes its checksums with lower-case digits only.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One entry line without its newline: "name bytes crc".
bool parseLine(const char* at, size_t length, CacheManifestEntry* entry) {
    // The entry is filled while the line is read, so after a false return it may be half written
    // and must be dropped.
    size_t i = 0, n = 0;
    while (i < length && nameCharacter(at[i])) {
        if (n + 1 >= cacheManifestNameBytes) return false;
        entry->name[n++] = at[i++];
    }
    entry->name[n] = '\0';
    if (n == 0 || i == length || at[i] != ' ') return false;
    ++i;
    uint64_t bytes = 0;
    size_t digits = 0;
    for (; i < length && at[i] >= '0' && at[i] <= '9'; ++i, ++digits) {
        bytes = bytes * 10 + uint64_t(at[i] - '0');
        // Checking after each digit keeps the next multiplication far from overflowing 64 bits:
        // 4294967295 passes, 4294967296 is refused.
        if (bytes > 0xFFFFFFFFu) return false;
    }
    // A size has one spelling only: "0" is accepted, "007" is not.
    if (digits == 0 || (digits > 1 && at[i - digits] == '0')) return false;
    if (i == length || at[i] != ' ') return false;
    ++i;
    // Exactly eight digits must end the line, so a trailing space or carriage return refuses it.
    if (length - i != 8) return false;
    uint32_t crc = 0;
    for (; i < length; ++i) {
        int v = hexValue(at[i]);
        if (v < 0) return false;
        // Eight digits of four bits fill the 32 bits exactly; "0000001f" ends as 1 << 4 | 15 = 31.
        crc = crc << 4 | uint32_t(v);
    }
    entry->byteCount = uint32_t(bytes);
    entry->crc = crc;
    return true;
}

}  // namespace

bool parseCacheManifest(const char* text, size_t length, CacheManifest* manifest) {
    *manifest = CacheManifest{};
    // An empty text passes and gives a present list without entries; one that is too long skips
    // the loop and is refused below.
    bool ok = length <= cacheManifestMaxBytes;
    size_t at = 0;
    while (ok && at < length) {
        const void* newline = std::memchr(text + at, '\n', length - at);
        if (!newline) {
            ok = false;  // the last line lacks its newline: the list was cut
            break;
        }
        size_t end = size_t(static_cast<const char*>(newline) - text);
        if (text[at] != '#') {
            CacheManifestEntry entry;
            // The order matters: entry.name is set only once parseLine has succeeded. An empty
            // line, a repeated name or one entry too many refuses the list.
            ok = manifest->count < cacheManifestCapacity && parseLine(text + at, end - at, &entry) &&
                 !findCacheManifestEntry(*manifest, entry.name);
            if (ok) manifest->entries[manifest->count++] = entry;
        }
        at = end + 1;
    }
    // One bad line discards the good entries before it too, so a caller never sees part of a list.
    if (!ok) {
        *manifest = CacheManifest{};
        return false;
    }
    manifest->present = true;
    return true;
}

size_t formatCacheManifest(const CacheManifest& manifest, char* out) {
    // Heading 38 bytes; an entry at most 15 + 1 + 10 + 1 + 8 + 1 = 36 bytes:
    // 38 + 64 * 36 = 2,342 bytes, inside cacheManifestMaxBytes.
    size_t n = size_t(std::snprintf(out, cacheManifestMaxBytes, "%s", manifestHeading));
    for (int i = 0; i < manifest.count; ++i) {
        const CacheManifestEntry& e = manifest.entries[i];
        // snprintf returns the length it wanted to write, so n is right only while nothing is cut
        // off, which the bound above ensures.
        n += size_t(std::snprintf(out + n, cacheManifestMaxBytes - n, "%s %u %08x\n", e.name, unsigned(e.byteCount),
                                  unsigned(e.crc)));
    }
    return n;
}

const CacheManifestEntry* findCacheManifestEntry(const CacheManifest& manifest, const char* name) {
    for (int i = 0; i < manifest.count; ++i)
        if (std::strcmp(manifest.entries[i].name, name) == 0) return &manifest.entries[i];
    return nullptr;
}

bool setCacheManifestEntry(CacheManifest* manifest, const char* name, uint32_t byteCount, uint32_t crc) {
    if (!acceptableName(name)) return false;
    auto* entry = const_cast<CacheManifestEntry*>(findCacheManifestEntry(*manifest, name));
    if (!entry) {
        // Only a new name needs room; a full list still takes new values for a name it holds.
        if (manifest->count >= cacheManifestCapacity) return false;
        entry = &manifest->entries[manifest->count++];
        std::memcpy(entry->name, name, std::strlen(name) + 1);
    }
    entry->byteCount = byteCount;
    entry->crc = crc;
    manifest->present = true;
    return true;
}

// Whatever goes wrong, the caller gets an empty list with present false, not an error.
void loadCacheManifest(const char* path, CacheManifest* manifest) {
    *manifest = CacheManifest{};
    removeStaleCacheTemporaries(path, manifestTemporarySuffix);
    CacheFile file;
    if (openCacheFile(path, &file) != CacheFileOpen::opened) return;
    char text[cacheManifestMaxBytes];
    // The size is checked before the read because text is a fixed buffer; the end check refuses a
    // file that grew after it was opened.
    bool ok = file.size <= cacheManifestMaxBytes && readCacheFile(&file, text, size_t(file.size)) &&
              cacheFileAtEnd(&file);
    closeCacheFile(&file);
    if (ok) parseCacheManifest(text, size_t(file.size), manifest);
}

bool saveCacheManifest(const char* path, const CacheManifest& manifest) {
    char text[cacheManifestMaxBytes];
    size_t length = formatCacheManifest(manifest, text);
    const CacheFilePiece piece = {text, length};
    return writeCacheFile(path, manifestTemporarySuffix, &piece, 1);
}

bool knownCacheFileName(const char* name) {
    if (std::strcmp(name, "out.xm") == 0) return true;
    // The tests run left to right and stop at a terminator, so a short name is not read past its
    // end. "07.tga" gives 0 * 10 + 7 = 7 for the range check below.
    if (!(name[0] >= '0' && name[0] <= '9' && name[1] >= '0' && name[1] <= '9') || std::strcmp(name + 2, ".tga") != 0)
        return false;
    return (name[0] - '0') * 10 + (name[1] - '0') < cacheTextureFileCount;
}

bool cacheManifestTidy(const CacheManifest& manifest) {
    for (int i = 0; i < manifest.count; ++i)
        if (!knownCacheFileName(manifest.entries[i].name)) return false;
    return true;
}

bool updateCacheManifest(const char* path, const CacheManifest& additions) {
    // The read, the change and the write happen under a lock on the
    // directory, so that runs sharing it keep each other's entries. Where
    // the lock cannot be had the update still happens, unguarded.
    const char* base = cacheFileBaseName(path);
    // The slash stays in the directory: "data/list" gives "data/".
    std::string directory = base == path ? std::string(".") : std::string(path, size_t(base - path));
    intptr_t lock = lockCacheDirectory(directory.c_str());
    CacheManifest current;
    loadCacheManifest(path, &current);
    CacheManifest next{};
    next.present = true;
    // Only names this program writes stay, each once: a damaged or foreign
    // line goes with the next write of the list.
    for (int i = 0; i < current.count; ++i)
        if (knownCacheFileName(current.entries[i].name))
            setCacheManifestEntry(&next, current.entries[i].name, current.entries[i].byteCount, current.entries[i].crc);
    // Additions come after the current entries, so their size and checksum win for a name in both.
    for (int i = 0; i < additions.count; ++i)
        if (knownCacheFileName(additions.entries[i].name))
            setCacheManifestEntry(&next, additions.entries[i].name, additions.entries[i].byteCount,
                                  additions.entries[i].crc);
    bool ok = true;
    char before[cacheManifestMaxBytes], after[cacheManifestMaxBytes];
    size_t beforeLength = current.present ? formatCacheManifest(current, before) : 0;
    size_t afterLength = formatCacheManifest(next, after);
    // The formatted entries are compared, so an unchanged list is not rewritten and counts as
    // success. A list that could not be loaded is written even when next is empty; before is unset
    // then and is not read.
    if (!current.present || beforeLength != afterLength || std::memcmp(before, after, afterLength) != 0)
        ok = saveCacheManifest(path, next);
    // Released only after the save, so another run holding the lock reads the finished list.
    unlockCacheDirectory(lock);
    return ok;
}

bool cacheManifestPathBeside(const char* filePath, char* manifestPath, size_t manifestPathBytes) {
    size_t directory = size_t(cacheFileBaseName(filePath) - filePath);
    // The total includes the terminator, which the second copy brings along; when it does not fit,
    // manifestPath is left untouched.
    size_t total = directory + std::strlen(cacheManifestFileName) + 1;
    if (total > manifestPathBytes) return false;
    std::memcpy(manifestPath, filePath, directory);
    std::memcpy(manifestPath + directory, cacheManifestFileName, total - directory);
    return true;
}

// The result points into filePath itself; callers subtract the two pointers to get the directory's
// length, which is 0 without a slash.
const char* cacheFileBaseName(const char* filePath) {
    const char* slash = std::strrchr(filePath, '/');
    return slash ? slash + 1 : filePath;
}
