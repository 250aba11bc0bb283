// The module as the program carries it, and the read-only file over it.
//
// Stored form (all integers unsigned 32-bit little-endian, contiguous):
//   1. SampleOffsetTable: 31 byte offsets into the expanded image, where
//      instrument i's sample data begins;
//   2. the expanded image size (the end of the last instrument's data, so the
//      table and the size read as 32 boundaries);
//   3. chunks {destination offset, length, length bytes}. The first chunk is
//      always taken although its offset is 0; after it the list ends at the
//      first offset of 0, which has no length field.
// Bytes no chunk covers are 0 in the expanded image, which includes all sample
// data: the music start-up writes the generated samples there.
//
// When the image is a module (it begins with moduleId), the chunks hold each
// pattern's packed cells channel by channel: the cells of all rows of
// channel 0, then those of channel 1, and so on. A channel's cells repeat
// far more than a row's, so the program carries them shorter packed; the
// expansion puts them back in the file's row order.
#pragma once

#include <bit>
#include <cstdint>

inline constexpr char moduleId[] = "Extended Module: ";
constexpr uint32_t moduleIdBytes = 17;
constexpr uint32_t moduleMaxChannels = 32;

// The bytes of the packed cell that begins with `first`: the flag byte and
// the fields it names, or the five plain fields.
constexpr uint32_t packedCellBytes(uint8_t first) {
    return first & 0x80 ? 1 + uint32_t(std::popcount(unsigned(first & 0x1F))) : 5;
}

constexpr int moduleInstrumentCount = 31;

struct SampleOffsetTable {
    uint32_t offset[moduleInstrumentCount];
};

// The image the memory file reads: written by assembleModuleImage (an
// expanded copy it allocates, owned until the next image or
// releaseModuleImage) or by useModuleBytes (the caller's bytes, borrowed);
// the loader's stream and the music cache (music_cache.cpp, on the worker
// during the start-up) read it and write the samples into it.
struct ModuleImage {
    uint8_t* base;
    uint32_t size;
    uint8_t* owned;  // what is freed when the image is replaced: base, or null when borrowed
};

extern ModuleImage moduleImage;
// Written by assembleModuleImage with the image; read by the music start-up.
extern SampleOffsetTable sampleOffsetTable;

// Expands a stored form of storedSize bytes into a new zero-filled buffer,
// fills moduleImage (base and size, for memoryFileOpen) and sampleOffsetTable.
// Returns false, leaving moduleImage untouched, when the stored form is
// shorter than its table or a chunk runs past the stored bytes or the image,
// or when a module's header or patterns run past the image or a pattern's
// cells do not fill exactly its rows on every channel.
bool assembleModuleImage(const uint8_t* stored, uint32_t storedSize);

// A read-only file over moduleImage; one record per open stream.
struct MemoryFile {
    int32_t size;  // the image size
    int32_t position;  // 0..size
    const uint8_t* base;  // not owned
};

// The five stream operations over the memory file (music/stream.h), installed
// by the music start-up with installStreamCallbacks.
void* memoryFileOpen(const char* name);  // ignores the name
void memoryFileClose(void* file);  // frees the record, never the image
// Copies at most the bytes left before the end; returns the count copied.
int32_t memoryFileRead(void* destination, int32_t count, void* file);
// origin: SEEK_FROM_START, SEEK_FROM_CURRENT, SEEK_FROM_END (low byte only);
// the position is kept within 0..size.
void memoryFileSeek(void* file, int32_t offset, int32_t origin);
int32_t memoryFileTell(void* file);

// Installs those five as the stream callbacks; false as installStreamCallbacks.
bool installMemoryFile();
// A module held in memory as the image the memory file reads (the bytes are
// only read, never freed), with the memory file installed: loadSong then
// reads it.
void useModuleBytes(const uint8_t* bytes, uint32_t size);
// Frees the image if it was assembled here and leaves moduleImage empty; a
// borrowed one is only forgotten.
void releaseModuleImage();
