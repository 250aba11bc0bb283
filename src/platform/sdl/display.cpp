// The display: one mode with two surfaces in the mode's own pixel format,
// shown in the show window at 4:3 with black bars.
//
// The worker locks, fills and flips; only the user-interface thread may use
// the renderer. So a flip copies the finished surface into `shown`, asks the
// user-interface thread to present it, and waits until it has (which stands
// for the wait for the vertical retrace: the renderer presents in step with
// it where it can), at most maxFlipWaitMs and never past a stop request. A
// flip not shown within that time fails and is counted as dropped. A new
// mode is made the same way: the worker asks for its texture and waits for
// the answer, so a mode the renderer cannot show is refused like a mode the
// hardware refuses.
#include "platform/sdl/internal.h"
#include "platform/picture_fit.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int maxFlipWaitMs = 100;
constexpr int maxModeWaitMs = 2000;

struct Display {
    // Worker side: the surfaces the show draws into.
    bool open;
    int width, height;
    int32_t pitch;
    Uint32 format;
    std::vector<uint8_t> surfaces[2];
    int back;

    // Handed over under `mutex`; a request is done when its serial has been
    // answered.
    std::mutex mutex;
    std::condition_variable changed;
    bool wantOpen;
    uint32_t modeAsked, modeAnswered;
    bool modeOk;
    std::vector<uint8_t> shown;
    uint32_t frameAsked, frameAnswered;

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
    PictureRect r = fitPicture(w, h, display.width, sdlShowOptions().scale == SdlScale::Integer);
    return SDL_Rect{r.x, r.y, r.width, r.height};
}

void drawPicture() {
    SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
    SDL_RenderClear(display.renderer);
    if (display.texture) {
        SDL_Rect r = pictureRect();
        SDL_RenderCopy(display.renderer, display.texture, nullptr, &r);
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
    display.modeOk = false;
    if (display.wantOpen) {
        display.texture = SDL_CreateTexture(display.renderer, display.format, SDL_TEXTUREACCESS_STREAMING,
                                            display.width, display.height);
        if (display.texture) {
            // The fourth byte of a 32-bit pixel is the show's, not a coverage.
            SDL_SetTextureBlendMode(display.texture, SDL_BLENDMODE_NONE);
            display.modeOk = true;
            setShowPictureSize(display.width, display.width * 3 / 4);
        } else {
            std::fprintf(stderr, "kelvarin: no %dx%d picture in this format: %s\n", display.width,
                         display.height, SDL_GetError());
        }
    }
    display.modeAnswered = display.modeAsked;
}

// Waits, with the mutex held, until done() or the caller's stop request.
template <typename Done>
void waitForUserInterface(std::unique_lock<std::mutex>& lock, int milliseconds, Done done) {
    ThreadRecord* self = currentThreadRecord();
    display.changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [&] { return done() || self->stopRequested.load(); });
}

void askUserInterface(std::unique_lock<std::mutex>& lock) {
    if (onSdlEventThread()) {
        lock.unlock();
        serviceDisplay();
        lock.lock();
    } else {
        nudgeUserInterface();
    }
}

