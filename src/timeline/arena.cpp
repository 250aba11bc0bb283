/*
 * Hands out consecutive blocks by moving one shared pointer, which prepareContent must set first.
 */
#include "timeline/arena.h"

WorkArena workArena;

void* arenaAlloc(uint32_t size) {
    uint8_t* result = workArena.next;
    workArena.next += size;
    return result;
}
