// The show window and the input the show reads from it: Escape, a request
// to close (taken as Escape), and activation, which the window procedure
// turns into the cursor's visibility. Also the screen size, the cursor and
// message boxes.
#include "platform/sdl/internal.h"

#include <cstdio>

namespace {

struct ShowWindowState {
    SDL_Window* window;
    Uint32 id;
    // Active as the window procedure was last told. ShowWindow activates the
    // popup itself (the layer sends WA_ACTIVE), so the focus SDL reports
    // right after showing is no news and is not sent again.
    bool active;
    Uint32 lastButtonDown;  // SDL ticks of the last button press in it; 0: none yet
};
ShowWindowState show;

// A click brings the window forward when a button is held as the focus
// arrives, was pressed in it just before (the press comes first under a
// click-to-focus window manager), or is waiting in the queue.
bool activatedByClick(Uint32 timestamp) {
    if (SDL_GetGlobalMouseState(nullptr, nullptr) != 0) return true;
    if (show.lastButtonDown && timestamp - show.lastButtonDown < 500) return true;
    SDL_Event queued;
    return SDL_PeepEvents(&queued, 1, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN) > 0;
}

bool fromShowWindow(Uint32 windowId) { return show.window && windowId == show.id; }

void pressEscape() { postInputMessage(WM_KEYDOWN, VK_ESCAPE, 0); }

void activate(bool active, Uint32 timestamp) {
    if (active == show.active) return;
    show.active = active;
    if (!active) {
        postInputMessage(WM_ACTIVATE, WA_INACTIVE, 0);
        return;
    }
    postInputMessage(WM_ACTIVATE, activatedByClick(timestamp) ? WA_CLICKACTIVE : WA_ACTIVE, 0);
}

void translate(const SDL_Event& event) {
    if (isWakeEvent(event)) {
        takeWakeEvent();
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        if (show.window && (SDL_GetWindowFlags(show.window) & SDL_WINDOW_SHOWN)) pressEscape();
        break;
    case SDL_KEYDOWN:
        if (fromShowWindow(event.key.windowID) && event.key.keysym.sym == SDLK_ESCAPE && !event.key.repeat)
            pressEscape();
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (fromShowWindow(event.button.windowID)) show.lastButtonDown = event.button.timestamp | 1;
        break;
    case SDL_AUDIODEVICEREMOVED: noteSdlAudioDeviceRemoved(event.adevice); break;
    case SDL_WINDOWEVENT:
        if (!fromShowWindow(event.window.windowID)) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: activate(true, event.window.timestamp); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: activate(false, event.window.timestamp); break;
        case SDL_WINDOWEVENT_CLOSE: pressEscape(); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: repaintShowWindow(); break;
        default: break;
        }
        break;
    default: break;
    }
}

// Waits a few milliseconds for input or a wake, takes everything queued,
// then does what the worker asked of the display.
void pumpEvents() {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, 5)) {
        translate(event);
        while (SDL_PollEvent(&event)) translate(event);
    }
    serviceDisplay();
}

SDL_DisplayMode desktopMode() {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
        mode.w = 640;
        mode.h = 480;
    }
    return mode;
}

int screenWidth() { return desktopMode().w; }
int screenHeight() { return desktopMode().h; }

// Hidden until ShowWindow, at 0,0 and at the desktop's size: without a
// window manager a fullscreen-desktop window keeps the size it asked for.
bool createWindow(WindowRecord*) {
    if (show.window) return false;
    SDL_DisplayMode mode = desktopMode();
    SDL_Window* window = SDL_CreateWindow("kelvarin", 0, 0, mode.w, mode.h,
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!window) {
        std::fprintf(stderr, "kelvarin: cannot create the show window: %s\n", SDL_GetError());
        return false;
    }
    if (!createShowRenderer(window)) {
        std::fprintf(stderr, "kelvarin: cannot draw into the show window: %s\n", SDL_GetError());
        SDL_DestroyWindow(window);
        return false;
    }
    show.window = window;
    show.id = SDL_GetWindowID(window);
    show.active = false;
    return true;
}

void showTheWindow(WindowRecord*) {
    if (!show.window) return;
    SDL_ShowWindow(show.window);
    SDL_RaiseWindow(show.window);
    show.active = true;
    presentBlack();
}

void destroyWindow(WindowRecord*) { closeSdlShowWindow(); }

// A thread that is being ended gets no box to block in: the one that ends
// it (the user-interface thread at shutdown) would wait for a click.
void messageBox(const char* text, const char* caption) {
    if (threadStopRequested()) return;
    if (SDL_ShowSimpleMessageBox(0, caption, text, nullptr) != 0) std::fprintf(stderr, "%s: %s\n", caption, text);
}

void showCursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

}  // namespace

void closeSdlShowWindow() {
    if (!show.window) return;
    destroyShowRenderer();
    SDL_DestroyWindow(show.window);
    show = ShowWindowState{};
}

void fillSdlWindowSlots(PlatformBackend& backend) {
    backend.pumpEvents = pumpEvents;
    backend.screenWidth = screenWidth;
    backend.screenHeight = screenHeight;
    backend.createWindow = createWindow;
    backend.showWindow = showTheWindow;
    backend.destroyWindow = destroyWindow;
    backend.messageBox = messageBox;
    backend.showCursor = showCursor;
}
