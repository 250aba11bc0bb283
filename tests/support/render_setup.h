// Shared set-up of the renderer benchmarks: a private work arena and texture
// bank, the renderer's set-up routines, and random textures.
#pragma once

#include "render/internal.h"
#include "render/ops.h"
#include "render/setup.h"
#include "base/settings.h"
#include "display/present.h"
#include "texgen/bank.h"
#include "timeline/arena.h"

#include <cmath>
#include <cstdint>
#include <vector>

// fillTextures, when given, fills the bank before the renderer's set-up (as
// the texture generator does at start-up); the arena it used is handed back.
inline void setUpRendererForBench(void (*fillTextures)() = nullptr) {
    static bool done = false;
    if (done) return;
    done = true;
    InitializeCriticalSection(&displayLock);
    static std::vector<uint8_t> workBlock(48u << 20);
    workArena.next = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(workBlock.data()) + 4095) &
                                                ~uintptr_t(4095));
    static std::vector<uint32_t> bank(textureBankBytes / 4);
    uint32_t state = 0x2545F491;
    for (uint32_t& t : bank) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        t = state;
    }
    for (int i = 0; i < textureSlotCount; ++i) textureSlots[i] = bank.data() + i * 65536;
    if (fillTextures) {
        uint8_t* restore = workArena.next;
        fillTextures();
        workArena.next = restore;
    }
    runRendererSetUp();
}

// A torus as MeshSource words: rings x sides vertices, 2 x rings x sides
// faces plus the terminator. Radii in world units.
inline std::vector<int32_t> torusSource(int rings, int sides, double major, double minor) {
    std::vector<int32_t> words = {rings * sides, 2 * rings * sides + 1};
    const double pi = 3.14159265358979323846;
    for (int r = 0; r < rings; ++r) {
        double a = 2 * pi * r / rings;
        for (int s = 0; s < sides; ++s) {
            double b = 2 * pi * s / sides;
            double radius = major + minor * std::cos(b);
            words.push_back(int32_t(radius * std::cos(a) * 65536));
            words.push_back(int32_t(minor * std::sin(b) * 65536));
            words.push_back(int32_t(radius * std::sin(a) * 65536));
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < sides; ++s) {
            int32_t i00 = r * sides + s, i01 = r * sides + (s + 1) % sides;
            int32_t i10 = (r + 1) % rings * sides + s, i11 = (r + 1) % rings * sides + (s + 1) % sides;
            words.insert(words.end(), {i00, i10, i11, i00, i11, i01});
        }
    }
    words.insert(words.end(), {0, 0, 0});
    return words;
}
