// The start-up's pool of threads (job_pool.h).
#include "base/job_pool.h"

int32_t startupThreads;

namespace {

// Takes the next job in the order and runs it, unless the caller's stop has
// been requested; false when none is left to take.
bool runNextJob(JobPool& pool) {
    if (pool.nextTaken.load(std::memory_order_relaxed) >= pool.jobCount) return false;
    const int32_t place = pool.nextTaken.fetch_add(1, std::memory_order_relaxed);
    if (place >= pool.jobCount) return false;
    const int32_t job = pool.order[place];
    if (!threadStopRequested()) pool.jobs[job].run(pool.jobs[job].argument);
    pool.done[job].store(true, std::memory_order_release);
    return true;
}

DWORD poolThreadMain(void* parameter) {
    // A compute-only thread's stop request is its maker's, the caller's.
    JobPool& pool = *static_cast<JobPool*>(parameter);
    std::fesetenv(&pool.environment);
    while (runNextJob(pool)) {
    }
    if (pool.releaseThreadMemory) pool.releaseThreadMemory();
    return 0;
}

}  // namespace

#ifndef KELVARIN_SIZE_BUILD
int32_t startupThreadCount() {
    int32_t wanted = startupThreads > 0 ? startupThreads : int32_t(GetActiveProcessorCount());
    if (wanted < 1) wanted = 1;
    return wanted < maxPoolThreads ? wanted : maxPoolThreads;
}
#endif

void resetJobPool(JobPool& pool) {
    pool.jobCount = 0;
    pool.nextTaken.store(0);
    pool.threadCount = 0;
    pool.releaseThreadMemory = nullptr;
    pool.started = false;
}

int32_t addPoolJob(JobPool& pool, void (*run)(void*), void* argument, uint32_t cost) {
    if (pool.started || pool.jobCount >= maxPoolJobs) return -1;
    const int32_t job = pool.jobCount++;
    pool.jobs[job] = PoolJob{run, argument, cost};
    pool.done[job].store(false);
    return job;
}

void startJobPool(JobPool& pool, int32_t threads) {
    // Longest first, ties in the order added: an insertion sort of at most
    // maxPoolJobs numbers.
    for (int32_t i = 0; i < pool.jobCount; ++i) {
        int32_t at = i;
        while (at > 0 && pool.jobs[pool.order[at - 1]].cost < pool.jobs[i].cost) {
            pool.order[at] = pool.order[at - 1];
            --at;
        }
        pool.order[at] = i;
    }
    std::fegetenv(&pool.environment);
    pool.nextTaken.store(0);
    pool.started = true;
    // No more threads than jobs: the caller is one of them.
    if (threads > pool.jobCount) threads = pool.jobCount;
    for (int32_t i = 1; i < threads && i < maxPoolThreads; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, poolThreadMain, &pool, CREATE_COMPUTE_ONLY, nullptr);
        if (!thread) break;
        pool.threads[pool.threadCount++] = thread;
    }
}

void waitForPoolJob(JobPool& pool, int32_t job) {
    if (job < 0 || job >= pool.jobCount) return;
    while (!pool.done[job].load(std::memory_order_acquire))
        if (!runNextJob(pool)) SwitchToThread();
}

void finishJobPool(JobPool& pool) {
    if (!pool.started) return;
    while (runNextJob(pool)) {
    }
    for (int32_t i = 0; i < pool.threadCount; ++i) {
        WaitForSingleObject(pool.threads[i], INFINITE);
        CloseHandle(pool.threads[i]);
    }
    pool.threadCount = 0;
    for (int32_t job = 0; job < pool.jobCount; ++job) waitForPoolJob(pool, job);
    if (pool.releaseThreadMemory) pool.releaseThreadMemory();
    pool.started = false;
}
