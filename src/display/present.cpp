// The frame presenter: the DirectDraw objects, opened once, guarded by
// displayLock in every call, released once however often releaseDisplay
// runs.
#include "display/present.h"

#include "base/settings.h"
#include "timeline/clock.h"

#include <cstring>

// Opens an exclusive full-screen mode with one back buffer, then shows each frame by locking that
// buffer, converting the picture line by line into the mode's pixel format, unlocking and
// flipping. Clearing and presenting share the same locking helper, which yields null once the
// surfaces are gone, so a call after release draws nothing. The worker must have set bytesPerPixel
// and doubleWidth before the first frame, because nothing here derives them from the mode.
DisplayState displayState;

namespace {

// Indexed by bytes per pixel: 16 bits gives entry 2, 32 bits entry 4. Entries 0 and 1 have no
// converter.
void (*const lineConverters[])(uint8_t*, const uint32_t*, int32_t) = {
    nullptr, nullptr, convertLine16, convertLine24, convertLine32,
};

// Restores lost surfaces and locks the whole back buffer; called with
// displayLock held. Returns the back buffer, or null when it cannot be
// locked (the frame is then skipped).
IDirectDrawSurface* lockBackBuffer(DDSURFACEDESC* desc) {
    IDirectDrawSurface* primary = displayState.primarySurface;
    if (!primary) return nullptr;
    // Restore regains a lost surface's memory but not its picture. Its result is not tested here,
    // since a surface that stays unusable makes a later step fail and return null.
    if (primary->IsLost()) primary->Restore();
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* back = nullptr;
    if (primary->GetAttachedSurface(&caps, &back) != DD_OK || !back) return nullptr;
    if (back->IsLost()) back->Restore();
    std::memset(desc, 0, sizeof *desc);
    desc->dwSize = 108;
    if (back->Lock(nullptr, desc, DDLOCK_WAIT, nullptr) != DD_OK || !desc->lpSurface) return nullptr;
    return back;
}

}  // namespace

int32_t openDisplay(HWND window, int32_t width, int32_t height, int32_t bitsPerPixel) {
    EnterCriticalSection(&displayLock);
    // Each step runs only if those before it succeeded, so no interface pointer is used before it
    // has been filled in.
    bool ok = DirectDrawCreate(nullptr, &displayState.directDraw, nullptr) == DD_OK;
    ok = ok && displayState.directDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) == DD_OK;
    ok = ok && displayState.directDraw->QueryInterface(IID_IDirectDraw2,
                                                        reinterpret_cast<void**>(&displayState.directDraw2)) == DD_OK;
    ok = ok && displayState.directDraw2->SetDisplayMode(DWORD(width), DWORD(height), DWORD(bitsPerPixel), 0, 0) ==
                   DD_OK;
    if (ok) {
        DDSURFACEDESC desc{};
        desc.dwSize = 108;
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.dwBackBufferCount = 1;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        ok = displayState.directDraw2->CreateSurface(&desc, &displayState.primarySurface, nullptr) == DD_OK;
    }
    LeaveCriticalSection(&displayLock);
    if (ok) return 1;
    // A partly completed open is undone here: releaseDisplay tests each pointer and takes the lock
    // itself.
    releaseDisplay();
    return 0;
}

void clearBackBuffer() {
    EnterCriticalSection(&displayLock);
    DDSURFACEDESC desc;
    if (IDirectDrawSurface* back = lockBackBuffer(&desc)) {
        std::memset(desc.lpSurface, 0, size_t(settings.height) * size_t(desc.lPitch));
        back->Unlock(desc.lpSurface);
    }
    LeaveCriticalSection(&displayLock);
}

#ifndef KELVARIN_SIZE_BUILD
bool presentationHeld;
#endif

void presentFrame(const uint32_t* frame) {
#ifndef KELVARIN_SIZE_BUILD
    if (presentationHeld) return;
#endif
    EnterCriticalSection(&displayLock);
    DDSURFACEDESC desc;
    if (IDirectDrawSurface* back = lockBackBuffer(&desc)) {
        int32_t lines = settings.height;
        auto* destination = static_cast<uint8_t*>(desc.lpSurface);
        if (settings.height >= 600) {
            // 800x600 shows the 640x480 picture centred: 80 pixels and 60
            // lines of border that are never written.
            lines = 480;
            destination += 60 * desc.lPitch + 80 * displayState.bytesPerPixel;
        }
        // Any other depth leaves convert null: no line is written, but the buffer is still
        // unlocked and flipped.
        void (*convert)(uint8_t*, const uint32_t*, int32_t) =
            settings.bitsPerPixel == 16 || settings.bitsPerPixel == 24 || settings.bitsPerPixel == 32
                ? lineConverters[settings.bitsPerPixel / 8]
                : nullptr;
        for (int32_t i = 0; i < lines; ++i) {
            const uint32_t* source = frame + (i * 200) / lines * frameWidth;
            // With interlacing on, odd lines keep what the buffer already held; destination still
            // moves on by a full pitch.
            if (convert && (settings.interlaced == 0 || (i & 1) == 0))
                convert(destination, source, displayState.doubleWidth);
            destination += desc.lPitch;
        }
        // The unlock has to precede the flip, as DirectDraw does not flip a locked surface.
        back->Unlock(desc.lpSurface);
        displayState.primarySurface->Flip(nullptr, DDFLIP_WAIT);
    }
    LeaveCriticalSection(&displayLock);
}

void releaseDisplay() {
    // Runs on every call, even when the display has already been released.
    stopClock();
    if (displayState.released == 1) return;
    EnterCriticalSection(&displayLock);
    if (displayState.primarySurface) {
        displayState.primarySurface->Release();
        displayState.primarySurface = nullptr;
    }
    if (displayState.directDraw2) {
        displayState.directDraw2->Release();
        displayState.directDraw2 = nullptr;
    }
    if (displayState.directDraw) {
        displayState.directDraw->Release();
        displayState.directDraw = nullptr;
    }
    LeaveCriticalSection(&displayLock);
    displayState.released = 1;
}
