// The layer's threads, sleeps, waits and lock on Windows: system threads
// (CreateThread) and one slim lock with one condition variable for every
// wait, in place of the C++ library's threads (which go through a
// POSIX-threads emulation on this system). A thread made by CreateThread
// may start with the x87 unit at 53-bit precision where the C++ library's
// start at 64-bit: nothing here depends on it, the texture code sets the
// word it needs itself (texgen/extended.h).
#include "platform/win32/native.h"

#include <windows.h>

namespace {

// Both are ready when zero-filled: no start-up code makes them.
SRWLOCK layerLock = SRWLOCK_INIT;
CONDITION_VARIABLE layerChanged = CONDITION_VARIABLE_INIT;

struct Start {
    void (*run)(void*);
    void* argument;
};

DWORD WINAPI threadBody(void* parameter) {
    Start start = *static_cast<Start*>(parameter);
    HeapFree(GetProcessHeap(), 0, parameter);
    start.run(start.argument);
    return 0;
}

}  // namespace

void* nativeStartThread(void (*run)(void*), void* argument) {
    auto* start = static_cast<Start*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Start)));
    if (!start) return nullptr;
    *start = {run, argument};
    HANDLE thread = CreateThread(nullptr, 0, threadBody, start, 0, nullptr);
    if (!thread) HeapFree(GetProcessHeap(), 0, start);
    return thread;
}

void nativeJoinThread(void* thread) {
    if (!thread) return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

void nativeLayerLock() { AcquireSRWLockExclusive(&layerLock); }
void nativeLayerUnlock() { ReleaseSRWLockExclusive(&layerLock); }

void nativeLayerSleep(uint32_t milliseconds, bool (*stop)()) {
    ULONGLONG end = GetTickCount64() + milliseconds;
    AcquireSRWLockExclusive(&layerLock);
    for (ULONGLONG now = GetTickCount64(); now < end && !stop(); now = GetTickCount64())
        SleepConditionVariableSRW(&layerChanged, &layerLock, DWORD(end - now), 0);
    ReleaseSRWLockExclusive(&layerLock);
}

void nativeLayerWaitUntil(bool (*ready)(void*), void* argument) {
    AcquireSRWLockExclusive(&layerLock);
    while (!ready(argument)) SleepConditionVariableSRW(&layerChanged, &layerLock, INFINITE, 0);
    ReleaseSRWLockExclusive(&layerLock);
}

void nativeLayerWake() {
    AcquireSRWLockExclusive(&layerLock);
    WakeAllConditionVariable(&layerChanged);
    ReleaseSRWLockExclusive(&layerLock);
}
