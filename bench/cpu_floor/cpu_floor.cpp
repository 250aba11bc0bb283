// The floor under the show's processor use: the least any program pays to
// show a new 320x200 picture every 32 ms the way kelvarin shows its frames
// (a fullscreen-desktop window, nearest scaling to the largest 4:3
// rectangle, vsync requested, events waited for, the cursor hidden), with
// nothing computed. bench/cpu_ratio.sh runs it beside the show and compares.
// Usage: bench_cpu_floor [SECONDS]   (Escape or a close request ends it too)
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int pictureWidth = 320, pictureHeight = 200;
constexpr Uint32 frameMs = 32;

SDL_Rect pictureRect(SDL_Renderer* renderer) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_Rect r{0, 0, w, h};
    if (w * 3 > h * 4) r.w = h * 4 / 3;
    else r.h = w * 3 / 4;
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

// A new picture each time: a gradient that moves one step per frame.
void paint(std::vector<uint32_t>& pixels, uint32_t frame) {
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
            pixels[size_t(y) * pictureWidth + x] =
                0xFF000000u | (uint32_t(x + frame) & 0xFF) << 16 | (uint32_t(y + frame) & 0xFF) << 8;
}

}  // namespace

int main(int argc, char** argv) {
    Uint32 seconds = argc > 1 ? Uint32(std::strtoul(argv[1], nullptr, 10)) : 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bench_cpu_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) mode.w = 640, mode.h = 480;
    SDL_Window* window = SDL_CreateWindow("cpu floor", 0, 0, mode.w, mode.h,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, pictureWidth, pictureHeight)
                                    : nullptr;
    if (!texture) {
        std::fprintf(stderr, "bench_cpu_floor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_ShowCursor(SDL_DISABLE);
    std::vector<uint32_t> pixels(size_t(pictureWidth) * pictureHeight);
    Uint32 start = SDL_GetTicks(), next = start;
    for (uint32_t frame = 0;; ++frame) {
        paint(pixels, frame);
        SDL_UpdateTexture(texture, nullptr, pixels.data(), pictureWidth * 4);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_Rect r = pictureRect(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, &r);
        SDL_RenderPresent(renderer);
        next += frameMs;
        for (;;) {
            Uint32 now = SDL_GetTicks();
            if (seconds && now - start >= seconds * 1000) return 0;
            if (int(next - now) <= 0) break;
            SDL_Event event;
            if (!SDL_WaitEventTimeout(&event, int(next - now))) continue;
            if (event.type == SDL_QUIT) return 0;
            if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) return 0;
        }
    }
}
