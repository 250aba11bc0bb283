// What an interrupted run (Ctrl-C, kill, a closed terminal) takes with it:
// the temporaries of its outputs and the programs it started. The handler
// is installed for SIGINT, SIGTERM and SIGHUP only where the signal's
// disposition was the default: a signal the caller chose to ignore (nohup,
// `trap '' TERM`) stays ignored, whatever the run writes. On Windows the
// runtime's own handling is kept (a stale temporary goes with the next run).
//
// The handler calls only async-signal-safe routines. It reads what is
// held through atomic slots; a path must stay alive (and unchanged) while
// it is held, and a program's pid is released while the program is still
// unreaped, so the handler never signals a pid given to another process.
// When it is done it ends the program by the same signal, with the default
// disposition, so the caller sees the signal as it would without us.
#pragma once

// Installs the handler (at most once). Call before anything is held.
void catchInterrupts();

// Holds a temporary's path for removal on an interrupt, and at the exit of
// the program should it still be held then; returns the slot to release
// (-1 when every slot is taken: the temporary then goes with the next run).
int holdTemporary(const char* path);
void releaseTemporary(int slot);

// Holds a started program, killed (and reaped) on an interrupt.
int holdProgram(int pid);
void releaseProgram(int slot);

// A line said on standard error when an interrupt arrives (it must stay
// alive); null for none.
void setInterruptLine(const char* line);

// True once an interrupt has arrived: a failure seen from then on is its
// consequence (a started program that got the same signal), not its own.
bool interruptArrived();

// Removes what is still held: for a program's end by _Exit.
void removeHeldTemporaries();
