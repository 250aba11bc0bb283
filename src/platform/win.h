// The subset of the Windows programming interface that the show calls, under
// its Windows names, with the arguments and effects the show relies on. The
// operations are implemented in platform/*.cpp over the active backend
// (platform/backend.h): SDL2 for the real show, a virtual-time simulation for
// kelvarin-render and the tests. Nothing here is copied from any system header.
#pragma once

#include <cstdint>

using BOOL = int32_t;
using UINT = uint32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using LONG = int32_t;
using BYTE = uint8_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using HRESULT = int32_t;
using MMRESULT = uint32_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct WindowRecord;
struct ThreadRecord;
struct WaveDevice;
using HWND = WindowRecord*;
using HANDLE = ThreadRecord*;
using HINSTANCE = void*;
using HBRUSH = void*;
using HWAVEOUT = WaveDevice*;

// ---- messages --------------------------------------------------------------
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_APP = 0x8000;  // the first of the program's own messages

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;  // Page Up
constexpr WPARAM VK_NEXT = 0x22;   // Page Down
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_F12 = 0x7B;
// The keys 0..9 are their characters, '0' (0x30) to '9'.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr int SW_SHOW = 5;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int BLACK_BRUSH = 4;
constexpr UINT MB_OK = 0;

inline WORD LOWORD(WPARAM w) { return WORD(w & 0xFFFF); }
inline WORD HIWORD(WPARAM w) { return WORD((w >> 16) & 0xFFFF); }

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    void* hIcon;
    void* hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// ---- window, dialog and message loop (user32, gdi32) --------------------------
// A class registration and one popup window are all the show makes. The
// dialog template is found by name: "Dlgbox" is the only one (shell/dialog_resource.cpp).
WORD RegisterClassA(const WNDCLASSA* windowClass);
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, void* menu, HINSTANCE instance, void* param);
BOOL ShowWindow(HWND window, int command);
int GetSystemMetrics(int index);
HBRUSH GetStockObject(int object);
INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
// Gives a dialog's control new text, drawn in place of its template's. The
// layer keeps the pointer, not a copy: the text must outlive the dialog.
BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
int ShowCursor(BOOL show);

// ---- threads, lock and sleep (kernel32) ----------------------------------------
using THREAD_START_ROUTINE = DWORD (*)(void* parameter);
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

struct CRITICAL_SECTION {
    void* impl;  // owned by the platform layer
};

HANDLE CreateThread(void* security, uint32_t stackSize, THREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId);
BOOL SetThreadPriority(HANDLE thread, int priority);
// Ends a thread before any display object is released. Our form is a stop
// request that the thread polls (threadStopRequested), followed by a wait for
// the thread to return: it never interrupts a thread inside displayLock.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
// Waits for a thread to return (the only wait the show makes on a thread,
// so only INFINITE is supported); then CloseHandle frees its record. Unlike
// Sleep, the wait holds even while the caller's own stop is requested.
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
DWORD WaitForSingleObject(HANDLE thread, DWORD milliseconds);
BOOL CloseHandle(HANDLE thread);
void Sleep(DWORD milliseconds);
// A thread that only computes (the start-up's job pool), asked for with
// this creation flag: it runs at once beside every other thread, outside
// any schedule the backend keeps for the show's threads (the headless
// virtual clock does not see it), so it must not sleep, wait on the layer,
// take a critical section or touch a device. threadStopRequested on it is
// its maker's: it stops when the thread that made it is asked to. A backend
// that cannot run one
// (the page's fibers) refuses: CreateThread returns null. WaitForSingleObject
// on it is a plain join.
constexpr DWORD CREATE_COMPUTE_ONLY = 0x40000000u;
// Gives the rest of the calling system thread's time slice to another ready
// one; for a wait on compute threads, which no schedule of the layer sees.
BOOL SwitchToThread();
// How many processors this process may run on (its affinity where the
// system says), 1 where the backend does not know.
DWORD GetActiveProcessorCount();
void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// Our additions to the thread services. threadStopRequested is true once the
// calling thread has been asked to end (TerminateThread); every long-running
// loop of the worker polls it and returns. While it is true, Sleep and
// idleWait return at once. idleWait is the pause inside a busy wait on the
// clock: on real hardware a sleep until the clock can have moved (1 ms at
// most), one virtual millisecond headless.
bool threadStopRequested();
void idleWait();

// ---- DirectDraw ---------------------------------------------------------------
// Plain records whose operations forward to the backend; they carry the
// methods the show calls, by the names the show calls them.
constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_GENERIC = int32_t(0x80004005u);
constexpr DWORD DDSCL_FULLSCREEN = 0x01;
constexpr DWORD DDSCL_EXCLUSIVE = 0x10;
constexpr DWORD DDSD_CAPS = 0x01;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
constexpr DWORD DDSCAPS_BACKBUFFER = 0x04;
constexpr DWORD DDSCAPS_COMPLEX = 0x08;
constexpr DWORD DDSCAPS_FLIP = 0x10;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDLOCK_WAIT = 0x01;
constexpr DWORD DDFLIP_WAIT = 0x01;

