// The user-interface thread's mailbox for message boxes, with plain
// threads: the test's thread is the user-interface thread and services the
// mailbox whenever it is nudged; askers wait until their box is shown, or
// go at their stop request.
#include "platform/ui_mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> shownBoxes;  // "caption: text", user-interface thread only
std::atomic<int> nudges;
std::atomic<bool> stopAll;

void show(const char* text, const char* caption) { shownBoxes.push_back(std::string(caption) + ": " + text); }
void nudge() { ++nudges; }
bool stopped() { return stopAll.load(); }

void reset() {
    shownBoxes.clear();
    nudges = 0;
    stopAll = false;
}

// Services the mailbox until done() holds, for at most ten seconds.
template <typename Done>
bool serviceUntil(MessageBoxMailbox& box, Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        mailboxService(box, show);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(UiMailbox, AnAskerWaitsUntilItsBoxIsShown) {
    reset();
    MessageBoxMailbox box{};
    mailboxService(box, show);
    EXPECT_TRUE(shownBoxes.empty()) << "a box shown with nothing asked";
    std::atomic<bool> returned{false};
    std::thread asker([&] {
        mailboxAsk(box, "video...", "error", nudge, stopped);
        returned = true;
    });
    while (nudges.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(returned.load()) << "the asker returned before its box was shown";
    ASSERT_TRUE(serviceUntil(box, [&] { return returned.load(); }));
    asker.join();
    EXPECT_EQ(shownBoxes, std::vector<std::string>{"error: video..."});
    mailboxService(box, show);
    EXPECT_EQ(shownBoxes.size(), 1u) << "a box shown twice";
}

// Two threads asking at once: each box is shown once, none lost, and
// neither asker is left waiting (the first may wake only after the second's
// box is done). Several rounds, for the orders the threads can take.
TEST(UiMailbox, TwoAskersAtOnceAreBothShown) {
    MessageBoxMailbox box{};
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        reset();
        std::atomic<int> returned{0};
        std::thread first([&] {
            mailboxAsk(box, "video...", "error", nudge, stopped);
            ++returned;
        });
        std::thread second([&] {
            mailboxAsk(box, "audio...", "error", nudge, stopped);
            ++returned;
        });
        bool bothReturned = serviceUntil(box, [&] { return returned.load() == 2; });
        if (!bothReturned) {
            stopAll = true;  // lets the stuck asker go, so that the threads can be joined
            mailboxWake(box);
        }
        first.join();
        second.join();
        ASSERT_TRUE(bothReturned);
        ASSERT_EQ(shownBoxes.size(), 2u);
        EXPECT_NE(shownBoxes[0], shownBoxes[1]);
    }
}

// The stop request lets a waiting asker go without its box being shown;
// the withdrawn box leaves nothing for the user-interface thread.
TEST(UiMailbox, AStopRequestWithdrawsTheBox) {
    reset();
    MessageBoxMailbox box{};
    std::atomic<bool> returned{false};
    std::thread asker([&] {
        mailboxAsk(box, "video...", "error", nudge, stopped);
        returned = true;
    });
    while (nudges.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stopAll = true;
    mailboxWake(box);
    asker.join();
    EXPECT_TRUE(returned.load());
    mailboxService(box, show);
    EXPECT_TRUE(shownBoxes.empty());
}

}  // namespace
