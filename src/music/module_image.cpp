// The stored module expanded into its in-memory copy, and the read-only
// memory file the loader reads it through.
#include "music/module_image.h"

#include "music/stream.h"

#include <cstdlib>
#include <cstring>

ModuleImage moduleImage;
SampleOffsetTable sampleOffsetTable;

namespace {

uint32_t readWord(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The table, the size and at least one chunk header.
constexpr uint32_t storedHeaderBytes = (moduleInstrumentCount + 1) * 4;

uint32_t readHalf(const uint8_t* bytes) { return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8; }

// Puts each pattern's cells, stored channel by channel, back in row order
// (module_image.h). Patterns hold at most 65,535 bytes of cells; `copy` has
// room for that many. False when a header or a pattern runs past the image,
// or a pattern's cells do not fill exactly its rows on every channel.
bool orderCellsByRow(uint8_t* image, uint32_t imageSize, uint8_t* copy) {
    constexpr uint32_t headerFields = 80;  // up to the pattern and instrument counts
    if (imageSize < headerFields || memcmp(image, moduleId, moduleIdBytes) != 0) return true;  // not a module
    uint32_t channels = readHalf(image + 68);
    uint32_t patterns = readHalf(image + 70);
    if (channels > moduleMaxChannels) return false;
    uint64_t at = 60 + uint64_t(readWord(image + 60));
    for (uint32_t p = 0; p < patterns; ++p) {
        if (at + 9 > imageSize) return false;
        uint32_t rows = readHalf(image + at + 5);
        uint32_t bytes = readHalf(image + at + 7);
        at += readWord(image + at);
        if (at + bytes > imageSize) return false;
        uint8_t* cells = image + at;
        memcpy(copy, cells, bytes);
        // Where each channel's cells begin in the copy.
        uint32_t next[moduleMaxChannels];
        uint32_t end = 0;
        for (uint32_t c = 0; bytes && c < channels; ++c) {
            next[c] = end;
            for (uint32_t r = 0; r < rows; ++r) {
                if (end >= bytes) return false;
                end += packedCellBytes(copy[end]);
            }
        }
        if (end != bytes) return false;
        for (uint32_t r = 0; bytes && r < rows; ++r)
            for (uint32_t c = 0; c < channels; ++c) {
                uint32_t length = packedCellBytes(copy[next[c]]);
                memcpy(cells, copy + next[c], length);
                cells += length;
                next[c] += length;
            }
        at += bytes;
    }
    return true;
}

}  // namespace

bool assembleModuleImage(const uint8_t* stored, uint32_t storedSize) {
    if (!stored || storedSize < storedHeaderBytes + 8) return false;
    uint32_t imageSize = readWord(stored + moduleInstrumentCount * 4);
    uint8_t* image = static_cast<uint8_t*>(calloc(imageSize ? imageSize : 1, 1));
    // The first chunk is taken although its destination is 0; after it the
    // list ends at the first destination of 0.
    uint64_t at = storedHeaderBytes;
    for (bool first = true;; first = false) {
        if (at + 4 > storedSize) break;
        uint32_t destination = readWord(stored + at);
        if (!first && destination == 0) break;
        if (at + 8 > storedSize) break;
        uint32_t length = readWord(stored + at + 4);
        if (at + 8 + length > storedSize || uint64_t(destination) + length > imageSize) {
            free(image);
            return false;
        }
        memcpy(image + destination, stored + at + 8, length);
        at += 8 + uint64_t(length);
    }
    uint8_t* copy = static_cast<uint8_t*>(malloc(0xFFFF));
    bool ordered = copy && orderCellsByRow(image, imageSize, copy);
    free(copy);
    if (!ordered) {
        free(image);
        return false;
    }
    for (int i = 0; i < moduleInstrumentCount; ++i) sampleOffsetTable.offset[i] = readWord(stored + i * 4);
    free(moduleImage.owned);  // the image of an earlier load: no stream reads it any more
    moduleImage.base = moduleImage.owned = image;
    moduleImage.size = imageSize;
    return true;
}

void* memoryFileOpen(const char*) {
    MemoryFile* file = static_cast<MemoryFile*>(calloc(1, sizeof(MemoryFile)));
    file->size = int32_t(moduleImage.size);
    file->position = 0;
    file->base = moduleImage.base;
    return file;
}

void memoryFileClose(void* file) { free(file); }

int32_t memoryFileRead(void* destination, int32_t count, void* handle) {
    MemoryFile* file = static_cast<MemoryFile*>(handle);
    // A negative count reads nothing: the loader never asks for one, and a
    // damaged file must not turn one into a copy of unbounded length.
    if (count <= 0) return 0;
    if (int64_t(file->position) + count >= file->size) count = file->size - file->position;
    if (count <= 0) return 0;
    memcpy(destination, file->base + file->position, size_t(count));
    file->position += count;
    return count;
}

void memoryFileSeek(void* handle, int32_t offset, int32_t origin) {
    MemoryFile* file = static_cast<MemoryFile*>(handle);
    int64_t position = file->position;
    switch (uint8_t(origin)) {
    case SEEK_FROM_START: position = offset; break;
    case SEEK_FROM_CURRENT: position += offset; break;
    case SEEK_FROM_END: position = int64_t(file->size) + offset; break;
    default: break;
    }
    // Kept within the image at both ends, so that a read never starts outside.
    if (position > file->size) position = file->size;
    if (position < 0) position = 0;
    file->position = int32_t(position);
}

int32_t memoryFileTell(void* handle) { return static_cast<MemoryFile*>(handle)->position; }

bool installMemoryFile() {
    return installStreamCallbacks(memoryFileOpen, memoryFileClose, memoryFileRead, memoryFileSeek, memoryFileTell);
}

void useModuleBytes(const uint8_t* bytes, uint32_t size) {
    installMemoryFile();
    free(moduleImage.owned);
    moduleImage = {const_cast<uint8_t*>(bytes), size, nullptr};
}

void releaseModuleImage() {
    free(moduleImage.owned);
    moduleImage = ModuleImage{};
}
