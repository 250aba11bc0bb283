// The start-up's pool of threads: the instruments and the textures as jobs,
// each pure computation into memory of its own, taken longest first by the
// calling thread and by compute-only threads (platform/win.h,
// CREATE_COMPUTE_ONLY) beside it.
//
// The caller adds every job, starts the pool, then waits for the jobs one by
// one in the order it needs them; while it waits it takes jobs itself, so a
// pool of one thread is the caller alone and starts no thread. What a job
// computes must not depend on which thread runs it or when: every job starts
// from state of its own (the synthesizer's and the texture generator's are
// made fresh per job) and writes only its own results.
//
// A stop request of the caller's (threadStopRequested) reaches the jobs: a
// compute-only thread answers to its maker's, so a job that polls it sees
// the caller's request, and a job not yet started when it comes is not run
// (it counts as done, its results untouched). The floating-point environment of
// the caller at startJobPool is every pool thread's.
//
// Written by the caller (addPoolJob, startJobPool) before any thread runs;
// then the taking counter and the done marks are the only shared state.
#pragma once

#include "platform/win.h"

#include <atomic>
#include <cfenv>
#include <cstdint>

// The jobs' state that each thread has its own of (the synthesizer's, the
// texture generator's): per thread, except in the size build, which runs
// every job on the worker and keeps it plain.
#ifdef KELVARIN_SIZE_BUILD
#define KELVARIN_JOB_LOCAL
#else
#define KELVARIN_JOB_LOCAL thread_local
#endif

constexpr int32_t maxPoolThreads = 16;
constexpr int32_t maxPoolJobs = 64;

struct PoolJob {
    void (*run)(void* argument);
    void* argument;
    uint32_t cost;  // the expected length in microseconds: longer jobs are taken first
};

struct JobPool {
    PoolJob jobs[maxPoolJobs];
    int32_t jobCount;
    int32_t order[maxPoolJobs];     // job numbers, longest first, ties in the order added
    std::atomic<int32_t> nextTaken;  // the next place in order to take
    std::atomic<bool> done[maxPoolJobs];
    HANDLE threads[maxPoolThreads - 1];
    int32_t threadCount;             // compute threads started
    std::fenv_t environment;
    // Run on each thread that took jobs as it leaves the pool (the caller's
    // at finishJobPool): frees the working memory the jobs gave it.
    void (*releaseThreadMemory)();
    bool started;
};

// The threads a pool of the start-up uses: --threads N (startupThreads), or
// the processors the process may run on; 1 to maxPoolThreads. The size
// build keeps to one.
extern int32_t startupThreads;  // 0: the processors; set by the programs' option readers
#ifdef KELVARIN_SIZE_BUILD
inline int32_t startupThreadCount() { return 1; }
#else
int32_t startupThreadCount();
#endif

// Empties the pool for a new set of jobs.
void resetJobPool(JobPool& pool);
// The job's number, or -1 when the pool is full (the caller runs it itself).
int32_t addPoolJob(JobPool& pool, void (*run)(void*), void* argument, uint32_t cost);
// Orders the jobs and starts threads - 1 compute threads (fewer when the
// backend gives fewer).
void startJobPool(JobPool& pool, int32_t threads);
// Returns once job number `job` is done, taking other jobs meanwhile.
void waitForPoolJob(JobPool& pool, int32_t job);
// Runs or waits for every job, ends the threads and releases the caller's
// working memory. The pool can then be reset.
void finishJobPool(JobPool& pool);
