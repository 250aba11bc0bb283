// Windows keeps the runtime's handling of Ctrl-C: what is held is removed
// at the program's exit, and a temporary left by a run that was stopped
// goes with the next run's sweep.
#include "app/common/interrupt.h"

#include <stdio.h>

#include <atomic>
#include <cstdlib>

namespace {
constexpr int temporarySlots = 16;
std::atomic<const char*> temporaries[temporarySlots] = {};
bool installed = false;
}  // namespace

void catchInterrupts() {
    if (installed) return;
    installed = true;
    std::atexit(removeHeldTemporaries);
}

int holdTemporary(const char* path) {
    for (int i = 0; i < temporarySlots; ++i) {
        const char* empty = nullptr;
        if (temporaries[i].compare_exchange_strong(empty, path)) return i;
    }
    return -1;
}

void releaseTemporary(int slot) {
    if (slot >= 0 && slot < temporarySlots) temporaries[slot] = nullptr;
}

int holdProgram(int) { return -1; }
void releaseProgram(int) {}
void setInterruptLine(const char*) {}
bool interruptArrived() { return false; }

void removeHeldTemporaries() {
    for (std::atomic<const char*>& slot : temporaries)
        if (const char* path = slot.exchange(nullptr)) _unlink(path);
}
