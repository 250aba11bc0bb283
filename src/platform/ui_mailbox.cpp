// The message-box mailbox of the user-interface thread (platform/ui_mailbox.h).
#include "platform/ui_mailbox.h"

namespace {

// Serials wrap around; once a request is done, the next asker may post and
// be done too before this asker wakes: done counts for every request at or
// before it.
bool doneWith(uint32_t done, uint32_t request) { return done - request < 0x80000000u; }

}  // namespace

void mailboxAsk(MessageBoxMailbox& box, const char* text, const char* caption, void (*nudge)(),
                bool (*stopRequested)()) {
    PlatformLock lock(box.mutex);
    box.answered.wait(lock, [&] { return box.done == box.asked || stopRequested(); });
    if (box.done != box.asked) return;  // stopped while another box was up
    box.text = text;
    box.caption = caption;
    uint32_t request = ++box.asked;
    nudge();
    box.answered.wait(lock, [&] { return doneWith(box.done, request) || stopRequested(); });
    // Stopped first: the box is withdrawn if it has not been shown yet, and
    // the next asker may post.
    if (!doneWith(box.done, request)) {
        box.done = request;
        box.answered.notify_all();
    }
}

void mailboxService(MessageBoxMailbox& box, void (*show)(const char* text, const char* caption)) {
    PlatformLock lock(box.mutex);
    if (box.done == box.asked) return;
    uint32_t request = box.asked;
    std::string text = box.text, caption = box.caption;
    lock.unlock();
    show(text.c_str(), caption.c_str());
    lock.lock();
    // A request withdrawn meanwhile may have been followed by the next one,
    // which is still to be shown.
    if (box.done != request && box.asked == request) box.done = request;
    box.answered.notify_all();
}

void mailboxWake(MessageBoxMailbox& box) {
    // Taking the mutex orders this after a waiter's last test of its
    // condition, so the notification cannot fall between test and sleep.
    { std::lock_guard<PlatformMutex> lock(box.mutex); }
    box.answered.notify_all();
}
