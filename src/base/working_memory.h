// Zeroed memory for a large working set that is touched all through: the
// work block, the texture bank, the start-up pool threads' synthesizer and
// texture buffers, the scene entries' state copies.
//
// Touching fresh memory page by page is what such a set costs most where
// the system maps small pages one fault at a time. On Linux the memory is
// mapped on its own, aligned to the large page size and offered to the
// kernel for large pages, so a few faults map it all; elsewhere, in the
// size build and under the address sanitizer it comes from calloc. The
// contents are zero either way.
#pragma once

#include <cstddef>
#include <cstdlib>

#ifdef KELVARIN_SIZE_BUILD
inline void* takeWorkingMemory(size_t bytes) { return std::calloc(bytes, 1); }
inline void releaseWorkingMemory(void* memory, size_t) { std::free(memory); }
#else
// Null when the system gives no memory.
void* takeWorkingMemory(size_t bytes);
// Gives back what takeWorkingMemory(bytes) returned; null is ignored.
void releaseWorkingMemory(void* memory, size_t bytes);
#endif
