// Where the 64k program starts (the Windows size build): it links no C
// run-time start-up code, so the system, or the stub that unpacked it,
// calls showEntry with nothing made ready. It runs the static initialisers
// (the run-time's start-up would), the show, and ends the process with the
// show's status once the C library's streams are written out; the static
// destructors are left to the process's end, as nothing they free outlives
// it.
#include <windows.h>

#include <cstdio>

extern "C" void __main();  // the static initialisers, once (libgcc)
int runShow();             // main_win32.cpp

// What the static initialisers register to run at the exit (the
// destructors of static objects): the run-time's start-up keeps that list,
// and without it there is none to keep. Nothing registered needs to run:
// the process's end frees what they would free.
extern "C" int atexit(void (*)()) { return 0; }

extern "C" [[noreturn]] void showEntry() {
    __main();
    int status = runShow();
    std::fflush(nullptr);
    ExitProcess(UINT(status));
}
