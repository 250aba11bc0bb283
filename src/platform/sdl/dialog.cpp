// The modal dialog, drawn from its template in a window of its own: group
// boxes, radio buttons, check boxes, push buttons and lines of text (which
// take no focus or click), at pixelsPerUnit pixels per dialog unit, with the
// template's caption as the window title.
//
// Mouse: a control is clicked when the button goes down and up on it.
// Keyboard: Tab and Shift+Tab go round the tab stops (the controls with
// WS_TABSTOP, and in each radio group its checked button, so that every
// group can be reached); inside a radio group the arrow keys move to the
// neighbouring button and check it, as auto radio buttons do; elsewhere they
// move to the next or previous control. Space clicks the focused control.
// Enter and Escape do nothing. Every click goes through sendDialogCommand,
// which checks the control and calls the dialog procedure; the loop ends
// when the procedure has ended the dialog. The window manager's close
// button sends the procedure WM_CLOSE, as on the original system.
//
// The program may preset the dialog: its preset clicks go through the same
// sendDialogCommand before the window opens, and when they end the dialog
// (with "ok"), no window opens at all.
#include "platform/sdl/canvas.h"
#include "platform/sdl/controls.h"
#include "platform/sdl/font.h"
#include "platform/sdl/internal.h"

#include <cstdio>

