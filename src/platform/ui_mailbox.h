// The user-interface thread's mailbox for message boxes, for the backends
// whose boxes must be shown by that thread (SDL wants a box without a
// parent shown from there; on Windows the box's messages are pumped by it).
// Another thread posts its box, nudges the user-interface thread, and waits
// until the box has been shown and acknowledged, or until its stop request
// (the box is then withdrawn if it has not been shown yet). One box at a
// time: a second asker waits until the first one's box is done, so neither
// is lost. Plain types only: the win32 backend's Windows half uses it
// (platform/win32/native.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/sync.h"

struct MessageBoxMailbox {
    PlatformMutex mutex;
    PlatformCondition answered;
    std::string text, caption;
    uint32_t asked, done;  // the last request posted; the last one shown or withdrawn
};

// Any thread but the user-interface thread. nudge makes the user-interface
// thread's wait return; stopRequested is the calling thread's stop request.
void mailboxAsk(MessageBoxMailbox& box, const char* text, const char* caption, void (*nudge)(),
                bool (*stopRequested)());
// The user-interface thread, in its event pump: shows the posted box, if
// any, through show (which returns once it has been acknowledged).
void mailboxService(MessageBoxMailbox& box, void (*show)(const char* text, const char* caption));
// Lets every waiting asker test its stop request again (the backend's wake).
void mailboxWake(MessageBoxMailbox& box);
