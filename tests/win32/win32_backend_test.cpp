// The win32 backend's table once installed, and its threads: every slot is
// the backend's own (its threads are system threads, not the layer's
// defaults); a sleep ends early once its thread's stop is requested; a wait
// sees a change made under the layer lock once wake() is called.
#include "platform/backend.h"
#include "platform/win32/win32.h"

#include "../support/backend_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

namespace {

struct Installed {
    Installed() {
        std::string whyNot;
        ok = installWin32Backend(WindowOptions{}, whyNot);
        EXPECT_TRUE(ok) << whyNot;
    }
    ~Installed() {
        if (ok) closeWin32Backend();
    }
    bool ok = false;
};

TEST(Win32Backend, EverySlotIsTheBackendsOwn) {
    Installed backend;
    ASSERT_TRUE(backend.ok);
    expectEverySlotProvided({});
}

struct Shared {
    std::atomic<int> stage{0};
    bool flag = false;  // changed under the layer lock
};

DWORD sleeper(void* parameter) {
    auto* shared = static_cast<Shared*>(parameter);
    shared->stage = 1;
    activeBackend().sleep(60000);
    shared->stage = 2;
    return 0;
}

bool flagSet(void* argument) { return static_cast<Shared*>(argument)->flag; }

DWORD waiter(void* parameter) {
    auto* shared = static_cast<Shared*>(parameter);
    shared->stage = 1;
    activeBackend().waitUntil(flagSet, shared);
    shared->stage = 2;
    return 0;
}

ThreadRecord* started(DWORD (*body)(void*), Shared& shared) {
    auto* thread = new ThreadRecord{body, &shared, {false}, {false}, nullptr};
    activeBackend().startThread(thread);
    while (shared.stage.load() == 0) activeBackend().sleep(1);
    return thread;
}

void joined(ThreadRecord* thread) {
    activeBackend().joinThread(thread);
    EXPECT_TRUE(thread->finished.load());
    delete thread;
}

TEST(Win32Backend, ASleepEndsOnItsStopRequest) {
    Installed backend;
    ASSERT_TRUE(backend.ok);
    Shared shared;
    auto begun = std::chrono::steady_clock::now();
    ThreadRecord* thread = started(sleeper, shared);
    activeBackend().layerLock();
    thread->stopRequested = true;
    activeBackend().layerUnlock();
    activeBackend().wake();
    joined(thread);
    EXPECT_EQ(shared.stage.load(), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
}

TEST(Win32Backend, AWaitEndsWhenWokenAfterTheChange) {
    Installed backend;
    ASSERT_TRUE(backend.ok);
    Shared shared;
    ThreadRecord* thread = started(waiter, shared);
    activeBackend().wake();  // nothing changed yet: the waiter goes on waiting
    activeBackend().sleep(20);
    EXPECT_EQ(shared.stage.load(), 1);
    activeBackend().layerLock();
    shared.flag = true;
    activeBackend().layerUnlock();
    activeBackend().wake();
    joined(thread);
    EXPECT_EQ(shared.stage.load(), 2);
}

}  // namespace
