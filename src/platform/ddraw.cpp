// DirectDraw over the backend: one object, one mode, a primary surface with
// one attached back buffer. Releasing the DirectDraw object closes the
// display, which gives the screen back to the desktop.
#include "platform/backend.h"

// Turns the program's DirectDraw calls into calls on activeBackend(), answering with DD_OK or
// DDERR_GENERIC. A caller creates the first object, queries it for the second interface, sets a
// mode and only then creates the surfaces; each frame is drawn between Lock and Unlock of the back
// buffer and shown by Flip on the primary. The mode's size and whether one is set are shared by
// all objects through `objects`.
const GUID IID_IDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};

namespace {

bool sameGuid(const GUID& a, const GUID& b) {
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i]) return false;
    return true;
}

struct DisplayObjects {
    bool modeSet;
    int width, height;
};
DisplayObjects objects;

}  // namespace

HRESULT DirectDrawCreate(const GUID*, IDirectDraw** directDraw, void*) {
    if (!directDraw) return DDERR_GENERIC;
    *directDraw = new IDirectDraw{};
    return DD_OK;
}

HRESULT IDirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
    return window && flags == (DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) ? DD_OK : DDERR_GENERIC;
}

HRESULT IDirectDraw::QueryInterface(const GUID& iid, void** object) {
    // The new object keeps no link to this one, so each needs its own Release.
    if (!object || !sameGuid(iid, IID_IDirectDraw2)) return DDERR_GENERIC;
    *object = new IDirectDraw2{};
    return DD_OK;
}

DWORD IDirectDraw::Release() {
    // Clearing the flag keeps a later Release from closing the same display again.
    if (objects.modeSet) {
        activeBackend().closeDisplay();
        objects.modeSet = false;
        ++platformCounters.displaysClosed;
    }
    delete this;
    return 0;
}

HRESULT IDirectDraw2::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD, DWORD) {
    // The backend is asked first, so a refused mode leaves the recorded size and flag unchanged.
    if (!activeBackend().setDisplayMode(int(width), int(height), int(bitsPerPixel))) return DDERR_GENERIC;
    objects.modeSet = true;
    objects.width = int(width);
    objects.height = int(height);
    ++platformCounters.displayModesSet;
    return DD_OK;
}

HRESULT IDirectDraw2::CreateSurface(const DDSURFACEDESC* desc, IDirectDrawSurface** surface, void*) {
    if (!desc || !surface || !objects.modeSet) return DDERR_GENERIC;
    if (!(desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) || desc->dwBackBufferCount != 1) return DDERR_GENERIC;
    // Element 0 is the primary, element 1 its back buffer. GetAttachedSurface's step to the next
    // element and the delete[] in Release both depend on this layout.
    auto* primary = new IDirectDrawSurface[2]{};
    primary[1].isBackBuffer = true;
    *surface = primary;
    return DD_OK;
}

DWORD IDirectDraw2::Release() {
    delete this;
    return 0;
}

BOOL IDirectDrawSurface::IsLost() { return FALSE; }
HRESULT IDirectDrawSurface::Restore() { return DD_OK; }

HRESULT IDirectDrawSurface::GetAttachedSurface(const DDSCAPS* caps, IDirectDrawSurface** surface) {
    if (isBackBuffer || !caps || !surface || !(caps->dwCaps & DDSCAPS_BACKBUFFER)) return DDERR_GENERIC;
    *surface = this + 1;  // the back buffer lives right after its primary
    return DD_OK;
}

HRESULT IDirectDrawSurface::Lock(void*, DDSURFACEDESC* desc, DWORD, void*) {
    if (!isBackBuffer || locked || !desc) return DDERR_GENERIC;
    void* pixels = nullptr;
    int32_t pitch = 0;
    // `locked` is set only after the backend agrees, so a failed lock can simply be tried again.
    if (!activeBackend().lockBackBuffer(&pixels, &pitch)) return DDERR_GENERIC;
    locked = true;
    desc->lpSurface = pixels;
    // Lines must be stepped by this pitch, not by the visible width: the headless backend gives
    // 640 * 2 + 16 = 1296 bytes for 640 pixels of 16 bits.
    desc->lPitch = pitch;
    desc->dwWidth = DWORD(objects.width);
    desc->dwHeight = DWORD(objects.height);
    return DD_OK;
}

HRESULT IDirectDrawSurface::Unlock(void*) {
    if (!locked) return DDERR_GENERIC;
    activeBackend().unlockBackBuffer();
    locked = false;
    return DD_OK;
}

HRESULT IDirectDrawSurface::Flip(IDirectDrawSurface*, DWORD) {
    if (isBackBuffer) return DDERR_GENERIC;
    return activeBackend().flip() ? DD_OK : DDERR_GENERIC;
}

DWORD IDirectDrawSurface::Release() {
    if (isBackBuffer) return 0;  // released with its primary
    // Frees both surfaces, so a back buffer pointer obtained earlier is invalid from here on.
    delete[] this;
    return 0;
}
