// The run queue on a toy clock: which thread gets the baton and when time
// passes, the sleeper's wake-up and stop request, and the end of a program
// whose threads can never go on. The switch routine only records the hand
// over, so the test goes on as the thread that got the baton.
#include "platform/run_queue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Toy {
    double now = 0;
    std::vector<double> passedAtWake;  // earliestWake of each passTime
    std::string switches;              // "AB" for a hand-over from A to B
    bool outsideWakes = false;
    int waitersSeen = -1;
};
Toy toy;

RunQueue toyQueue() {
    toy = Toy{};
    RunClock clock{
        [] { return toy.now; },
        [] {},
        [](int waiters) {
            toy.waitersSeen = waiters;
            return toy.outsideWakes;
        },
        [](double, double earliestWake) {
            toy.passedAtWake.push_back(earliestWake);
            toy.now += 1;
            if (toy.outsideWakes && toy.now >= 3) toy.outsideWakes = false;
        },
        [] { std::fputs("no thread can go on\n", stderr); },
        [](QueuedThread* from, QueuedThread* to, void*) {
            toy.switches += static_cast<const char*>(from->backendThread);
            toy.switches += static_cast<const char*>(to->backendThread);
        },
    };
    return RunQueue{clock, {}, nullptr};
}

bool flag;
bool flagSet(void*) { return flag; }

TEST(RunQueue, TheLowestNumberedThreadThatCanGoOnGetsTheBaton) {
    RunQueue q = toyQueue();
    ThreadRecord records[3]{};
    QueuedThread a{&records[0], RunState::Running, 0, nullptr, nullptr, const_cast<char*>("A")};
    QueuedThread b{&records[1], RunState::Ready, 0, nullptr, nullptr, const_cast<char*>("B")};
    QueuedThread c{&records[2], RunState::Ready, 0, nullptr, nullptr, const_cast<char*>("C")};
    runQueueStart(q, &a);
    runQueueAdd(q, &b);
    runQueueAdd(q, &c);
    flag = false;

    runQueueSleep(q, 5, nullptr);  // A sleeps until 5: B, the lower of the ready two
    runQueueWaitUntil(q, flagSet, nullptr, nullptr);  // B waits: C
    EXPECT_EQ(toy.switches, "ABBC");
    runQueueSleep(q, 2, nullptr);  // C sleeps until 2: nobody can go on, time passes
    EXPECT_EQ(q.current, &c) << "C is due first and keeps the baton";
    EXPECT_EQ(toy.passedAtWake, (std::vector<double>{2, 2}));
    EXPECT_EQ(toy.now, 2);
    flag = true;
    runQueueSleep(q, 10, nullptr);  // C sleeps: B's condition holds now
    EXPECT_EQ(toy.switches, "ABBCCB");
    b.state = RunState::Finished;
    runQueueSwitch(q, nullptr);  // B ends: A is due at 5, C at 12
    EXPECT_EQ(toy.switches, "ABBCCBBA");
    EXPECT_EQ(toy.now, 5);
    runQueueRemove(q, &b);
    EXPECT_EQ(q.threads, (std::vector<QueuedThread*>{&a, &c}));

    records[2].stopRequested = true;  // a stop request ends C's sleep at once
    runQueueSleep(q, 100, nullptr);
    EXPECT_EQ(q.current, &c);
    EXPECT_EQ(toy.now, 5);
}

// While the outside may still make a waiter go on, time passes; once it
// cannot (here from 3 on) and nobody sleeps, the program ends.
TEST(RunQueue, ThreadsThatCanNeverGoOnEndTheProgram) {
    RunQueue q = toyQueue();
    ThreadRecord record{};
    QueuedThread a{&record, RunState::Running, 0, nullptr, nullptr, const_cast<char*>("A")};
    runQueueStart(q, &a);
    flag = false;
    toy.outsideWakes = true;
    EXPECT_DEATH(runQueueWaitUntil(q, flagSet, nullptr, nullptr), "no thread can go on");

    // The same wait, with the condition coming true at 3: the baton stays.
    q.clock.passTime = [](double, double) {
        toy.now += 1;
        if (toy.now == 3) flag = true;
    };
    toy.outsideWakes = true;
    runQueueWaitUntil(q, flagSet, nullptr, nullptr);
    EXPECT_EQ(toy.now, 3);
    EXPECT_EQ(toy.waitersSeen, 1);
    EXPECT_EQ(q.current, &a);
}

}  // namespace