namespace {

constexpr int pixelsPerUnit = 3;
constexpr int textScale = controlTextScale;
constexpr int indicatorSize = 17;  // radio circle and check box square
constexpr int indicatorGap = 5;    // between indicator and text

struct Rect {
    int x, y, width, height;
};

struct DialogView {
    WindowRecord* dialog;
    SDL_Window* window;
    Uint32 windowId;
    Canvas canvas;
    int focus;    // control index, or -1
    int pressed;  // the control the mouse button went down on, or -1
    bool pressedInside;
};

const DialogControl& control(const DialogView& view, int index) { return view.dialog->dialog->controls[index]; }
int controlCount(const DialogView& view) { return view.dialog->dialog->controlCount; }

Rect controlRect(const DialogControl& c) {
    return {c.x * pixelsPerUnit, c.y * pixelsPerUnit, c.width * pixelsPerUnit, c.height * pixelsPerUnit};
}

bool focusable(const DialogControl& c) { return c.kind != ControlKind::GroupBox && c.kind != ControlKind::StaticText; }

// Text is placed by its capitals: they sit in the middle of the control.
int textTop(const Rect& r) { return r.y + (r.height - fontCapHeight * textScale) / 2; }

// ---- drawing ----------------------------------------------------------------

void drawGroupBox(Canvas& canvas, const DialogControl& c) {
    Rect r = controlRect(c);
    int lineY = r.y + fontCapHeight * textScale / 2;
    // An etched frame: a shadow line with a light one beside it.
    frameRect(canvas, r.x + 1, lineY + 1, r.width - 1, r.height - (lineY - r.y) - 1, lightColour);
    frameRect(canvas, r.x, lineY, r.width - 1, r.height - (lineY - r.y) - 1, shadowColour);
    int width = textWidth(c.caption, textScale);
    int textX = (c.exStyle & WS_EX_RIGHT) ? r.x + r.width - 8 - width : r.x + 8;
    fillRect(canvas, textX - 3, r.y, width + 6, fontCapHeight * textScale + 2, faceColour);
    drawText(canvas, textX, r.y, c.caption, textScale, inkColour);
}

void drawIndicatorText(Canvas& canvas, const DialogControl& c, bool focused) {
    Rect r = controlRect(c);
    int x = r.x + indicatorSize + indicatorGap, y = textTop(r);
    drawText(canvas, x, y, c.caption, textScale, inkColour);
    if (focused)
        dottedRect(canvas, x - 2, y - 3, textWidth(c.caption, textScale) + 4, fontCapHeight * textScale + 6,
                   inkColour);
}

void drawRadioButton(Canvas& canvas, const DialogControl& c, bool checked, bool focused, bool pushed) {
    Rect r = controlRect(c);
    int x = r.x, y = r.y + (r.height - indicatorSize) / 2;
    fillDisc(canvas, x, y, indicatorSize, shadowColour);
    fillDisc(canvas, x + 1, y + 1, indicatorSize - 2, darkColour);
    fillDisc(canvas, x + 2, y + 2, indicatorSize - 4, pushed ? faceColour : fieldColour);
    if (checked) fillDisc(canvas, x + 5, y + 5, indicatorSize - 10, inkColour);
    drawIndicatorText(canvas, c, focused);
}

void drawCheckBox(Canvas& canvas, const DialogControl& c, bool checked, bool focused, bool pushed) {
    Rect r = controlRect(c);
    int x = r.x, y = r.y + (r.height - indicatorSize) / 2;
    // A sunken square.
    fillRect(canvas, x, y, indicatorSize, indicatorSize, lightColour);
    fillRect(canvas, x, y, indicatorSize - 1, indicatorSize - 1, shadowColour);
    fillRect(canvas, x + 1, y + 1, indicatorSize - 2, indicatorSize - 2, faceColour);
    fillRect(canvas, x + 1, y + 1, indicatorSize - 3, indicatorSize - 3, darkColour);
    fillRect(canvas, x + 2, y + 2, indicatorSize - 4, indicatorSize - 4, pushed ? faceColour : fieldColour);
    if (checked) {
        drawLine(canvas, x + 4, y + 8, x + 7, y + 11, 2, inkColour);
        drawLine(canvas, x + 7, y + 11, x + 12, y + 4, 2, inkColour);
    }
    drawIndicatorText(canvas, c, focused);
}

void drawPushButton(Canvas& canvas, const DialogControl& c, bool focused, bool pushed) {
    Rect r = controlRect(c);
    drawPushButtonAt(canvas, r.x, r.y, r.width, r.height, c.caption, focused, pushed);
}

void drawDialog(DialogView& view) {
    Canvas& canvas = view.canvas;
    fillRect(canvas, 0, 0, canvas.width, canvas.height, faceColour);
    for (int i = 0; i < controlCount(view); ++i) {
        const DialogControl& c = control(view, i);
        bool checked = view.dialog->checked[i];
        bool focused = view.focus == i;
        bool pushed = view.pressed == i && view.pressedInside;
        switch (c.kind) {
        case ControlKind::GroupBox: drawGroupBox(canvas, c); break;
        case ControlKind::AutoRadioButton: drawRadioButton(canvas, c, checked, focused, pushed); break;
        case ControlKind::AutoCheckBox: drawCheckBox(canvas, c, checked, focused, pushed); break;
        case ControlKind::PushButton: drawPushButton(canvas, c, focused, pushed); break;
        case ControlKind::StaticText:
            drawText(canvas, c.x * pixelsPerUnit, textTop(controlRect(c)), dialogControlText(view.dialog, i),
                     textScale, inkColour);
            break;
        }
    }
}

void showDialog(DialogView& view) {
    drawDialog(view);
    presentCanvas(view.window, view.canvas);
}

// ---- input --------------------------------------------------------------------

int controlAt(const DialogView& view, int x, int y) {
    for (int i = 0; i < controlCount(view); ++i) {
        const DialogControl& c = control(view, i);
        Rect r = controlRect(c);
        if (focusable(c) && x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height) return i;
    }
    return -1;
}

bool isTabStop(const DialogView& view, int index) {
    const DialogControl& c = control(view, index);
    if (!focusable(c)) return false;
    if (!isRadio(c)) return (c.style & WS_TABSTOP) != 0;
    // A radio group is one stop, at its checked button (its first if none).
    int first, last;
    dialogRadioGroup(view.dialog, index, &first, &last);
    int stop = -1;
    for (int i = first; i < last; ++i) {
        if (!isRadio(control(view, i))) continue;
        if (view.dialog->checked[i]) return i == index;
        if (stop < 0) stop = i;
    }
    return stop == index;
}

// The next control from `from` in `step` direction (wrapping) that passes
// `wanted`, or `from` when there is none.
int nextControl(const DialogView& view, int from, int step, bool (*wanted)(const DialogView&, int)) {
    int n = controlCount(view);
    int start = from < 0 ? (step > 0 ? n - 1 : 0) : from;
    for (int k = 1; k <= n; ++k) {
        int i = ((start + step * k) % n + n) % n;
        if (wanted(view, i)) return i;
    }
    return from;
}

bool anyFocusable(const DialogView& view, int index) { return focusable(control(view, index)); }

void click(DialogView& view, int index) {
    if (index >= 0) sendDialogCommand(view.dialog, index);
}

void moveByArrow(DialogView& view, int step) {
    if (view.focus >= 0 && isRadio(control(view, view.focus))) {
        int first, last;
        dialogRadioGroup(view.dialog, view.focus, &first, &last);
        int span = last - first;
        for (int k = 1; k < span; ++k) {
            int i = first + ((view.focus - first + step * k) % span + span) % span;
            if (isRadio(control(view, i))) {
                view.focus = i;
                click(view, i);
                return;
            }
        }
        return;
    }
    view.focus = nextControl(view, view.focus, step, anyFocusable);
}

void onKey(DialogView& view, const SDL_KeyboardEvent& key) {
    switch (key.keysym.sym) {
    case SDLK_TAB:
        view.focus = nextControl(view, view.focus, (key.keysym.mod & KMOD_SHIFT) ? -1 : 1, isTabStop);
        break;
    case SDLK_RIGHT:
    case SDLK_DOWN: moveByArrow(view, 1); break;
    case SDLK_LEFT:
    case SDLK_UP: moveByArrow(view, -1); break;
    case SDLK_SPACE:
        if (!key.repeat) click(view, view.focus);
        break;
    default: break;  // Enter and Escape among them: the dialog stays
    }
}

void onEvent(DialogView& view, const SDL_Event& event) {
    if (isWakeEvent(event)) {
        takeWakeEvent();
        return;
    }
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID != view.windowId || event.button.button != SDL_BUTTON_LEFT) break;
        view.pressed = controlAt(view, event.button.x, event.button.y);
        view.pressedInside = view.pressed >= 0;
        if (view.pressed >= 0) view.focus = view.pressed;
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.windowID == view.windowId && view.pressed >= 0)
            view.pressedInside = controlAt(view, event.motion.x, event.motion.y) == view.pressed;
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID != view.windowId || event.button.button != SDL_BUTTON_LEFT) break;
        if (view.pressed >= 0 && controlAt(view, event.button.x, event.button.y) == view.pressed) {
            int index = view.pressed;
            view.pressed = -1;
            click(view, index);
        }
        view.pressed = -1;
        break;
    case SDL_KEYDOWN:
        if (event.key.windowID == view.windowId) onKey(view, event.key);
        break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID == view.windowId && event.window.event == SDL_WINDOWEVENT_CLOSE &&
            view.dialog->dialogProc)
            view.dialog->dialogProc(view.dialog, WM_CLOSE, 0, 0);
        break;
    default: break;
    }
}

