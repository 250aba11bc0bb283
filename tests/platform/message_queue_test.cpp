// The user-interface thread's posted messages: a fixed ring as deep as the
// original system's queue. Input posted to a full queue is dropped; what
// was queued comes out whole and in order, also across the ring's end.
#include "platform/backend.h"

#include <gtest/gtest.h>

namespace {

constexpr int queueDepth = 10000;

// Reads `count` posted messages, expecting wParam first, first + 1, ...
void expectPosted(int first, int count) {
    for (int i = 0; i < count; ++i) {
        MSG msg{};
        ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0)) << "message " << i;
        ASSERT_EQ(msg.message, UINT(WM_KEYDOWN)) << "message " << i;
        ASSERT_EQ(msg.wParam, WPARAM(first + i)) << "message " << i;
    }
}

void expectQuit() {
    PostQuitMessage(3);
    MSG msg{};
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, WPARAM(3));
}

TEST(MessageQueue, AFullQueueDropsTheNewestInputAndKeepsTheOrder) {
    for (int i = 0; i < queueDepth + 5; ++i) postInputMessage(WM_KEYDOWN, WPARAM(i), 0);
    expectPosted(0, queueDepth);
    expectQuit();
}

TEST(MessageQueue, MessagesComeOutInOrderAcrossTheRingsEnd) {
    // Start the ring near its end, then queue past it.
    for (int i = 0; i < queueDepth - 2; ++i) postInputMessage(WM_KEYDOWN, WPARAM(i), 0);
    expectPosted(0, queueDepth - 2);
    for (int i = 0; i < 7; ++i) postInputMessage(WM_KEYDOWN, WPARAM(100 + i), 0);
    expectPosted(100, 7);
    // Full again from the middle of the ring: the same depth.
    for (int i = 0; i < queueDepth + 1; ++i) postInputMessage(WM_KEYDOWN, WPARAM(i), 0);
    expectPosted(0, queueDepth);
    expectQuit();
}

}  // namespace
