// The viewer's overlay: see overlay.h. Not in the size build.
#ifndef KELVARIN_SIZE_BUILD
#include "platform/sdl/overlay.h"

#include "platform/show_status.h"

#include <cstdio>

namespace {

constexpr uint32_t panelColour = 0xB0000000;  // translucent black
constexpr uint32_t textColour = 0xFFFFFFFF;
constexpr uint32_t barFrameColour = 0xFF808080;
constexpr uint32_t barFillColour = 0xFFD4D0C8;
constexpr uint32_t sceneMarkColour = 0xFFFFC040;

// In font pixels: the space round the panel's contents and between the
// text line (one cell, 10 high) and the bar.
constexpr int panelPadding = 3;
constexpr int lineGap = 3;
constexpr int barHeight = 5;
constexpr int cellHeight = 10;

const char* const sceneNames[9] = {"Emblem",       "Tunnel flight", "Blob pool",     "Columns", "Glowing ball",
                                   "Cube trio",    "Light tunnel",  "Light pillars", "Finale"};

struct OverlayState {
    Uint32 until;  // SDL ticks at which the panel goes; 0: not shown
    SDL_Texture* texture;
    // The size the texture was made for; drawOverlay compares it with the picture to decide
    // whether the texture can be reused.
    int textureWidth, textureHeight;
    Canvas canvas;
};
OverlayState overlay;

}  // namespace

// At scale 1 this is 6 + 10 + 3 + 5 = 24 pixels; at scale 5 it is 120.
int overlayHeight(int scale) { return (2 * panelPadding + cellHeight + lineGap + barHeight) * scale; }

std::string overlayClock(uint32_t ms) {
    char text[16];
    const uint32_t seconds = ms / 1000;
    // Minutes are not carried into hours: 3,600,000 ms gives "60:00".
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    return text;
}

const char* overlaySceneName(int32_t scene) { return scene >= 0 && scene < 9 ? sceneNames[scene] : "?"; }

void composeOverlay(Canvas& canvas, int scale, const OverlayFacts& facts) {
    fillRect(canvas, 0, 0, canvas.width, canvas.height, panelColour);
    const int pad = panelPadding * scale;
    const std::string clock = overlayClock(facts.shownMs) + " / " + overlayClock(facts.showLengthMs);
    drawText(canvas, pad, pad, clock.c_str(), scale, textColour);
    char scene[40];
    std::snprintf(scene, sizeof scene, "%d %s", int(facts.scene) + 1, overlaySceneName(facts.scene));
    drawText(canvas, canvas.width - pad - textWidth(scene, scale), pad, scene, scale, textColour);

    const int barX = pad, barY = pad + (cellHeight + lineGap) * scale;
    const int barWidth = canvas.width - 2 * pad, barPixels = barHeight * scale;
    // A zero length would make `at` divide by zero, so the panel then holds its text only.
    if (barWidth <= 2 || facts.showLengthMs == 0) return;
    auto at = [&](uint32_t ms) {
        // Clamped to the show's length and multiplied in 64 bits, since ms times width can pass
        // 32. With a bar 300 wide, 30,000 ms of 120,000 lands 75 pixels in.
        return barX + int(int64_t(ms < facts.showLengthMs ? ms : facts.showLengthMs) * barWidth / facts.showLengthMs);
    };
    fillRect(canvas, barX, barY, at(facts.shownMs) - barX, barPixels, barFillColour);
    frameRect(canvas, barX, barY, barWidth, barPixels, barFrameColour);
    // Drawn last, so the marks lie over both fill and frame. Scene 0 gets none.
    for (int s = 1; s < 9; ++s) fillRect(canvas, at(facts.sceneStartMs[s]), barY, scale, barPixels, sceneMarkColour);
}

// The low bit is forced on because a deadline of 0 means "not shown"; it adds at most 1 ms.
void showOverlay() { overlay.until = (SDL_GetTicks() + overlayShownMs) | 1; }

uint32_t overlayMsLeft() {
    if (!overlay.until) return 0;
    // The signed difference survives the wrap of SDL's ticks: until 0x00000101 less now 0xFFFFFF01
    // is 512 ms left.
    const int32_t left = int32_t(overlay.until - SDL_GetTicks());
    if (left > 0) return uint32_t(left);
    // Forgotten once past, or after half the tick range the old deadline would look like a future
    // one.
    overlay.until = 0;
    return 0;
}

void drawOverlay(SDL_Renderer* renderer, const SDL_Rect& picture) {
    if (overlayMsLeft() == 0 || picture.w <= 0 || picture.h <= 0) return;
    // Whole font pixels only: a picture 1080 high gets scale 5, one 399 high gets 1.
    const int scale = picture.h >= 400 ? picture.h / 200 : 1;
    const int height = overlayHeight(scale);
    if (height > picture.h) return;
    if (!overlay.texture || overlay.textureWidth != picture.w || overlay.textureHeight != height) {
        dropOverlayTexture();
        overlay.texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, picture.w, height);
        // The pointer stays null here, so the next draw tries again.
        if (!overlay.texture) return;
        SDL_SetTextureBlendMode(overlay.texture, SDL_BLENDMODE_BLEND);
        overlay.textureWidth = picture.w;
        overlay.textureHeight = height;
    }
    OverlayFacts facts{};
    // Each load is atomic by itself, but the set is no snapshot: time and scene may come from
    // neighbouring frames.
    facts.shownMs = showStatus.shownMs.load(std::memory_order_relaxed);
    facts.scene = showStatus.shownScene.load(std::memory_order_relaxed);
    for (int s = 0; s < 9; ++s) facts.sceneStartMs[s] = showStatus.sceneStartMs[s].load(std::memory_order_relaxed);
    facts.showLengthMs = showStatus.showLengthMs.load(std::memory_order_relaxed);
    resizeCanvas(overlay.canvas, picture.w, height);
    composeOverlay(overlay.canvas, scale, facts);
    // The pitch is 4 bytes for each ARGB pixel, with no gap between the canvas's rows.
    SDL_UpdateTexture(overlay.texture, nullptr, overlay.canvas.pixels.data(), picture.w * 4);
    SDL_Rect place{picture.x, picture.y + picture.h - height, picture.w, height};
    SDL_RenderCopy(renderer, overlay.texture, nullptr, &place);
}

// Clearing the pointer makes a second call harmless and has the next draw create a new texture.
// Call it before the renderer is destroyed, as SDL frees a renderer's textures with it.
void dropOverlayTexture() {
    if (overlay.texture) SDL_DestroyTexture(overlay.texture);
    overlay.texture = nullptr;
}

#endif
