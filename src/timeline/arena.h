// The work arena: a bump allocator over the 64 MiB work block. The texture
// generator, the renderer and the scenes take all their start-up memory from
// it; nothing is freed, except that the texture generator restores `next`
// when it has finished so that the renderer's set-up reuses that memory.
#pragma once

#include <cstdint>

struct WorkArena {
    uint8_t* next;  // first free byte; set by prepareContent, advanced by arenaAlloc
};

// Written only on the worker: prepareContent sets it, arenaAlloc and the
// texture generator's take and hand-back move it.
extern WorkArena workArena;

// Returns the current `next` and advances it by size. No alignment beyond the
// arena's 4096-byte start, no clearing: the work block is zero-filled once.
void* arenaAlloc(uint32_t size);