int firstTabStop(const DialogView& view) {
    for (int i = 0; i < controlCount(view); ++i)
        if (isTabStop(view, i)) return i;
    return -1;
}

// SDL wakes a thread blocked in SDL_WaitEvent by sending an X event, from
// the thread that queues an event and over a second connection to the X
// server, to a window it picked when the wait began. Nothing in SDL orders
// that send after the destruction of the window: a window destroyed while
// another thread is still sending to it ends the program with an X error
// (BadWindow, X_SendEvent). So the dialog's window, which goes away while
// the show's threads start and wake the user-interface thread, is only
// hidden when the dialog ends and destroyed by closeSdlBackend, after
// every other thread has ended.
SDL_Window* retiredDialogWindow;

void runDialog(WindowRecord* dialog) {
    if (clickDialogPresets(dialog, sdlShowOptions().dialogPresets)) return;
    const DialogTemplate& t = *dialog->dialog;
    DialogView view{};
    view.dialog = dialog;
    view.pressed = -1;
    resizeCanvas(view.canvas, t.width * pixelsPerUnit, t.height * pixelsPerUnit);
    // Placed by the template relative to its owner, the popup at 0,0.
    view.window = SDL_CreateWindow(t.caption, t.x * pixelsPerUnit, t.y * pixelsPerUnit, view.canvas.width,
                                   view.canvas.height, SDL_WINDOW_SHOWN);
    if (!view.window) {
        // Without a window nobody can answer: the dialog ends at once with
        // the choices it started with.
        std::fprintf(stderr, "kelvarin: cannot open the dialog: %s\n", SDL_GetError());
        dialog->dialogEnded = true;
        return;
    }
    view.windowId = SDL_GetWindowID(view.window);
    view.focus = firstTabStop(view);
    SDL_RaiseWindow(view.window);
    showDialog(view);
    while (!dialog->dialogEnded) {
        SDL_Event event;
        if (!SDL_WaitEvent(&event)) {
            std::fprintf(stderr, "kelvarin: the dialog lost its events: %s\n", SDL_GetError());
            dialog->dialogEnded = true;  // as without a window: the choices as they are
            break;
        }
        onEvent(view, event);
        while (!dialog->dialogEnded && SDL_PollEvent(&event)) onEvent(view, event);
        if (!dialog->dialogEnded) showDialog(view);
    }
    // Hidden now, destroyed with the backend: see retiredDialogWindow.
    SDL_HideWindow(view.window);
    retiredDialogWindow = view.window;
}

}  // namespace

void drawPushButtonAt(Canvas& canvas, int x, int y, int width, int height, const char* caption, bool focused,
                      bool pushed) {
    int left = x, top = y, w = width, h = height;
    if (focused) {
        frameRect(canvas, left, top, w, h, inkColour);  // the button Space would press
        ++left, ++top, w -= 2, h -= 2;
    }
    if (pushed) {
        frameRect(canvas, left, top, w, h, shadowColour);
    } else {
        fillRect(canvas, left, top, w, h, darkColour);
        fillRect(canvas, left, top, w - 1, h - 1, lightColour);
        fillRect(canvas, left + 1, top + 1, w - 2, h - 2, shadowColour);
        fillRect(canvas, left + 1, top + 1, w - 3, h - 3, faceColour);
    }
    int shift = pushed ? 1 : 0;
    int textX = x + (width - textWidth(caption, textScale)) / 2 + shift;
    int textY = y + (height - fontCapHeight * textScale) / 2 + shift;
    drawText(canvas, textX, textY, caption, textScale, inkColour);
    if (focused) dottedRect(canvas, x + 4 + shift, y + 4 + shift, width - 8, height - 8, inkColour);
}

// The window's surface may change format or size at any time: the canvas
// is converted into whatever it is now.
void presentCanvas(SDL_Window* window, const Canvas& canvas) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(canvas.pixels.data()),
                                                             canvas.width, canvas.height, 32, canvas.width * 4,
                                                             SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window);
}

void closeSdlDialogWindow() {
    if (retiredDialogWindow) SDL_DestroyWindow(retiredDialogWindow);
    retiredDialogWindow = nullptr;
}

void fillSdlDialogSlots(PlatformBackend& backend) { backend.runDialog = runDialog; }
