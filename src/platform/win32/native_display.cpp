// The display on Windows: one mode with two surfaces in the mode's own pixel
// format, shown in the show window at 4:3 with black bars, scaled with
// nearest-neighbour sampling by GDI (StretchDIBits in COLORONCOLOR mode).
//
// The worker locks, fills and flips; only the user-interface thread paints
// into the window. The surfaces and the flip's wait for the user-interface
// thread are the platform core's hand-off (platform/frame_handoff.h); a
// flip the user-interface thread has painted then waits for the desktop
// compositor's next frame (DwmFlush), which keeps the show in step with the
// display without spinning. GDI needs no graphics driver (it runs in a
// virtual machine, a remote desktop and under Wine alike) and takes the
// three pixel formats as they are; a flip-model swap chain would need
// Direct3D for what is one picture copy a frame.
#include "platform/win32/native.h"
#include "platform/frame_handoff.h"
#include "platform/picture_fit.h"

#include <windows.h>
#include <dwmapi.h>

#include <atomic>

namespace {

constexpr int maxFlipWaitMs = 100;

bool stopRequested() { return nativeHooks().stopRequested(); }

FrameHandOff handOff{onUserInterfaceThread, nativeNudgeUserInterface, nativeServiceDisplay, stopRequested};
std::atomic<int> dropped;

// The picture in the client area (platform/picture_fit.h).
RECT pictureRect(int w, int h) {
    PictureRect r = fitPicture(w, h, handOff.width, nativeOptions().scale == PictureScale::Integer);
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
    if (!handOff.haveShown || handOff.shown.empty()) {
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
    info.header.biWidth = handOff.width;
    info.header.biHeight = -handOff.height;  // top row first
    info.header.biPlanes = 1;
    info.header.biBitCount = WORD(handOff.bytesPerPixel * 8);
    info.header.biCompression = handOff.bytesPerPixel == 2 ? BI_BITFIELDS : BI_RGB;
    if (handOff.bytesPerPixel == 2) {
        info.masks[0] = 0xF800;  // 5-6-5 in a little-endian word
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, handOff.width, handOff.height,
                  handOff.shown.data(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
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
    if (!displayModeSupported(width, height, bitsPerPixel)) return false;
    PlatformLock lock(handOff.mutex);
    if (!handOff.screen) return false;  // the show window is gone
    handOffMakeSurfaces(handOff, width, height, bitsPerPixel);
    handOff.open = true;
    // The user-interface thread fits a window of its own to the picture and
    // shows it black until the first frame.
    handOffAsk(handOff, lock);
    return true;
}

bool nativeLockBackBuffer(void** pixels, int32_t* pitch) { return handOffLockBack(handOff, pixels, pitch); }

void nativeUnlockBackBuffer() {}

bool nativeFlip() {
    switch (handOffFlip(handOff, maxFlipWaitMs)) {
    case FlipResult::NotOpen: return false;
    case FlipResult::Dropped: ++dropped; return false;
    case FlipResult::Presented: DwmFlush(); break;  // the compositor's next frame: in step with the display
    case FlipResult::Kept: break;
    }
    return true;
}

void nativeCloseDisplay() { handOffClose(handOff); }

void nativeDisplayWindow(bool present) { handOffSetScreen(handOff, present); }

void nativeServiceDisplay() {
    PlatformLock lock(handOff.mutex);
    uint32_t request;
    if (!handOffPending(handOff, &request)) return;
    int width = handOff.width;
    lock.unlock();
    if (width > 0) nativeSetPictureSize(width, width * 3 / 4);
    lock.lock();
    paintNow();
    handOffAnswer(handOff, request);
}

void nativePaintPicture(uintptr_t deviceContext) {
    std::lock_guard<PlatformMutex> lock(handOff.mutex);
    paint(reinterpret_cast<HDC>(deviceContext));
}

void nativeWakeDisplayWaiters() { handOffWake(handOff); }

int nativeFlipsDropped() { return dropped.load(); }
