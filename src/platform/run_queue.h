// The baton: the run queue of a backend that runs one platform thread at a
// time (the headless backend on its virtual clock, the web page's fibers
// on the page's clock). The thread holding the baton runs until it waits -
// a Sleep, a wait for a condition, its own end - and then hands the baton
// to the lowest-numbered thread that can go on: the user-interface thread
// is 0, the others in order of creation. When none can, the clock passes
// time (one virtual millisecond; a turn of the browser) and the threads are
// tested again. Only the baton holder touches the program's shared state,
// so the layer lock and wake() have nothing to do, and every condition is
// tested again each time the baton moves.
//
// The queue knows nothing of how a thread is stopped and resumed: the
// backend's switch routine does that (a condition variable per real
// thread; a fiber swap).
#pragma once

#include "platform/backend.h"

#include <cstdint>
#include <vector>

enum class RunState { Running, Ready, Sleeping, Waiting, Finished };

struct QueuedThread {
    ThreadRecord* record;
    RunState state;
    double wakeAt;            // Sleeping: the clock's time, in milliseconds
    bool (*ready)(void*);     // Waiting: the condition and its argument
    void* argument;
    void* backendThread;      // the backend's own thread object
};

// What a backend gives its queue. Every routine is called by the baton
// holder, inside runQueueSwitch.
struct RunClock {
    double (*now)();  // milliseconds
    // Called before each look for a thread to run (the clock's own events:
    // injected input, a timer catching up, the sound device's feed).
    void (*beforeChoice)();
    // Whether something outside the threads may still make one of them
    // able to go on when none sleeps; waiters is how many wait for a
    // condition.
    bool (*outsideMayWake)(int waiters);
    // Lets time pass when no thread can go on; earliestWake is the first
    // sleeper's due time (or infinity).
    void (*passTime)(double now, double earliestWake);
    // No thread can ever go on: says so and ends the program.
    void (*deadlocked)();
    // Suspends from (which keeps its state) and resumes to (already
    // Running and the queue's current); context is runQueueSwitch's.
    void (*switchTo)(QueuedThread* from, QueuedThread* to, void* context);
};

struct RunQueue {
    RunClock clock;
    std::vector<QueuedThread*> threads;  // in creation order
    QueuedThread* current;               // the baton holder
};

// The thread joins the end of the queue (Ready) / the first one, already
// running (the calling thread, Running and current).
void runQueueAdd(RunQueue& queue, QueuedThread* thread);
void runQueueStart(RunQueue& queue, QueuedThread* running);
// The thread leaves the queue; the others keep their order.
void runQueueRemove(RunQueue& queue, QueuedThread* thread);

// The current thread has set its own state (Ready, Sleeping, Waiting or
// Finished): the baton goes to the next thread that can go on; returns
// when it comes back (at once when that is the caller again). A Finished
// thread's switch routine need not return.
void runQueueSwitch(RunQueue& queue, void* context);
// The current thread sleeps for milliseconds of the clock.
void runQueueSleep(RunQueue& queue, uint32_t milliseconds, void* context);
// The current thread goes on when ready(argument) holds (at once if it
// does now).
void runQueueWaitUntil(RunQueue& queue, bool (*ready)(void*), void* argument, void* context);