struct GUID {
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};
extern const GUID IID_IDirectDraw2;

struct DDSCAPS {
    DWORD dwCaps;
};

// The surface description, with the fields the show reads or writes. The
// show zero-fills it and sets dwSize to 108 (its size on the original
// system) before each use.
struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    void* lpSurface;
    DDSCAPS ddsCaps;
};

struct IDirectDrawSurface {
    BOOL IsLost();
    HRESULT Restore();
    HRESULT GetAttachedSurface(const DDSCAPS* caps, IDirectDrawSurface** surface);
    HRESULT Lock(void* rect, DDSURFACEDESC* desc, DWORD flags, void* event);
    HRESULT Unlock(void* surfaceData);
    HRESULT Flip(IDirectDrawSurface* target, DWORD flags);
    DWORD Release();
    bool isBackBuffer;
    bool locked;
};

struct IDirectDraw2 {
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags);
    HRESULT CreateSurface(const DDSURFACEDESC* desc, IDirectDrawSurface** surface, void* outer);
    DWORD Release();
};

struct IDirectDraw {
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    HRESULT QueryInterface(const GUID& iid, void** object);
    DWORD Release();
};

HRESULT DirectDrawCreate(const GUID* driver, IDirectDraw** directDraw, void* outer);

// ---- waveform audio output (winmm) -----------------------------------------------
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;  // the device has gone (unplugged)
constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr DWORD CALLBACK_NULL = 0;
constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_BEGINLOOP = 0x04;
constexpr DWORD WHDR_ENDLOOP = 0x08;
constexpr UINT TIME_BYTES = 0x0004;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct WAVEHDR {
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    uintptr_t dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    uintptr_t reserved;
};

struct MMTIME {
    UINT wType;
    DWORD cb;  // the byte position, for TIME_BYTES
};

// The sound devices there are to play on: 0 when none can be opened now,
// else 1. The backend finds out as "ok" would, opening the default device
// at 44100 Hz and closing it again, playing nothing and saying nothing.
UINT waveOutGetNumDevs();
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, uintptr_t callback,
                     uintptr_t instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
// Plays the header's buffer; with WHDR_BEGINLOOP|WHDR_ENDLOOP and dwLoops
// 0xFFFFFFFF it loops that one buffer until waveOutReset.
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
// The byte position played since waveOutWrite; it keeps counting across loops.
// MMSYSERR_NODRIVER once the device has gone away: it plays no more.
MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT size);
MMRESULT waveOutReset(HWAVEOUT device);
// The position stops and the listener hears silence until waveOutRestart;
// a paused device stays paused through waveOutReset and waveOutWrite.
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
MMRESULT waveOutClose(HWAVEOUT device);
// Our addition: the show has finished writing new sound into the playing
// looping buffer. A device that copies the buffer on a thread of its own
// (the SDL callback) acquires what this releases before each copy, so it
// never reads a block that is still being written without ordering.
MMRESULT waveOutPublish(HWAVEOUT device);

// ---- multimedia timer (winmm) ----------------------------------------------------
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};

using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, uintptr_t user, uintptr_t reserved1,
                                uintptr_t reserved2);

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, uintptr_t user, UINT event);
MMRESULT timeKillEvent(UINT timerId);

// ---- dialog resources ---------------------------------------------------------------
// A dialog template as the resource compiler would hold it: positions and
// sizes in dialog units, controls in template order. The program defines
// its resources in dialogResources (shell/dialog_resource.cpp); DialogBoxParamA
// finds a template there by name.
// The web page's dialog (src/platform/web/library.js, klv.controlKind)
// numbers the kinds the same way: web.control_kinds_agree checks it.
enum class ControlKind : uint8_t { PushButton, GroupBox, AutoRadioButton, AutoCheckBox, StaticText };

constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
constexpr DWORD DS_SETFONT = 0x40u;
constexpr DWORD WS_EX_TOOLWINDOW = 0x80u;
constexpr DWORD WS_EX_RIGHT = 0x1000u;

struct DialogControl {
    ControlKind kind;
    int id;  // -1 for none
    const char* caption;
    int x, y, width, height;
    DWORD style;
    DWORD exStyle;
};

struct DialogTemplate {
    const char* name;
    int x, y, width, height;
    const char* caption;
    const char* fontName;
    int fontPointSize;
    DWORD style;
    DWORD exStyle;
    const DialogControl* controls;
    int controlCount;
};

extern const DialogTemplate* const dialogResources[];
extern const int dialogResourceCount;
