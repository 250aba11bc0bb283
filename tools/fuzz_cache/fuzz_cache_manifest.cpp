// Fuzz target: any bytes as the checksum list "kelvarin.sums". The parser
// must refuse them or accept them within bounds, and an accepted list must
// come back the same from its own text (what the program writes, it reads).
#include "cache/cache_manifest.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's length: a read past its end is caught.
    std::vector<char> text(data, data + size);
    CacheManifest list;
    if (!parseCacheManifest(text.data(), text.size(), &list)) {
        if (list.present || list.count != 0) std::abort();
        return 0;
    }
    std::vector<char> written(cacheManifestMaxBytes);
    size_t length = formatCacheManifest(list, written.data());
    CacheManifest again;
    if (length > cacheManifestMaxBytes || !parseCacheManifest(written.data(), length, &again)) std::abort();
    if (again.count != list.count) std::abort();
    for (int i = 0; i < list.count; ++i) {
        const CacheManifestEntry& a = list.entries[i];
        const CacheManifestEntry* b = findCacheManifestEntry(again, a.name);
        if (!b || b->byteCount != a.byteCount || b->crc != a.crc) std::abort();
    }
    return 0;
}
