// Zeroed memory for large working sets (working_memory.h).
#include "base/working_memory.h"

#include <cstdint>
#include <cstdlib>

// Under the address sanitizer the memory comes from the heap, where the
// sanitizer sees a run past its end.
#if defined(__SANITIZE_ADDRESS__)
#define KELVARIN_WORKING_MEMORY_FROM_HEAP
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVARIN_WORKING_MEMORY_FROM_HEAP
#endif
#endif

#ifdef KELVARIN_SIZE_BUILD
// The header's calloc and free.
#elif defined(__linux__) && !defined(__EMSCRIPTEN__) && !defined(KELVARIN_WORKING_MEMORY_FROM_HEAP)
#include <sys/mman.h>

namespace {

constexpr size_t largePageBytes = size_t(2) << 20;

size_t roundedToLargePages(size_t bytes) { return (bytes + largePageBytes - 1) & ~(largePageBytes - 1); }

}  // namespace

void* takeWorkingMemory(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
    const size_t size = roundedToLargePages(bytes);
    // Mapped one large page longer than needed, then trimmed at both ends
    // to an aligned run, which the kernel can back with whole large pages.
    void* mapped = mmap(nullptr, size + largePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t start = uintptr_t(mapped);
    const uintptr_t aligned = (start + largePageBytes - 1) & ~uintptr_t(largePageBytes - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t end = start + size + largePageBytes;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    // Advice only: without large pages the memory is as good, just slower
    // to touch the first time.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void releaseWorkingMemory(void* memory, size_t bytes) {
    if (memory) munmap(memory, roundedToLargePages(bytes));
}

#else

void* takeWorkingMemory(size_t bytes) { return bytes ? std::calloc(bytes, 1) : nullptr; }

void releaseWorkingMemory(void* memory, size_t) { std::free(memory); }

#endif
