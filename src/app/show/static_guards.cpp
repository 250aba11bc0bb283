// The guards of local statics made on first use (tables that several
// threads may ask for at once), for the size builds' kelvarin on every
// system, over the platform's lock and condition (platform/sync.h): the C++
// library's guard code waits on a threads library of its own and reports
// misuse with exceptions, and kelvarin-64k links neither (cxx_runtime.cpp,
// runtime_size_win32.cpp). One lock and one condition serve every guard: a
// first use is rare and short, and a thread that finds another making the
// same table waits for it. The normal build takes the C++ library's own.
#ifdef KELVARIN_SIZE_BUILD
#include "platform/sync.h"

namespace {

PlatformMutex guardMutex;
PlatformCondition guardDone;

// The guard's first byte says "made" (read without the lock, as the
// compiler's inline test does); the second, "being made".
unsigned char* guardBytes(void* guard) { return static_cast<unsigned char*>(guard); }

}  // namespace

// 1: the caller makes the static, then calls __cxa_guard_release; 0: it
// is made.
extern "C" int __cxa_guard_acquire(void* guard) {
    unsigned char* bytes = guardBytes(guard);
    if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE)) return 0;
    PlatformLock lock(guardMutex);
    guardDone.wait(lock, [bytes] { return bytes[1] == 0; });
    int mine = bytes[0] ? 0 : 1;
    if (mine) bytes[1] = 1;
    return mine;
}

extern "C" void __cxa_guard_release(void* guard) {
    unsigned char* bytes = guardBytes(guard);
    PlatformLock lock(guardMutex);
    __atomic_store_n(&bytes[0], 1, __ATOMIC_RELEASE);
    bytes[1] = 0;
    guardDone.notify_all();
}

extern "C" void __cxa_guard_abort(void* guard) {
    PlatformLock lock(guardMutex);
    guardBytes(guard)[1] = 0;
    guardDone.notify_all();
}
#endif
