// Installing the sdl backend, and the wake that reaches both kinds of
// waiter: threads blocked in the layer's waitUntil (a condition variable),
// and the user-interface thread blocked in SDL_WaitEvent.
#include "platform/sdl/sdl.h"

#include "platform/sdl/internal.h"

#include <atomic>

namespace {

struct Installation {
    WindowOptions options;
    SDL_threadID userInterfaceThread;
    Uint32 wakeEventType;
    std::atomic<bool> wakePending;
    void (*layerWake)();  // the layer's own wake, for the threads in waitUntil
};
Installation installation;

void wake() {
    installation.layerWake();
    wakeDisplayWaiters();
    wakeClockWaiters();
    wakeMessageBoxWaiters();
    nudgeUserInterface();
}

}  // namespace

const WindowOptions& sdlShowOptions() { return installation.options; }

bool onSdlEventThread() { return SDL_ThreadID() == installation.userInterfaceThread; }

void nudgeUserInterface() {
    if (installation.wakePending.exchange(true)) return;
    SDL_Event event{};
    event.type = installation.wakeEventType;
    if (SDL_PushEvent(&event) != 1) installation.wakePending = false;
}

bool isWakeEvent(const SDL_Event& event) { return event.type == installation.wakeEventType; }

// Cleared before the user-interface thread looks at the layer's state again,
// so a wake that comes later always queues a new event.
void takeWakeEvent() { installation.wakePending = false; }

bool installSdlBackend(const WindowOptions& options, std::string& whyNot) {
    installation.options = options;
    quietAlsaErrors();
    installation.userInterfaceThread = SDL_ThreadID();
    installation.wakeEventType = SDL_RegisterEvents(1);
    if (installation.wakeEventType == Uint32(-1)) {
        whyNot = "no SDL user event left";
        return false;
    }
    // The thread, sleep and wait slots stay empty: the layer's defaults are
    // real ones. Its wake must still be called: ours calls it first.
    PlatformBackend backend{};
    backend.name = "sdl";
    fillSdlWindowSlots(backend);
    fillSdlDisplaySlots(backend);
    fillSdlDialogSlots(backend);
    fillSdlAudioSlots(backend);
    fillSdlTimerSlots(backend);
    installation.layerWake = nullBackend().wake;
    backend.wake = wake;
    installBackend(backend);
    startSdlAudio();
    return true;
}

void closeSdlBackend() {
    stopSdlTimer();
    stopSdlAudio();
    closeSdlShowWindow();
    closeSdlDialogWindow();
    closeSdlMessageBoxWindows();
}
