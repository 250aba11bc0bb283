// The baton's choice of the next thread (run_queue.h).
#include "platform/run_queue.h"

#include <cstdlib>
#include <limits>

namespace {

// A Running thread is not eligible, so the caller of a switch must set another state first. A
// requested stop ends a sleep early, but not a wait, whose condition alone decides.
bool canRun(const QueuedThread* t, double now) {
    switch (t->state) {
    case RunState::Ready: return true;
    case RunState::Sleeping: return t->wakeAt <= now || t->record->stopRequested.load();
    case RunState::Waiting: return t->ready(t->argument);
    default: return false;
    }
}

QueuedThread* pickNext(RunQueue& queue) {
    for (;;) {
        queue.clock.beforeChoice();
        // Read after beforeChoice, so time spent there counts, and once per pass, so all sleepers
        // are judged against the same moment.
        double now = queue.clock.now();
        for (QueuedThread* t : queue.threads)
            if (canRun(t, now)) return t;
        int sleepers = 0, waiters = 0;
        double earliestWake = std::numeric_limits<double>::infinity();
        for (const QueuedThread* t : queue.threads) {
            if (t->state == RunState::Sleeping) {
                ++sleepers;
                if (t->wakeAt < earliestWake) earliestWake = t->wakeAt;
            }
            if (t->state == RunState::Waiting) ++waiters;
        }
        // A sleeper can always be reached by letting time pass; without one, only an outside event
        // can help the waiters.
        if (sleepers == 0 && !queue.clock.outsideMayWake(waiters)) {
            queue.clock.deadlocked();
            // Reached only if deadlocked returns; going on would loop with nothing to wake.
            std::abort();
        }
        queue.clock.passTime(now, earliestWake);
    }
}

}  // namespace

void runQueueAdd(RunQueue& queue, QueuedThread* thread) {
    thread->state = RunState::Ready;
    queue.threads.push_back(thread);
}

void runQueueStart(RunQueue& queue, QueuedThread* running) {
    running->state = RunState::Running;
    queue.threads.push_back(running);
    queue.current = running;
}

void runQueueRemove(RunQueue& queue, QueuedThread* thread) { std::erase(queue.threads, thread); }

void runQueueSwitch(RunQueue& queue, void* context) {
    QueuedThread* self = queue.current;
    QueuedThread* next = pickNext(queue);
    next->state = RunState::Running;
    if (next == self) return;
    // Set before the switch, because the resumed thread reads current at its own next wait.
    queue.current = next;
    queue.clock.switchTo(self, next, context);
}

void runQueueSleep(RunQueue& queue, uint32_t milliseconds, void* context) {
    QueuedThread* self = queue.current;
    self->state = RunState::Sleeping;
    // A sleep of 5 at time 100 is due at 105. A sleep of 0 is due at once, yet threads earlier in
    // the queue that can run go first.
    self->wakeAt = queue.clock.now() + milliseconds;
    runQueueSwitch(queue, context);
}

void runQueueWaitUntil(RunQueue& queue, bool (*ready)(void*), void* argument, void* context) {
    // When the switch below returns, canRun has just found the condition true and no other thread
    // has run since, so it isn't tested again here.
    if (ready(argument)) return;
    QueuedThread* self = queue.current;
    self->state = RunState::Waiting;
    self->ready = ready;
    self->argument = argument;
    runQueueSwitch(queue, context);
}
