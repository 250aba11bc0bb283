// kelvarin's command line, the same on every system: the options that
// preset the dialog, choose a window and the scale, and say where the cache
// files go; and the move into the cache directory. Each system's main()
// gives its own usage lines about where the files go and where its
// messages go, and hands the window choices to its backend.
#pragma once

#include "shell/choices.h"

#include <string>

struct ShowOptions {
    bool windowed = false;      // --window; the default covers the screen
    bool integerScale = false;  // --scale integer; the default fits
    DialogChoices choices;
    bool skipDialog = false;
    std::string cacheDirectory;  // empty: the per-user default
};

enum class ShowParse { Run, Done, Bad };

// Reads the options (--name VALUE or --name=VALUE). --help prints the usage
// with usageTail after it (the system's lines on where the files go) and
// --version the version, on standard output; a refused option is one line
// given to say ("kelvarin: ... (try --help)").
ShowParse parseShowOptions(int argc, char** argv, ShowOptions& o, const char* usageTail,
                           void (*say)(const char* line));

// The show reads and writes its cache files in the current directory, so
// the program moves into the cache directory. When there is none to be
// had, the show still runs: it generates everything and saves nothing, and
// says so once on standard error.
void enterShowCacheDirectory(ShowOptions& o);
