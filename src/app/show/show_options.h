// kelvarin's command line, the same on every system: the options that
// preset the dialog, choose a window and the scale, and say where the cache
// files go; and the move into the cache directory. Each system's main()
// gives its own usage lines about where the files go and where its
// messages go, and hands the window choices to its backend.
#pragma once

#include "shell/choices.h"

struct ShowOptions {
    bool windowed = false;      // --window; the default covers the screen
    bool integerScale = false;  // --scale integer; the default fits
    DialogChoices choices;
    bool skipDialog = false;
    const char* cacheDirectory = nullptr;  // --cache-dir, a word of argv; null: the per-user default
};

// Reads the options (app/common/command_line.h). Returns -1 when the show
// is to run, otherwise the status to end with at once: 0 after --help (the
// usage with usageTail after it, the system's lines on where the files go)
// or --version, said on standard output; 2 after a refused option, one line
// given to say ("kelvarin: ... (try --help)").
int readShowCommandLine(int argc, char** argv, ShowOptions& o, const char* usageTail, void (*say)(const char* line));

// The show reads and writes its cache files in the current directory, so
// the program moves into the cache directory (enterCacheDirectory), unless
// the options leave the cache out of use and no dialog can turn it on.
// Without a cache directory "save`em all" starts off.
void enterShowCacheDirectory(ShowOptions& o);

// The status the show ends with, from WinMain's: 1 when it did not play.
// The show's only message boxes are its failures ("video...": the mode was
// refused; "audio...": no sound device opened), and a run that showed one
// ends with 1 on every system.
int showExitStatus(int winMainCode);
