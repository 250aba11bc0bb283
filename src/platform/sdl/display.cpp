// The display: one mode with two surfaces in the mode's own pixel format,
// shown in the show window at 4:3 with black bars.
//
// The worker locks, fills and flips; only the user-interface thread may use
// the renderer. The surfaces and the flip's wait for the user-interface
// thread are the platform core's hand-off (platform/frame_handoff.h); the
// renderer presents in step with the vertical retrace where it can. A new
// mode is made the same way: the worker asks for its texture and waits for
// the answer, so a mode the renderer cannot show is refused like a mode the
// hardware refuses.
#include "platform/sdl/internal.h"
#include "platform/frame_handoff.h"
#include "platform/picture_fit.h"
#include "platform/sdl/overlay.h"

#include <cstdio>

namespace {

constexpr int maxFlipWaitMs = 100;
constexpr int maxModeWaitMs = 2000;

FrameHandOff handOff{onSdlEventThread, nudgeUserInterface, serviceDisplay, threadStopRequested};

// What the hand-off carries for this backend, under handOff.mutex: the
// texture the worker wants, and the answer to a new mode.
struct Display {
    Uint32 format;
    bool wantOpen;   // a texture for the mode, until the display is closed
    bool modeAsked;  // make it anew for the mode handOff describes
    bool modeOk;

    // User-interface side.
    SDL_Renderer* renderer;
    SDL_Texture* texture;
};
Display display;

Uint32 pixelFormat(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 32: return SDL_PIXELFORMAT_ARGB8888;  // bytes blue, green, red, fourth byte
    case 24: return SDL_PIXELFORMAT_BGR24;     // bytes blue, green, red
    case 16: return SDL_PIXELFORMAT_RGB565;    // 5-6-5 in a little-endian word
    default: return SDL_PIXELFORMAT_UNKNOWN;
    }
}

// The picture in the output (platform/picture_fit.h); the rest stays black.
SDL_Rect pictureRect() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(display.renderer, &w, &h);
    PictureRect r = fitPicture(w, h, handOff.width, sdlShowOptions().scale == PictureScale::Integer);
    return SDL_Rect{r.x, r.y, r.width, r.height};
}

void drawPicture() {
    SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
    SDL_RenderClear(display.renderer);
    if (display.texture) {
        SDL_Rect r = pictureRect();
        SDL_RenderCopy(display.renderer, display.texture, nullptr, &r);
#ifndef KELVARIN_SIZE_BUILD
        drawOverlay(display.renderer, r);
#endif
    }
    SDL_RenderPresent(display.renderer);
}

void dropTexture() {
    if (display.texture) SDL_DestroyTexture(display.texture);
    display.texture = nullptr;
}

// Called with the mutex held, on the user-interface thread.
void answerModeRequest() {
    dropTexture();
    display.modeAsked = false;
    display.modeOk = false;
    if (!display.wantOpen) return;
    display.texture = SDL_CreateTexture(display.renderer, display.format, SDL_TEXTUREACCESS_STREAMING,
                                        handOff.width, handOff.height);
    if (!display.texture) {
        std::fprintf(stderr, "kelvarin: no %dx%d picture in this format: %s\n", handOff.width, handOff.height,
                     SDL_GetError());
        return;
    }
    // The fourth byte of a 32-bit pixel is the show's, not a coverage.
    SDL_SetTextureBlendMode(display.texture, SDL_BLENDMODE_NONE);
    display.modeOk = true;
    setShowPictureSize(handOff.width, handOff.width * 3 / 4);
}

bool setDisplayMode(int width, int height, int bitsPerPixel) {
    if (!displayModeSupported(width, height, bitsPerPixel)) return false;
    PlatformLock lock(handOff.mutex);
    if (!handOff.screen) return false;  // the show window is gone
    handOffMakeSurfaces(handOff, width, height, bitsPerPixel);
    display.format = pixelFormat(bitsPerPixel);
    display.wantOpen = true;
    display.modeAsked = true;
    display.modeOk = false;
    uint32_t request = handOffAsk(handOff, lock);
    handOff.open = handOffWait(handOff, lock, request, maxModeWaitMs) && display.modeOk;
    if (!handOff.open) {
        display.wantOpen = false;
        handOffAsk(handOff, lock);  // a texture made too late goes
    }
    return handOff.open;
}

