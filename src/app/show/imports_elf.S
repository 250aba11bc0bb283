// The size build's imports from SDL and the maths library, resolved when
// the program starts instead of by the dynamic linker: each routine the
// program calls there is a jump through a slot here, and resolveImports
// (imports.cpp) fills the slots from one list of names with dlopen and
// dlsym. The dynamic linker's way costs each routine a symbol, its
// version, a relocation, a PLT entry and a GOT slot (and each library its
// name and version records); here it costs its name and one 8-byte jump,
// all the jumps alike. The program is not linked with SDL at all, so an
// SDL routine missing from this list is an undefined reference at the
// link; a maths routine missing from it is imported from libm as before,
// which the size report shows.
//
// Layout: klv_import_names is a library's file name, then the names of
// its routines, then an empty name; an empty library name ends the list.
// A name that starts with @ is a version, for the names after it.
// Slot i belongs to the i-th routine name; the jumps sit 8 bytes apart as
// the slots do, so every jump's displacement is the same.
#if defined(__x86_64__) && defined(__linux__)

        .section .rodata.klv_import_names,"a"
        .globl klv_import_names
klv_import_names:

        .bss
        .balign 8
        .globl klv_import_slots
klv_import_slots:

        .text
        .balign 8
klv_import_jumps:

// library FILE ... end_library: the routines between them come from FILE.
.macro library file
        .section .rodata.klv_import_names,"a"
        .asciz "\file"
.endm
.macro end_library
        .section .rodata.klv_import_names,"a"
        .byte 0
.endm

// version NAME: the routines after it are taken in that version of the
// library's interface, the one this program was built against (as the
// dynamic linker would), not whatever a newer library makes the default.
.macro version name
        .section .rodata.klv_import_names,"a"
        .asciz "@\name"
.endm

// import NAME: the routine's name in the list, its slot, and NAME as a
// jump through the slot.
.macro import name
        .section .rodata.klv_import_names,"a"
        .asciz "\name"
        .bss
        .quad 0
        .text
        .globl \name
        .hidden \name  // never exported: the libraries keep their own
        .type \name, @function
\name:
        jmp *(klv_import_slots + (. - klv_import_jumps))(%rip)
        .balign 8, 0xcc
        .size \name, 8
.endm

        library libSDL2-2.0.so.0
        import SDL_CloseAudioDevice
        import SDL_CreateRGBSurfaceWithFormatFrom
        import SDL_CreateRenderer
        import SDL_CreateTexture
        import SDL_CreateWindow
        import SDL_Delay
        import SDL_DestroyRenderer
        import SDL_DestroyTexture
        import SDL_DestroyWindow
        import SDL_FreeSurface
        import SDL_GetAudioDeviceStatus
        import SDL_GetCurrentVideoDriver
        import SDL_GetDesktopDisplayMode
        import SDL_GetError
        import SDL_GetGlobalMouseState
        import SDL_GetRendererOutputSize
        import SDL_GetTicks
        import SDL_GetWindowFlags
        import SDL_GetWindowID
        import SDL_GetWindowPosition
        import SDL_GetWindowSize
        import SDL_GetWindowSurface
        import SDL_HideWindow
        import SDL_Init
        import SDL_InitSubSystem
        import SDL_LockAudioDevice
        import SDL_OpenAudioDevice
        import SDL_PauseAudioDevice
        import SDL_PeepEvents
        import SDL_PollEvent
        import SDL_PushEvent
        import SDL_Quit
        import SDL_QuitSubSystem
        import SDL_RaiseWindow
        import SDL_RegisterEvents
        import SDL_RenderClear
        import SDL_RenderCopy
        import SDL_RenderPresent
        import SDL_SetHint
        import SDL_SetRenderDrawColor
        import SDL_SetSurfaceBlendMode
        import SDL_SetTextureBlendMode
        import SDL_SetWindowBordered
        import SDL_SetWindowFullscreen
        import SDL_SetWindowPosition
        import SDL_SetWindowResizable
        import SDL_SetWindowSize
        import SDL_ShowCursor
        import SDL_ShowWindow
        import SDL_ThreadID
        import SDL_UnlockAudioDevice
        import SDL_UpdateTexture
        import SDL_UpdateWindowSurface
        import SDL_UpperBlit
        import SDL_WaitEvent
        end_library

        library libm.so.6
        version GLIBC_2.2.5
        import asin
        import atan2
        import cos
        import fesetenv
        import floor
        import floorl
        import fmodl
        import ldexp
        import lround
        import nearbyint
        import nearbyintf
        import sin
        import sincos
        import tanh
        version GLIBC_2.29
        import exp
        import exp2
        import pow
        end_library

        // The C library's, but for the few that run before the slots are
        // filled: its entry (__libc_start_main), what resolveImports calls
        // (dlopen, dlsym, dlerror, strlen, fprintf, _Exit), and stdout and
        // stderr, which are data.
        library libc.so.6
        version GLIBC_2.2.5
        import __cxa_atexit
        import __errno_location
        import abort
        import access
        import calloc
        import chdir
        import close
        import closedir
        import dup
        import dup2
        import exit
        import fflush
        import flock
        import fputc
        import fputs
        import free
        import getenv
        import getpid
        import kill
        import malloc
        import memchr
        import memcmp
        import memmove
        import mkdir
        import nanosleep
        import open64
        import opendir
        import printf
        import pthread_mutex_lock
        import pthread_mutex_unlock
        import read
        import readdir64
        import rename
        import snprintf
        import strchr
        import strcmp
        import strcpy
        import strerror
        import strncmp
        import strrchr
        import strstr
        import strtoll
        import time
        import unlink
        import vfprintf
        import vsnprintf
        import write
        version GLIBC_2.3.2
        import pthread_cond_broadcast
        import pthread_cond_wait
        version GLIBC_2.17
        import clock_gettime
        version GLIBC_2.28
        import fcntl64
        version GLIBC_2.33
        import fstat64
        import lstat64
        import stat64
        version GLIBC_2.34
        import pthread_cond_clockwait
        import pthread_create
        import pthread_join
        end_library

        .section .rodata.klv_import_names,"a"
        .byte 0         // the end of the list

        .section .note.GNU-stack,"",@progbits
#endif
