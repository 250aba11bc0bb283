// Fuzz target: any bytes as "out.xm", checked by readMusicCache against the
// embedded module's image in a scratch directory, with the checksum list
// naming the input's own length and CRC-32 (so the comparison with the
// image decides). A taken file must be the image with its sample data; a
// refused one must leave the image exactly as it was.
#include "content/built_in_music.h"
#include "music/module_image.h"
#include "music/music_cache.h"
#include "base/crc32.h"
#include "cache/cache_manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The target works inside a scratch directory (the cache names are
// relative to the current directory) and goes back after each input, so
// that libFuzzer's own relative paths keep their meaning.
int originalDirectory = -1, scratchDirectory = -1;
char scratchPath[] = "/tmp/fuzz_music_cache_XXXXXX";

void removeScratchDirectory() {
    if (fchdir(scratchDirectory) == 0) {
        unlink("out.xm");
        unlink(cacheManifestFileName);
    }
    if (fchdir(originalDirectory) == 0) rmdir(scratchPath);
}

bool enterScratch() { return fchdir(scratchDirectory) == 0; }
void leaveScratch() {
    if (fchdir(originalDirectory) != 0) std::abort();
}

std::vector<uint8_t> pristine;

bool prepare() {
    originalDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (originalDirectory < 0 || !mkdtemp(scratchPath)) return false;
    scratchDirectory = open(scratchPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scratchDirectory < 0) return false;
    std::atexit(removeScratchDirectory);
    if (!enterScratch()) return false;
    if (!assembleModuleImage(embeddedModuleImage, embeddedModuleImageSize)) return false;
    pristine.assign(moduleImage.base, moduleImage.base + moduleImage.size);
    leaveScratch();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = prepare();
    if (!ready) std::abort();
    if (size > size_t(moduleImage.size) + 16) return 0;
    if (!enterScratch()) std::abort();
    std::memcpy(moduleImage.base, pristine.data(), pristine.size());
    FILE* file = std::fopen("out.xm", "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    CacheManifest list{};
    setCacheManifestEntry(&list, "out.xm", uint32_t(size), crc32Update(0, data, size));
    if (!saveCacheManifest(cacheManifestFileName, list)) std::abort();

    if (readMusicCache("out.xm")) {
        if (size != moduleImage.size || std::memcmp(moduleImage.base, data, size) != 0) std::abort();
    } else if (std::memcmp(moduleImage.base, pristine.data(), pristine.size()) != 0) {
        std::abort();
    }
    leaveScratch();
    return 0;
}
