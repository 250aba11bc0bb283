// The loader's stream: a table of five operations (open, close, read, seek,
// tell) that the music start-up fills with the memory file's
// (music/module_image.h), and the ModuleStream the loader holds.
#pragma once

#include <cstdint>

constexpr int32_t SEEK_FROM_START = 0;
constexpr int32_t SEEK_FROM_CURRENT = 1;
constexpr int32_t SEEK_FROM_END = 2;

using StreamOpenRoutine = void* (*)(const char* name);  // a handle, or null
using StreamCloseRoutine = void (*)(void* handle);
using StreamReadRoutine = int32_t (*)(void* destination, int32_t count, void* handle);  // bytes copied
using StreamSeekRoutine = void (*)(void* handle, int32_t offset, int32_t origin);
using StreamTellRoutine = int32_t (*)(void* handle);

struct StreamCallbacks {
    StreamOpenRoutine open;
    StreamCloseRoutine close;
    StreamReadRoutine read;
    StreamSeekRoutine seek;
    StreamTellRoutine tell;
};

// Written only by installStreamCallbacks.
extern StreamCallbacks streamCallbacks;

// Stores all five when every one is given; if any is null all five slots are
// cleared. Returns whether the five are installed.
bool installStreamCallbacks(StreamOpenRoutine open, StreamCloseRoutine close, StreamReadRoutine read,
                            StreamSeekRoutine seek, StreamTellRoutine tell);
bool streamCallbacksInstalled();

struct ModuleStream {
    uint8_t mode;  // 0 here
    void* handle;  // from open
    uint32_t user;  // 0 here
};

// Null when the callbacks are not installed or open returns null.
ModuleStream* streamOpen(const char* name, uint8_t mode, uint32_t user);
void streamClose(ModuleStream* stream);  // null is ignored
int32_t streamRead(void* destination, int32_t count, ModuleStream* stream);  // 0 for null
void streamSeek(ModuleStream* stream, int32_t offset, int32_t origin);
int32_t streamTell(ModuleStream* stream);  // 0 for null
