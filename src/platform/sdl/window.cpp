// The show window and the input the show reads from it: Escape, a request
// to close (taken as Escape), and activation, which the window procedure
// turns into the cursor's visibility. Alt+Enter and F11 switch the window
// between full screen and a window of its own; the show goes on meanwhile.
// Also the screen size, the cursor and message boxes.
//
// The user-interface thread waits in SDL_WaitEvent: every other thread that
// gives it something to do (a posted or sent message, a display request, a
// message box) nudges it with a wake event, so it never polls.
#include "platform/sdl/internal.h"
#include "platform/picture_fit.h"
#include "platform/ui_mailbox.h"
#include "platform/sdl/overlay.h"
#include "platform/show_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The window in a window of its own: the largest whole multiple of the
// picture that fits this share of the desktop.
constexpr int windowShareOfDesktopPercent = 80;

struct ShowWindowState {
    SDL_Window* window;
    Uint32 id;
    // Active as the window procedure was last told. ShowWindow activates the
    // popup itself (the layer sends WA_ACTIVE), so the focus SDL reports
    // right after showing is no news and is not sent again.
    bool active;
    Uint32 lastButtonDown;  // SDL ticks of the last button press in it; 0: none yet
    bool fullscreen;        // covers the screen now
    bool cursorWanted;      // as ShowCursor last asked; the cursor shows in a window anyway
    int pictureWidth, pictureHeight;
};
ShowWindowState show;

// A message box asked for by another thread, shown by the user-interface
// thread (platform/ui_mailbox.h).
MessageBoxMailbox box;

SDL_DisplayMode desktopMode() {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
        mode.w = 640;
        mode.h = 480;
    }
    return mode;
}

// E.g. 320x240 on a 1920x1080 desktop: 80 % is 1536x864, so 3 times, 960x720.
// A picture larger than that share is shrunk to it at 4:3.
void windowedSize(int* width, int* height) {
    if (show.pictureWidth <= 0 || show.pictureHeight <= 0) {
        show.pictureWidth = 320;
        show.pictureHeight = 240;
    }
    SDL_DisplayMode mode = desktopMode();
    windowSizeFor(mode.w * windowShareOfDesktopPercent / 100, mode.h * windowShareOfDesktopPercent / 100,
                  show.pictureWidth, show.pictureHeight, width, height);
}

void applyCursor() {
    SDL_ShowCursor(show.cursorWanted || !show.fullscreen ? SDL_ENABLE : SDL_DISABLE);
}

// Moves and sizes the window only where it differs: without a window
// manager SDL waits a while for each change to show, and the worker's
// flips wait for this thread meanwhile.
void placeWindow(int x, int y, int width, int height) {
    int oldX, oldY, oldW, oldH;
    SDL_GetWindowSize(show.window, &oldW, &oldH);
    if (oldW != width || oldH != height) SDL_SetWindowSize(show.window, width, height);
    SDL_GetWindowPosition(show.window, &oldX, &oldY);
    if (oldX != x || oldY != y) SDL_SetWindowPosition(show.window, x, y);
}

// Without a window manager a fullscreen-desktop window keeps the size and
// place it asked for, so it asks for the whole desktop at 0,0 itself.
void enterFullscreen() {
    SDL_DisplayMode mode = desktopMode();
    SDL_SetWindowBordered(show.window, SDL_FALSE);
    placeWindow(0, 0, mode.w, mode.h);
    SDL_SetWindowFullscreen(show.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    show.fullscreen = true;
}

void enterWindow() {
    SDL_DisplayMode mode = desktopMode();
    int width, height;
    windowedSize(&width, &height);
    SDL_SetWindowFullscreen(show.window, 0);
    SDL_SetWindowBordered(show.window, SDL_TRUE);
    SDL_SetWindowResizable(show.window, SDL_TRUE);
    placeWindow((mode.w - width) / 2, (mode.h - height) / 2, width, height);
    show.fullscreen = false;
}

// Only the window changes: the worker, the clock and the frames go on, and
// the next frame (or this repaint) fills the new size.
void toggleFullscreen() {
    if (show.fullscreen) enterWindow();
    else enterFullscreen();
    applyCursor();
    repaintShowWindow();
}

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

bool isToggleKey(const SDL_KeyboardEvent& key) {
    if (key.keysym.sym == SDLK_F11) return true;
    bool enter = key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER;
    return enter && (key.keysym.mod & KMOD_ALT);
}

#ifndef KELVARIN_SIZE_BUILD
// The viewer's keys as the window's virtual keys (the show's window
// procedure acts on them); 0 for any other key.
WPARAM viewerKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_F12: return VK_F12;
    default: return key >= SDLK_1 && key <= SDLK_9 ? WPARAM('1' + (key - SDLK_1)) : 0;
    }
}

