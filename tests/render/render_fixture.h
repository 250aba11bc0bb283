// Shared set-up of the renderer tests: a work arena and a texture bank of
// their own, the renderer's set-up routines run once in their start-up
// order, and small helpers for frames and textures.
#pragma once

#include "render/internal.h"
#include "render/ops.h"
#include "render/setup.h"
#include "base/settings.h"
#include "display/present.h"
#include "texgen/bank.h"
#include "timeline/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace render_test {

// Runs the renderer's set-up once per test program, over a private work
// block; texture slots point into a private bank filled with test patterns.
inline void setUpRendererOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    InitializeCriticalSection(&displayLock);  // presentFrame without a display skips the frame
    static std::vector<uint8_t> workBlock(48u << 20);
    workArena.next = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(workBlock.data()) + 4095) &
                                                ~uintptr_t(4095));
    static std::vector<uint32_t> bank(textureBankBytes / 4);
    for (int i = 0; i < textureSlotCount; ++i) textureSlots[i] = bank.data() + i * 65536;
    for (int i = 0; i < textureSlotCount; ++i)
        for (uint32_t t = 0; t < 65536; ++t) textureSlots[i][t] = (t * 2654435761u) ^ (uint32_t(i) * 0x9E3779B9u);
    runRendererSetUp();
}

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUpRendererOnce();
        renderKernels = &vectorKernels;
        blendMode = 0;
        fillShadeMode = fillAddToTarget = fillEnvAdditive = fillSingleEnvTexel = 0;
        clearRenderTarget();
    }
};

// xorshift words for random frames, textures and triangles.
struct TestRandom {
    uint32_t state = 0x12345678;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int32_t range(int32_t lo, int32_t hi) { return lo + int32_t(next() % uint32_t(hi - lo + 1)); }
};

inline std::vector<uint32_t> randomWords(size_t count, uint32_t seed) {
    TestRandom r{seed};
    std::vector<uint32_t> words(count);
    for (uint32_t& w : words) w = r.next();
    return words;
}

inline uint32_t& pixelAt(int x, int y) { return renderTarget[y * 320 + x]; }

// A texture whose texel is (v << 8) | u, so a drawn pixel tells which texel it came from.
inline const uint32_t* coordinateTexture() {
    static std::vector<uint32_t> texture = [] {
        std::vector<uint32_t> t(65536);
        for (uint32_t i = 0; i < 65536; ++i) t[i] = i | 0x01000000;
        return t;
    }();
    return texture.data();
}

inline const uint32_t* flatTexture(uint32_t colour) {
    static std::vector<std::vector<uint32_t>> textures;
    textures.emplace_back(65536, colour);
    return textures.back().data();
}

// Points renderTarget at a frame with 100 guard lines above and below it,
// which no drawing operation may touch; restores the target afterwards.
struct GuardedTarget {
    std::vector<uint32_t> block = std::vector<uint32_t>(400 * 320, 0);
    uint32_t* saved = renderTarget;
    GuardedTarget() { renderTarget = block.data() + 100 * 320; }
    ~GuardedTarget() { renderTarget = saved; }
    bool guardsClean() const {
        for (int i = 0; i < 100 * 320; ++i)
            if (block[i] != 0 || block[300 * 320 + i] != 0) return false;
        return true;
    }
};

}  // namespace render_test
