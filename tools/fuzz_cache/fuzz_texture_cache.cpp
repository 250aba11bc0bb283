// Fuzz target: any bytes as a texture cache file, read by readTextureFile
// from a scratch directory three ways: listed with the input's own length
// and checksum (so the length and header checks decide), listed with
// another checksum (always refused), and unlisted in slot 30 (a hand-placed
// file: length and header decide). The slot must hold the file's texels when
// taken and zero when refused, and nothing may be read or written outside it.
#include "cache/cache_files.h"
#include "base/crc32.h"
#include "cache/cache_manifest.h"
#include "texgen/bank.h"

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
char scratchPath[] = "/tmp/fuzz_texture_cache_XXXXXX";

void removeScratchDirectory() {
    if (fchdir(scratchDirectory) == 0) {
        unlink("09.tga");
        unlink("30.tga");
    }
    if (fchdir(originalDirectory) == 0) rmdir(scratchPath);
}

bool enterScratch() { return fchdir(scratchDirectory) == 0; }
void leaveScratch() {
    if (fchdir(originalDirectory) != 0) std::abort();
}

bool enterScratchDirectory() {
    originalDirectory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (originalDirectory < 0 || !mkdtemp(scratchPath)) return false;
    scratchDirectory = open(scratchPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scratchDirectory < 0) return false;
    std::atexit(removeScratchDirectory);
    if (!enterScratch()) return false;
    // Slot 30's file is the same file as slot 9's.
    bool linked = symlink("09.tga", "30.tga") == 0;
    leaveScratch();
    return linked;
}

bool wellFormed(const uint8_t* data, size_t size) {
    return size == textureFileBytes && std::memcmp(data, textureFileHeader, textureFileHeaderBytes) == 0;
}

void expectSlot(int32_t taken, bool shouldTake, const std::vector<uint32_t>& slot, const uint8_t* data) {
    if (taken != (shouldTake ? 1 : 0)) std::abort();
    if (taken) {
        if (std::memcmp(slot.data(), data + textureFileHeaderBytes, textureSlotBytes) != 0) std::abort();
    } else {
        for (uint32_t texel : slot)
            if (texel != 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = enterScratchDirectory();
    if (!ready) std::abort();
    if (size > 2 * textureFileBytes) return 0;
    if (!enterScratch()) std::abort();
    FILE* file = std::fopen("09.tga", "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();

    const uint32_t crc = crc32Update(0, data, size);
    std::vector<uint32_t> slot(textureSlotBytes / 4);
    CacheManifest list{};
    setCacheManifestEntry(&list, "09.tga", uint32_t(size), crc);
    expectSlot(readTextureFile(9, slot.data(), list), wellFormed(data, size), slot, data);

    std::memset(slot.data(), 0xEE, textureSlotBytes);
    setCacheManifestEntry(&list, "09.tga", uint32_t(size), crc ^ 0x80000000u);
    int32_t taken = readTextureFile(9, slot.data(), list);
    if (taken != 0) std::abort();
    for (uint32_t texel : slot)
        if (texel != 0 && texel != 0xEEEEEEEEu) std::abort();

    std::memset(slot.data(), 0, textureSlotBytes);  // the bank's slots start zero-filled
    expectSlot(readTextureFile(30, slot.data(), CacheManifest{}), wellFormed(data, size), slot, data);
    leaveScratch();
    return 0;
}
