// Little-endian byte writers, whole-file reading and writing, and the
// 44-byte header of a PCM WAV file, shared by the tools and kelvarin-render.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

inline void appendLe16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void appendLe32(std::vector<uint8_t>& out, uint32_t v) {
    appendLe16(out, v & 0xFFFF);
    appendLe16(out, v >> 16);
}

// Writes size bytes as the whole file; false if it cannot be written
// completely.
inline bool writeFileBytes(const char* path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The header of a PCM WAV file whose data chunk holds dataBytes bytes.
inline std::vector<uint8_t> wavHeader(uint32_t channels, uint32_t frameRate, uint32_t bitsPerValue,
                                      uint32_t dataBytes) {
    const uint32_t frameBytes = channels * bitsPerValue / 8;
    std::vector<uint8_t> h;
    for (char c : {'R', 'I', 'F', 'F'}) h.push_back(uint8_t(c));
    appendLe32(h, 36 + dataBytes);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) h.push_back(uint8_t(c));
    appendLe32(h, 16);
    appendLe16(h, 1);  // PCM
    appendLe16(h, channels);
    appendLe32(h, frameRate);
    appendLe32(h, frameRate * frameBytes);
    appendLe16(h, frameBytes);
    appendLe16(h, bitsPerValue);
    for (char c : {'d', 'a', 't', 'a'}) h.push_back(uint8_t(c));
    appendLe32(h, dataBytes);
    return h;
}
