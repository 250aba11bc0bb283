// Fuzz target: the context-mixing decoder on any bytes, and the coder's
// round trip.
//  1. The input's first 4 bytes choose model settings (any models, the
//     smaller tables), the next 2 the length to decode (up to 4 KiB, as
//     long as the inputs are), the rest is the stream: the decoder must
//     stay inside its input and output (AddressSanitizer) and a workspace
//     of exactly the size it asks for (ending at an unmapped page, with one
//     before it: a workspace of megabytes from the sanitizer's allocator
//     would cost each run more than the decoding), whatever the stream
//     holds.
//  2. The input as data, encoded with those settings, must come back whole.
#include "cm_encoder.h"
#include "cm_stream.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

cm::Settings settingsOf(const uint8_t* data, size_t size) {
    uint8_t b[4] = {0x1F, 0xFF, 0, 0x36};
    std::memcpy(b, data, size < 4 ? size : 4);
    cm::Settings s;
    s.models = (b[0] | uint32_t(b[1]) << 8) % ((1u << cm::modelCount) - 1) + 1;
    s.tableBits = cm::minTableBits + b[2] % 3;
    s.countLimit = 1023u >> (b[3] >> 4) % 7;
    s.mixerRate = 1 + (b[3] & 15) % 15;
    return s;
}

// Zeroed memory of exactly `bytes` between two pages that fault when touched.
struct Guarded {
    uint8_t* mapping;
    size_t mapped;
    uint8_t* start;
};

Guarded guardedZeroed(size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t inner = (bytes + page - 1) / page * page;
    Guarded g;
    g.mapped = inner + 2 * page;
    g.mapping = static_cast<uint8_t*>(mmap(nullptr, g.mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (g.mapping == MAP_FAILED || mprotect(g.mapping + page, inner, PROT_READ | PROT_WRITE) != 0) abort();
    g.start = g.mapping + page + inner - bytes;
    return g;
}

void decodeAny(const uint8_t* data, size_t size) {
    if (size < 6) return;
    cm::Settings s = settingsOf(data, size);
    std::vector<uint8_t> stream(data + 2, data + size);
    cm::writeSettings(s, stream.data());
    size_t length = (data[4] | size_t(data[5]) << 8) & 4095;
    Guarded workspace = guardedZeroed(cm::workspaceBytes(s));
    uint8_t* out = static_cast<uint8_t*>(std::malloc(length + !length));
    if (!out || !cm::decode(stream.data(), stream.size(), workspace.start, out, length)) abort();
    std::free(out);
    munmap(workspace.mapping, workspace.mapped);
}

void roundTrip(const uint8_t* data, size_t size) {
    cm::Settings s = settingsOf(data, size);
    std::vector<uint8_t> stream = cm::encode(s, data, size);
    if (stream.size() < cm::headerBytes) abort();
    Guarded workspace = guardedZeroed(cm::workspaceBytes(s));
    std::vector<uint8_t> out(size);
    if (!cm::decode(stream.data(), stream.size(), workspace.start, out.data(), size)) abort();
    munmap(workspace.mapping, workspace.mapped);
    if (size && std::memcmp(out.data(), data, size) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeAny(data, size);
    roundTrip(data, size);
    return 0;
}
