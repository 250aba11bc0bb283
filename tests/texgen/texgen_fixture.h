// A working set for running texture operations outside generateTextures,
// and a bank with an arena for running whole scripts.
#pragma once

#include "platform/headless/headless.h"
#include "base/settings.h"
#include "display/present.h"
#include "texgen/bank.h"
#include "texgen/layers.h"
#include "timeline/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Binds textureWork and textureLayers to buffers of the test's own, zeroed.
inline void bindTestWorkingSet() {
    static std::vector<uint8_t> memory(3 * scratchBytes + 6 * layerBytes);
    memset(memory.data(), 0, memory.size());
    for (int i = 0; i < scratchCount; ++i) textureWork.scratch[i] = memory.data() + i * scratchBytes;
    for (int i = 0; i < layerCount; ++i) {
        textureWork.layers[i] = reinterpret_cast<uint32_t*>(memory.data() + 3 * scratchBytes + i * layerBytes);
        textureLayers[i] = {0, textureWork.layers[i], 256};
    }
    textureWork.progressFrame = reinterpret_cast<uint32_t*>(memory.data() + 3 * scratchBytes + 5 * layerBytes);
}

// A zero-filled bank, slot table, cleared cache state and an arena of 4 MiB.
struct TestBank {
    std::vector<uint8_t> bank = std::vector<uint8_t>(textureBankBytes);
    std::vector<uint8_t> work = std::vector<uint8_t>((4u << 20) + 4096);
    uint8_t* arenaStart;
    TestBank() {
        for (int i = 0; i < textureSlotCount; ++i)
            textureSlots[i] = reinterpret_cast<uint32_t*>(bank.data() + i * textureSlotBytes);
        memset(textureReadFromFile, 0, sizeof textureReadFromFile);
        memset(textureToWrite, 0, sizeof textureToWrite);
        arenaStart = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work.data()) + 4095) & ~uintptr_t(4095));
        workArena.next = arenaStart;
    }
    void clearSlots() { memset(bank.data(), 0, bank.size()); }
};

inline uint32_t* layer(int i) { return textureLayers[i].texels; }

inline void fillLayer(int i, uint32_t colour) {
    for (int t = 0; t < layerTexels; ++t) layer(i)[t] = colour;
}

// A layer of varied texels: every channel and alpha differ between neighbours.
inline void fillPattern(int i) {
    for (int t = 0; t < layerTexels; ++t) {
        uint32_t x = t & 255, y = t >> 8;
        layer(i)[t] = (x * 7 + y * 13) << 24 | ((x * 3) & 255) << 16 | ((y * 5) & 255) << 8 | ((x ^ y) & 255);
    }
}

// The platform under the generator's progress display: the headless backend,
// with no display opened, so presentFrame shows nothing.
class HeadlessPlatform : public ::testing::Environment {
  public:
    void SetUp() override {
        installHeadlessBackend(HeadlessConfig{});
        InitializeCriticalSection(&displayLock);
    }
};
