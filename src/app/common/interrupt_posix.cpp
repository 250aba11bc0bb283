/*
 * Paths and pids sit in fixed arrays of atomic slots, which ordinary code fills and clears and the
 * signal handler reads without a lock. On the first interrupt the handler writes the line, kills
 * and reaps the held programs, unlinks the temporaries and raises the signal again under its
 * default disposition. The same unlinking is registered with atexit for an ordinary exit.
 */
#include "app/common/interrupt.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int temporarySlots = 16, programSlots = 4;

struct Held {
    std::atomic<const char*> temporaries[temporarySlots] = {};
    std::atomic<int> programs[programSlots] = {};
    std::atomic<const char*> line{nullptr};
    std::atomic<bool> arrived{false};
    bool installed = false;
};
Held held;
// A lock could already be held by the very thread the handler interrupts, which would then wait
// for itself forever.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free);

const int caught[] = {SIGINT, SIGTERM, SIGHUP};

void onInterrupt(int signal) {
    // The first interrupt does the work; one that follows while it is done
    // waits for the end it brings.
    if (held.arrived.exchange(true)) {
        // Only another thread gets here, as the handler's mask blocks all three signals in its
        // own.
        for (;;) pause();
    }
    if (const char* line = held.line.load()) {
        ssize_t ignored = write(2, line, std::strlen(line));
        (void)ignored;
    }
    for (std::atomic<int>& slot : held.programs) {
        int pid = slot.load();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    removeHeldTemporaries();
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // A signal is blocked while its handler runs: without this, raise would leave it pending and
    // the program would end by _exit, with 130 for SIGINT (2).
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

template <typename T, int n>
int take(std::atomic<T> (&slots)[n], T value) {
    for (int i = 0; i < n; ++i) {
        // A failed exchange writes the slot's value into empty, so it is made anew for each slot.
        T empty{};
        if (slots[i].compare_exchange_strong(empty, value)) return i;
    }
    return -1;
}

}  // namespace

void catchInterrupts() {
    if (held.installed) return;
    held.installed = true;
    std::atexit(removeHeldTemporaries);
    for (int signal : caught) {
        struct sigaction before;
        if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) continue;
        struct sigaction handler = {};
        handler.sa_handler = onInterrupt;
        sigemptyset(&handler.sa_mask);
        for (int other : caught) sigaddset(&handler.sa_mask, other);
        sigaction(signal, &handler, nullptr);
    }
}

int holdTemporary(const char* path) { return take(held.temporaries, path); }

void releaseTemporary(int slot) {
    if (slot >= 0 && slot < temporarySlots) held.temporaries[slot] = nullptr;
}

int holdProgram(int pid) { return pid > 0 ? take(held.programs, pid) : -1; }

void releaseProgram(int slot) {
    if (slot >= 0 && slot < programSlots) held.programs[slot] = 0;
}

void setInterruptLine(const char* line) { held.line = line; }

bool interruptArrived() { return held.arrived.load(); }

void removeHeldTemporaries() {
    // The exchange gives each path to one caller only, should the exit and the handler meet here.
    for (std::atomic<const char*>& slot : held.temporaries)
        if (const char* path = slot.exchange(nullptr)) unlink(path);  // unlink: a directory there is not ours
}
