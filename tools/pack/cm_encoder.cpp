// The context-mixing encoder: the decoder's arithmetic coder run the other
// way, on the same model.
#include "cm_encoder.h"

#include "cm_model.h"

#include <cstdlib>

#include <sys/mman.h>

namespace cm {

std::vector<uint8_t> encode(const Settings& settings, const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(headerBytes);
    writeSettings(settings, out.data());
    Settings check;
    if (!readSettings(out.data(), check)) return {};
    // Zeroed pages from the system, touched only where the model reaches,
    // large ones where it has them (see the stub: the tables are read at
    // random, and small pages make coding three times as slow).
    const size_t bytes = workspaceBytes(settings);
    void* workspace = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (workspace == MAP_FAILED) return {};
    madvise(workspace, bytes, MADV_HUGEPAGE);
    Model m;
    std::vector<uint8_t> history(size);
    start(m, check, static_cast<uint8_t*>(workspace), history.data());
    Interval range = {0, 0xFFFFFFFF};
    for (size_t i = 0; i < size; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            int y = data[i] >> bit & 1;
            narrow(range, middleOf(range, predict(m)), y);
            update(m, y);
            for (uint8_t top; shiftOut(range, top);) out.push_back(top);
        }
    }
    const uint32_t low = range.low, high = range.high;
    munmap(workspace, bytes);
    // The fewest bytes that, with the zeros the decoder reads past the end,
    // make a value inside [low, high].
    for (int bytes = 1; bytes <= 4; ++bytes) {
        uint32_t unit = bytes == 4 ? 1 : 1u << (32 - 8 * bytes);
        uint64_t value = (uint64_t(low) + unit - 1) / unit * unit;
        if (value <= high) {
            for (int k = 0; k < bytes; ++k) out.push_back(uint8_t(value >> (24 - 8 * k)));
            break;
        }
    }
    return out;
}

}  // namespace cm