bool setDisplayMode(int width, int height, int bitsPerPixel) {
    Uint32 format = pixelFormat(bitsPerPixel);
    if (format == SDL_PIXELFORMAT_UNKNOWN || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return false;
    int32_t pitch = (width * (bitsPerPixel / 8) + 3) & ~3;
    std::unique_lock<std::mutex> lock(display.mutex);
    if (!display.renderer) return false;  // the show window is gone
    display.width = width;
    display.height = height;
    display.pitch = pitch;
    display.format = format;
    for (std::vector<uint8_t>& surface : display.surfaces) surface.assign(size_t(pitch) * size_t(height), 0);
    display.back = 0;
    display.shown.assign(size_t(pitch) * size_t(height), 0);
    display.wantOpen = true;
    uint32_t request = ++display.modeAsked;
    askUserInterface(lock);
    waitForUserInterface(lock, maxModeWaitMs, [request] { return display.modeAnswered == request; });
    display.open = display.modeAnswered == request && display.modeOk;
    if (!display.open) {
        display.wantOpen = false;
        nudgeUserInterface();
    }
    return display.open;
}

bool lockBackBuffer(void** pixels, int32_t* pitch) {
    if (!display.open) return false;
    *pixels = display.surfaces[display.back].data();
    *pitch = display.pitch;
    return true;
}

bool flip() {
    if (!display.open) return false;
    std::unique_lock<std::mutex> lock(display.mutex);
    std::memcpy(display.shown.data(), display.surfaces[display.back].data(), display.shown.size());
    display.back ^= 1;
    if (!display.renderer) return true;  // the show window is gone: nobody to wait for
    uint32_t request = ++display.frameAsked;
    askUserInterface(lock);
    waitForUserInterface(lock, maxFlipWaitMs, [request] { return display.frameAnswered == request; });
    if (display.frameAnswered == request || currentThreadRecord()->stopRequested.load()) return true;
    // Not shown in time: the user-interface thread will show a later frame
    // in its place. Counted, and said, so that dropped frames are seen.
    ++platformCounters.flipsDropped;
    return false;
}

// Called by whichever thread releases the display object: the worker after
// a failure, the user-interface thread at shutdown once the worker has
// ended. The texture goes on the user-interface thread.
void closeDisplay() {
    std::unique_lock<std::mutex> lock(display.mutex);
    display.open = false;
    display.wantOpen = false;
    for (std::vector<uint8_t>& surface : display.surfaces) std::vector<uint8_t>().swap(surface);
    askUserInterface(lock);
}

}  // namespace

bool createShowRenderer(SDL_Window* window) {
    // The show's pixels are big and few: keep their edges sharp.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    display.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!display.renderer) display.renderer = SDL_CreateRenderer(window, -1, 0);
    if (!display.renderer) display.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    return display.renderer != nullptr;
}

void destroyShowRenderer() {
    std::lock_guard<std::mutex> lock(display.mutex);
    dropTexture();
    if (display.renderer) SDL_DestroyRenderer(display.renderer);
    display.renderer = nullptr;
    // A worker still waiting is answered: there is nothing to show on.
    display.modeAnswered = display.modeAsked;
    display.modeOk = false;
    display.frameAnswered = display.frameAsked;
    display.changed.notify_all();
}

void serviceDisplay() {
    if (!display.renderer) return;
    std::unique_lock<std::mutex> lock(display.mutex);
    if (display.modeAnswered != display.modeAsked) {
        answerModeRequest();
        display.changed.notify_all();
    }
    if (!display.wantOpen && display.texture) {
        dropTexture();
        lock.unlock();
        drawPicture();  // the desktop back: a black window until it goes
        return;
    }
    if (display.frameAnswered == display.frameAsked) return;
    uint32_t request = display.frameAsked;
    if (display.texture) SDL_UpdateTexture(display.texture, nullptr, display.shown.data(), display.pitch);
    lock.unlock();
    drawPicture();
    lock.lock();
    display.frameAnswered = request;
    display.changed.notify_all();
}

void presentBlack() {
    if (!display.renderer) return;
    SDL_SetRenderDrawColor(display.renderer, 0, 0, 0, 255);
    SDL_RenderClear(display.renderer);
    SDL_RenderPresent(display.renderer);
}

void repaintShowWindow() {
    if (display.renderer) drawPicture();
}

void wakeDisplayWaiters() {
    // Taking the mutex orders this after a waiter's last test of its
    // condition, so the notification cannot fall between test and sleep.
    { std::lock_guard<std::mutex> lock(display.mutex); }
    display.changed.notify_all();
}

void fillSdlDisplaySlots(PlatformBackend& backend) {
    backend.setDisplayMode = setDisplayMode;
    backend.lockBackBuffer = lockBackBuffer;
    backend.flip = flip;
    backend.closeDisplay = closeDisplay;
}
