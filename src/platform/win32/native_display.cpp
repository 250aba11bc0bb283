// The display on Windows: one mode with two surfaces in the mode's own pixel
// format, shown in the show window at 4:3 with black bars, scaled with
// nearest-neighbour sampling by GDI (StretchDIBits in COLORONCOLOR mode).
//
// The worker locks, fills and flips; only the user-interface thread paints
// into the window. So a flip copies the finished surface into `shown`, asks
// the user-interface thread to paint it and waits until it has (at most
// maxFlipWaitMs, never past a stop request); then it waits for the desktop
// compositor's next frame (DwmFlush), which keeps the show in step with the
// display without spinning. GDI needs no graphics driver (it runs in a
// virtual machine, a remote desktop and under Wine alike) and takes the
// three pixel formats as they are; a flip-model swap chain would need
// Direct3D for what is one picture copy a frame.
#include "platform/win32/native.h"
#include "platform/picture_fit.h"

#include <windows.h>
#include <dwmapi.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int maxFlipWaitMs = 100;

struct Display {
    bool open;
    int width, height, bitsPerPixel;
    int32_t pitch;
    std::vector<uint8_t> surfaces[2];
    int back;

    // Handed over under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> shown;
    bool haveShown;
    uint32_t frameAsked, frameAnswered;
    std::atomic<int> dropped;
};
Display display;

// The picture in the client area (platform/picture_fit.h).
RECT pictureRect(int w, int h) {
    PictureRect r = fitPicture(w, h, display.width, nativeOptions().scale == Win32Scale::Integer);
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

struct DibInfo {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

void fillBlack(HDC dc, int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) return;
    RECT r{left, top, right, bottom};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// Called with the mutex held.
void paint(HDC dc) {
    HWND window = reinterpret_cast<HWND>(nativeShowWindowHandle());
    RECT client;
    if (!window || !GetClientRect(window, &client)) return;
    int w = client.right, h = client.bottom;
    if (!display.haveShown || display.shown.empty()) {
        fillBlack(dc, 0, 0, w, h);
        return;
    }
    RECT r = pictureRect(w, h);
    fillBlack(dc, 0, 0, w, r.top);
    fillBlack(dc, 0, r.bottom, w, h);
    fillBlack(dc, 0, r.top, r.left, r.bottom);
    fillBlack(dc, r.right, r.top, w, r.bottom);
    DibInfo info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = display.width;
    info.header.biHeight = -display.height;  // top row first
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(display.bitsPerPixel);
    info.header.biCompression = display.bitsPerPixel == 16 ? BI_BITFIELDS : BI_RGB;
    if (display.bitsPerPixel == 16) {
        info.masks[0] = 0xF800;  // 5-6-5 in a little-endian word
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, display.width, display.height,
                  display.shown.data(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
}

void paintNow() {
    HWND window = reinterpret_cast<HWND>(nativeShowWindowHandle());
    if (!window) return;
    HDC dc = GetDC(window);
    if (!dc) return;
    paint(dc);
    ReleaseDC(window, dc);
    GdiFlush();
}

}  // namespace

bool nativeSetDisplayMode(int width, int height, int bitsPerPixel) {
    if ((bitsPerPixel != 32 && bitsPerPixel != 24 && bitsPerPixel != 16) || width <= 0 || height <= 0 ||
        width > 4096 || height > 4096)
        return false;
    if (!nativeShowWindowHandle()) return false;  // the show window is gone
    int32_t pitch = (width * (bitsPerPixel / 8) + 3) & ~3;
    {
        std::lock_guard<std::mutex> lock(display.mutex);
        display.width = width;
        display.height = height;
        display.bitsPerPixel = bitsPerPixel;
        display.pitch = pitch;
        for (std::vector<uint8_t>& surface : display.surfaces) surface.assign(size_t(pitch) * size_t(height), 0);
        display.back = 0;
        display.shown.assign(size_t(pitch) * size_t(height), 0);
        display.haveShown = false;
        display.open = true;
    }
    // The user-interface thread fits a window of its own to the picture and
    // shows it black until the first frame.
    if (onUserInterfaceThread()) {
        nativeServiceDisplay();
    } else {
        std::lock_guard<std::mutex> lock(display.mutex);
        ++display.frameAsked;
    }
    nativeNudgeUserInterface();
    return true;
}

bool nativeLockBackBuffer(void** pixels, int32_t* pitch) {
    if (!display.open) return false;
    *pixels = display.surfaces[display.back].data();
    *pitch = display.pitch;
    return true;
}

void nativeUnlockBackBuffer() {}

bool nativeFlip() {
    if (!display.open) return false;
    std::unique_lock<std::mutex> lock(display.mutex);
    std::memcpy(display.shown.data(), display.surfaces[display.back].data(), display.shown.size());
    display.haveShown = true;
    display.back ^= 1;
    if (!nativeShowWindowHandle()) return true;  // the show window is gone: nobody to wait for
    uint32_t request = ++display.frameAsked;
    if (onUserInterfaceThread()) {
        lock.unlock();
        nativeServiceDisplay();
        return true;
    }
    nativeNudgeUserInterface();
    display.changed.wait_for(lock, std::chrono::milliseconds(maxFlipWaitMs), [request] {
        return display.frameAnswered - request < 0x80000000u || nativeHooks().stopRequested();
    });
    bool shown = display.frameAnswered - request < 0x80000000u;
    lock.unlock();
    if (!shown && !nativeHooks().stopRequested()) {
        ++display.dropped;
        return false;
    }
    DwmFlush();  // the compositor's next frame: in step with the display
    return true;
}

void nativeCloseDisplay() {
    std::lock_guard<std::mutex> lock(display.mutex);
    display.open = false;
    display.haveShown = false;
    for (std::vector<uint8_t>& surface : display.surfaces) std::vector<uint8_t>().swap(surface);
    display.frameAsked++;
    nativeNudgeUserInterface();
}

void nativeServiceDisplay() {
    std::unique_lock<std::mutex> lock(display.mutex);
    if (display.frameAnswered == display.frameAsked) return;
    uint32_t request = display.frameAsked;
    int width = display.width;
    lock.unlock();
    if (width > 0) nativeSetPictureSize(width, width * 3 / 4);
    lock.lock();
    paintNow();
    display.frameAnswered = request;
    display.changed.notify_all();
}

void nativePaintPicture(uintptr_t deviceContext) {
    std::lock_guard<std::mutex> lock(display.mutex);
    paint(reinterpret_cast<HDC>(deviceContext));
}

void nativeWakeDisplayWaiters() {
    { std::lock_guard<std::mutex> lock(display.mutex); }
    display.changed.notify_all();
}

int nativeFlipsDropped() { return display.dropped.load(); }
