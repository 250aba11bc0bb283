// The loader's table of five stream operations and the ModuleStream over it.
#include "music/stream.h"

#include <cstdlib>

StreamCallbacks streamCallbacks;

// All five slots change together, so a partial table is never installed; passing a null routine is
// also the way to uninstall.
bool installStreamCallbacks(StreamOpenRoutine open, StreamCloseRoutine close, StreamReadRoutine read,
                            StreamSeekRoutine seek, StreamTellRoutine tell) {
    if (open && close && read && seek && tell)
        streamCallbacks = StreamCallbacks{open, close, read, seek, tell};
    else
        streamCallbacks = StreamCallbacks{};
    return streamCallbacksInstalled();
}

// Testing open alone is enough, because installStreamCallbacks fills all five slots or clears all
// five.
bool streamCallbacksInstalled() { return streamCallbacks.open != nullptr; }

ModuleStream* streamOpen(const char* name, uint8_t mode, uint32_t user) {
    if (!streamCallbacksInstalled()) return nullptr;
    ModuleStream* stream = static_cast<ModuleStream*>(calloc(1, sizeof(ModuleStream)));
    stream->mode = mode;
    stream->user = user;
    stream->handle = streamCallbacks.open(name);
    // When open refuses, the record is freed here, so a caller never holds a stream without a
    // handle and the routines below pass the handle on untested.
    if (!stream->handle) {
        free(stream);
        return nullptr;
    }
    return stream;
}

void streamClose(ModuleStream* stream) {
    if (!stream) return;
    // The handle lives in the record, so it must be closed before the record is freed.
    streamCallbacks.close(stream->handle);
    free(stream);
}

int32_t streamRead(void* destination, int32_t count, ModuleStream* stream) {
    return stream ? streamCallbacks.read(destination, count, stream->handle) : 0;
}

void streamSeek(ModuleStream* stream, int32_t offset, int32_t origin) {
    if (stream) streamCallbacks.seek(stream->handle, offset, origin);
}

int32_t streamTell(ModuleStream* stream) { return stream ? streamCallbacks.tell(stream->handle) : 0; }
