// Threads, the one lock and Sleep over the backend. The forced end of a
// thread is a stop request that the thread polls, followed by a wait for it
// to return: a thread is never cut off inside the display lock.
#include "platform/backend.h"

namespace {

thread_local ThreadRecord* self;

struct LockState {
    bool held;
};

bool claimLock(void* argument) {
    auto* lock = static_cast<LockState*>(argument);
    if (lock->held) return false;
    lock->held = true;
    return true;
}

bool threadFinished(void* argument) { return static_cast<ThreadRecord*>(argument)->finished.load(); }

}  // namespace

ThreadRecord* currentThreadRecord() {
    // The thread that started the program gets its record on first use.
    if (!self) self = new ThreadRecord{nullptr, nullptr, {false}, {false}, nullptr, nullptr};
    return self;
}

void setCurrentThreadRecord(ThreadRecord* thread) { self = thread; }

void runPlatformThread(ThreadRecord* thread) {
    self = thread;
    thread->start(thread->parameter);
    const PlatformBackend& backend = activeBackend();
    backend.layerLock();
    thread->finished.store(true);
    backend.layerUnlock();
    backend.wake();
}

HANDLE CreateThread(void*, uint32_t, THREAD_START_ROUTINE start, void* parameter, DWORD flags, DWORD* threadId) {
    auto* thread = new ThreadRecord{start, parameter, {false}, {false}, nullptr, nullptr};
    if (flags & CREATE_COMPUTE_ONLY) {
        thread->computeFor = currentThreadRecord();
        if (!activeBackend().startComputeThread(thread)) {
            delete thread;
            return nullptr;
        }
        ++platformCounters.computeThreadsStarted;
        return thread;
    }
    ++platformCounters.threadsStarted;
    if (threadId) *threadId = DWORD(platformCounters.threadsStarted.load());
    activeBackend().startThread(thread);
    return thread;
}

// Priorities are a request the backends do not need: headless runs one
// thread at a time, and the real output thread has 100 blocks of slack.
BOOL SetThreadPriority(HANDLE thread, int) { return thread ? TRUE : FALSE; }

BOOL TerminateThread(HANDLE thread, DWORD) {
    if (!thread || thread == currentThreadRecord()) return FALSE;
    const PlatformBackend& backend = activeBackend();
    backend.layerLock();
    thread->stopRequested.store(true);
    backend.layerUnlock();
    backend.wake();
    backend.waitUntil(threadFinished, thread);
    backend.joinThread(thread);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE thread, DWORD milliseconds) {
    if (!thread || thread == currentThreadRecord() || milliseconds != INFINITE) return WAIT_FAILED;
    if (thread->computeFor) {
        // Outside every schedule: the caller keeps its place in its own.
        activeBackend().joinComputeThread(thread);
        return WAIT_OBJECT_0;
    }
    activeBackend().waitUntil(threadFinished, thread);
    activeBackend().joinThread(thread);
    return WAIT_OBJECT_0;
}

// Only a thread that has been waited for (or terminated) may be closed: its
// backend part is gone, and nothing refers to the record any more.
BOOL CloseHandle(HANDLE thread) {
    if (!thread || thread == currentThreadRecord() || !thread->finished.load() || thread->backendData)
        return FALSE;
    delete thread;
    return TRUE;
}

BOOL SwitchToThread() {
    activeBackend().yieldProcessor();
    return TRUE;
}

DWORD GetActiveProcessorCount() {
    int count = activeBackend().processorCount();
    return count > 0 ? DWORD(count) : 1;
}

void Sleep(DWORD milliseconds) {
    if (threadStopRequested()) return;
    activeBackend().sleep(milliseconds);
}

bool threadStopRequested() {
    const ThreadRecord* self = currentThreadRecord();
    return (self->computeFor ? self->computeFor : self)->stopRequested.load();
}

void idleWait() {
    if (threadStopRequested()) return;
    activeBackend().idle();
}

void InitializeCriticalSection(CRITICAL_SECTION* section) { section->impl = new LockState{false}; }

void EnterCriticalSection(CRITICAL_SECTION* section) {
    activeBackend().waitUntil(claimLock, section->impl);
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    const PlatformBackend& backend = activeBackend();
    backend.layerLock();
    static_cast<LockState*>(section->impl)->held = false;
    backend.layerUnlock();
    backend.wake();
}