bool lockBackBuffer(void** pixels, int32_t* pitch) { return handOffLockBack(handOff, pixels, pitch); }

// A frame not shown in time is counted, and said, so that dropped frames
// are seen.
bool flip() {
    switch (handOffFlip(handOff, maxFlipWaitMs)) {
    case FlipResult::NotOpen: return false;
    case FlipResult::Dropped: ++platformCounters.flipsDropped; return false;
    case FlipResult::Kept:
    case FlipResult::Presented: break;
    }
    return true;
}

// Called by whichever thread releases the display object: the worker after
// a failure, the user-interface thread at shutdown once the worker has
// ended. The texture goes on the user-interface thread.
void closeDisplay() {
    {
        std::lock_guard<PlatformMutex> lock(handOff.mutex);
        display.wantOpen = false;
    }
    handOffClose(handOff);
}

}  // namespace

bool createShowRenderer(SDL_Window* window) {
    // The show's pixels are big and few: keep their edges sharp.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    display.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!display.renderer) display.renderer = SDL_CreateRenderer(window, -1, 0);
    if (!display.renderer) display.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (display.renderer) handOffSetScreen(handOff, true);
    return display.renderer != nullptr;
}

// A worker still waiting is answered: there is nothing to show on.
void destroyShowRenderer() {
    {
        std::lock_guard<PlatformMutex> lock(handOff.mutex);
        dropTexture();
#ifndef KELVARIN_SIZE_BUILD
        dropOverlayTexture();
#endif
        if (display.renderer) SDL_DestroyRenderer(display.renderer);
        display.renderer = nullptr;
        display.modeOk = false;
    }
    handOffSetScreen(handOff, false);
}

// Carries out everything asked up to now: a new mode's texture, the end of
// the display (the desktop back: a black window until it goes), the last
// frame flipped.
void serviceDisplay() {
    if (!display.renderer) return;
    PlatformLock lock(handOff.mutex);
    uint32_t request;
    if (!handOffPending(handOff, &request)) return;
    if (display.modeAsked) answerModeRequest();
    if (!display.wantOpen) dropTexture();
    if (display.texture) SDL_UpdateTexture(display.texture, nullptr, handOff.shown.data(), handOff.pitch);
    lock.unlock();
    drawPicture();
    lock.lock();
    handOffAnswer(handOff, request);
}

#ifndef KELVARIN_SIZE_BUILD
// Each pixel of the mode's format as 8-bit red, green and blue, as the
// renderer shows it: 5 and 6 bits widened by repeating their top bits.
bool copyShownPicture(std::vector<uint8_t>& rgb, int& width, int& height) {
    std::lock_guard<PlatformMutex> lock(handOff.mutex);
    if (!handOff.open || handOff.shown.empty()) return false;
    width = handOff.width;
    height = handOff.height;
    rgb.resize(size_t(width) * size_t(height) * 3);
    uint8_t* to = rgb.data();
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = handOff.shown.data() + size_t(y) * size_t(handOff.pitch);
        for (int x = 0; x < width; ++x, to += 3) {
            if (handOff.bytesPerPixel == 2) {
                const unsigned word = unsigned(from[0]) | unsigned(from[1]) << 8;
                const unsigned r = word >> 11, g = (word >> 5) & 63, b = word & 31;
                to[0] = uint8_t(r << 3 | r >> 2);
                to[1] = uint8_t(g << 2 | g >> 4);
                to[2] = uint8_t(b << 3 | b >> 2);
            } else {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
            }
            from += handOff.bytesPerPixel;
        }
    }
    return true;
}
#endif

void presentBlack() {
    if (!display.renderer) return;
    SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
    SDL_RenderClear(display.renderer);
    SDL_RenderPresent(display.renderer);
}

void repaintShowWindow() {
    if (display.renderer) drawPicture();
}

void wakeDisplayWaiters() { handOffWake(handOff); }

void fillSdlDisplaySlots(PlatformBackend& backend) {
    backend.setDisplayMode = setDisplayMode;
    backend.lockBackBuffer = lockBackBuffer;
    backend.flip = flip;
    backend.closeDisplay = closeDisplay;
}
