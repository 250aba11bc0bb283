// Stand-ins for the spine's services, so the texture generator runs on its
// own. They are weak: wherever the program's own definitions are linked,
// those are used instead.
#include "platform/win.h"
#include "timeline/arena.h"

#include <cstdint>

__attribute__((weak)) WorkArena workArena;
__attribute__((weak)) void* arenaAlloc(uint32_t size) {
    void* p = workArena.next;
    workArena.next += size;
    return p;
}
__attribute__((weak)) bool threadStopRequested() { return false; }
__attribute__((weak)) void presentFrame(const uint32_t*) {}