// F12: the picture on the screen into the pictures folder, named for the
// show time it shows, and one line that says where.
void writePictureOnScreen() {
    std::string (*write)(uint32_t, const uint8_t*, int, int) = sdlShowOptions().writePicture;
    if (!write) return;
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    if (!copyShownPicture(rgb, width, height)) {
        std::fprintf(stderr, "kelvarin: no picture on the screen yet\n");
        return;
    }
    errno = 0;
    const std::string path = write(showStatus.shownMs.load(std::memory_order_relaxed), rgb.data(), width, height);
    if (path.empty()) std::fprintf(stderr, "kelvarin: cannot write the picture: %s\n", std::strerror(errno));
    else std::printf("kelvarin: picture written to %s\n", path.c_str());
    std::fflush(stdout);
}
#endif

void onKey(const SDL_KeyboardEvent& key) {
    if (!fromShowWindow(key.windowID)) return;
#ifndef KELVARIN_SIZE_BUILD
    // Held seek keys repeat, as a player's do; the others act once.
    const WPARAM viewer = viewerKey(key.keysym.sym);
    const bool repeats = viewer == VK_LEFT || viewer == VK_RIGHT;
    if (viewer && !(key.keysym.mod & KMOD_ALT) && (!key.repeat || repeats)) {
        if (viewer == VK_F12) {
            writePictureOnScreen();
            return;
        }
        postInputMessage(WM_KEYDOWN, viewer, 0);
        showOverlay();
        repaintShowWindow();
        return;
    }
#endif
    if (key.repeat) return;
    if (key.keysym.sym == SDLK_ESCAPE) pressEscape();
    else if (isToggleKey(key)) toggleFullscreen();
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
    case SDL_KEYDOWN: onKey(event.key); break;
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

// Another thread's box: the show window goes out of the way first, as a box
// can end up behind a window that covers the screen, and the show would
// look hung.
void showPostedBox(const char* text, const char* caption) {
    if (show.window && (SDL_GetWindowFlags(show.window) & SDL_WINDOW_SHOWN)) SDL_HideWindow(show.window);
    showDrawnMessageBox(text, caption);
}

// Waits for input or a wake, takes everything queued, then does what the
// other threads asked of the display and the message boxes.
void pumpEvents() {
    SDL_Event event;
#ifndef KELVARIN_SIZE_BUILD
    // While the overlay shows, the wait ends when it goes, so that a held
    // picture is drawn again without it.
    const uint32_t overlayLeft = overlayMsLeft();
    if (overlayLeft ? SDL_WaitEventTimeout(&event, int(overlayLeft)) : SDL_WaitEvent(&event)) {
#else
    if (SDL_WaitEvent(&event)) {
#endif
        translate(event);
        while (SDL_PollEvent(&event)) translate(event);
#ifndef KELVARIN_SIZE_BUILD
    } else if (overlayLeft) {
#endif
    } else {
        SDL_Delay(1);  // the queue is gone (SDL is shutting down): no spin meanwhile
    }
#ifndef KELVARIN_SIZE_BUILD
    if (overlayLeft && overlayMsLeft() == 0) repaintShowWindow();
#endif
    serviceDisplay();
    mailboxService(box, showPostedBox);
}

int screenWidth() { return desktopMode().w; }
int screenHeight() { return desktopMode().h; }

// Hidden until ShowWindow. Full screen: at 0,0 and at the desktop's size,
// borderless. In a window: resizable, at the picture's size for this desktop.
bool createWindow(WindowRecord*) {
    if (show.window) return false;
    show.pictureWidth = 320;
    show.pictureHeight = 240;
    bool windowed = sdlShowOptions().windowed;
    SDL_DisplayMode mode = desktopMode();
    SDL_Window* window;
    if (windowed) {
        int width, height;
        windowedSize(&width, &height);
        window = SDL_CreateWindow("kelvarin", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    } else {
        window = SDL_CreateWindow("kelvarin", 0, 0, mode.w, mode.h,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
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
    show.fullscreen = !windowed;
    show.cursorWanted = true;
#ifndef KELVARIN_SIZE_BUILD
    showStatus.sayPauses.store(true);
#endif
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
    if (onSdlEventThread()) {
        showDrawnMessageBox(text, caption);
        return;
    }
    mailboxAsk(box, text, caption, nudgeUserInterface, threadStopRequested);
}

void showCursor(bool visible) {
    show.cursorWanted = visible;
    if (show.window) applyCursor();
    else SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

void setShowPictureSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    show.pictureWidth = width;
    show.pictureHeight = height;
    if (show.window && !show.fullscreen) {
        int w, h;
        windowedSize(&w, &h);
        SDL_SetWindowSize(show.window, w, h);
        SDL_SetWindowPosition(show.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
}

void wakeMessageBoxWaiters() { mailboxWake(box); }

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
