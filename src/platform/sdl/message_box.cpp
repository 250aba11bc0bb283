// The message box ("video...", "audio..."), drawn as the dialog is: a
// window of its own with the box's caption as its title, the text, and one
// "OK" button centred near the bottom. It needs nothing the dialog does not
// (no core fonts, no helper program), so it appears wherever the dialog
// can. A click on "OK", Enter, Space or Escape, or the window's close
// button answers it, as they answer a system box with one button. It runs
// on the user-interface thread, in its own event loop until answered.
#include "platform/sdl/canvas.h"
#include "platform/sdl/controls.h"
#include "platform/sdl/font.h"
#include "platform/sdl/internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Pixels: the margin round the text, the button's size and its gap to the
// bottom edge (its centre 28 pixels above it).
constexpr int margin = 24;
constexpr int buttonWidth = 150, buttonHeight = 42, buttonGap = 7;
constexpr int textHeight = fontCapHeight * controlTextScale;

struct BoxView {
    SDL_Window* window;
    Uint32 windowId;
    Canvas canvas;
    const char* text;
    bool pressed;        // the mouse button went down on "OK"
    bool pressedInside;  // and is over it now
    bool answered;
};

int buttonX(const BoxView& view) { return (view.canvas.width - buttonWidth) / 2; }
int buttonY(const BoxView& view) { return view.canvas.height - buttonGap - buttonHeight; }

bool onButton(const BoxView& view, int x, int y) {
    return x >= buttonX(view) && x < buttonX(view) + buttonWidth && y >= buttonY(view) &&
           y < buttonY(view) + buttonHeight;
}

void drawBox(BoxView& view) {
    Canvas& canvas = view.canvas;
    fillRect(canvas, 0, 0, canvas.width, canvas.height, faceColour);
    drawText(canvas, margin, margin, view.text, controlTextScale, inkColour);
    drawPushButtonAt(canvas, buttonX(view), buttonY(view), buttonWidth, buttonHeight, "OK", true,
                     view.pressed && view.pressedInside);
    presentCanvas(view.window, canvas);
}

void onEvent(BoxView& view, const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID != view.windowId || event.button.button != SDL_BUTTON_LEFT) break;
        view.pressed = view.pressedInside = onButton(view, event.button.x, event.button.y);
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.windowID == view.windowId && view.pressed)
            view.pressedInside = onButton(view, event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID != view.windowId || event.button.button != SDL_BUTTON_LEFT) break;
        if (view.pressed && onButton(view, event.button.x, event.button.y)) view.answered = true;
        view.pressed = view.pressedInside = false;
        break;
    case SDL_KEYDOWN:
        if (event.key.windowID != view.windowId) break;
        switch (event.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_SPACE:
        case SDLK_ESCAPE: view.answered = true; break;
        default: break;
        }
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID == view.windowId && event.window.event == SDL_WINDOWEVENT_CLOSE)
            view.answered = true;
        break;
    case SDL_QUIT: view.answered = true; break;
    default:
        if (isWakeEvent(event)) takeWakeEvent();
        break;
    }
}

// A box's window is hidden when answered and destroyed by closeSdlBackend,
// after every other thread has ended, for the reason the dialog's is (a
// wake sent to a destroyed window ends the program with an X error).
struct RetiredWindow {
    SDL_Window* window;
    RetiredWindow* next;
};
RetiredWindow* retiredBoxWindows;  // the last retired first

}  // namespace

void showDrawnMessageBox(const char* text, const char* caption) {
    // On SDL's drivers that show nothing (dummy, offscreen: the tests) no
    // one could see the box or answer it: the line alone.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return;
    }
    BoxView view{};
    view.text = text;
    int width = std::max(textWidth(text, controlTextScale) + 2 * margin, buttonWidth + 2 * margin);
    int height = margin + textHeight + margin + buttonHeight + buttonGap;
    resizeCanvas(view.canvas, width, height);
    view.window = SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_SHOWN);
    if (!view.window) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return;
    }
    view.windowId = SDL_GetWindowID(view.window);
    SDL_RaiseWindow(view.window);
    drawBox(view);
    while (!view.answered) {
        SDL_Event event;
        if (!SDL_WaitEvent(&event)) break;
        onEvent(view, event);
        while (!view.answered && SDL_PollEvent(&event)) onEvent(view, event);
        if (!view.answered) drawBox(view);
    }
    SDL_HideWindow(view.window);
    retiredBoxWindows = new RetiredWindow{view.window, retiredBoxWindows};
}

void closeSdlMessageBoxWindows() {
    while (RetiredWindow* retired = retiredBoxWindows) {
        SDL_DestroyWindow(retired->window);
        retiredBoxWindows = retired->next;
        delete retired;
    }
}
