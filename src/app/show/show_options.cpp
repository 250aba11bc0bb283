/*
 * Turns the words of the command line into a ShowOptions, settles whether the cache can be used,
 * and works out the final exit status. The options are rows of a table, each pairing a word with a
 * routine and the variable it writes; the verdict of readCommandLine then becomes either -1 or a
 * status to end with. The order matters to main: the cache step may still change choices.noCache,
 * so it comes before the choices are turned into dialog presets.
 */
#include "app/show/show_options.h"

#include "app/common/command_line.h"
#include "cache/cache_dir.h"
#include "platform/backend.h"
#include "kelvarin_version.h"

#include <cstdio>

namespace {

// Adjacent literals join into one string, so the conditionals can drop lines from its middle.
// Nothing ties this text to the option table below: a new option needs both.
const char* const usageHead =
    "usage: kelvarin [--window | --fullscreen] [--scale fit|integer] [--mode WxH[xBPP]] [--rate HZ]\n"
    "                [--interlaced] [--no-cache] [--no-dialog] [--cache-dir DIR] [--threads N]\n"
    "                [--help] [--version]\n"
#ifndef KELVARIN_SIZE_BUILD
    // The size build has the synopsis only; man kelvarin has the rest.
    "\n"
    "Plays the show: a dialog for the display mode, the sound rate and two options, then about\n"
    "three and a half minutes of pictures and music. Escape (or closing the window) ends it;\n"
    "Alt+Enter or F11 switches between full screen and a window at any time. Space pauses and\n"
    "plays on; Left and Right go 10 s back and ahead; Page Up and Page Down go to the start of the\n"
    "previous and the next scene, 1 to 9 to a scene's start, Home to the start of the show. Every\n"
    "frame and sound after them is the one the show plays there without them; a panel with the\n"
    "time and the scene shows for 2 s after each.\n"
#ifndef _WIN32
    "F12 writes the picture on the screen as kelvarin-MMSS.mmm.png into $XDG_PICTURES_DIR, else\n"
    "~/Pictures, else the home folder, never over a file, and says where.\n"
#endif
    "\n"
    "  --window, --fullscreen  start in a window, or covering the screen (the default)\n"
    "  --scale fit|integer     fill the largest 4:3 rectangle (the default), or the largest\n"
    "                          whole multiple of the picture, centred\n"
    "  --mode WxH[xBPP]        preset the display mode: 320x200 (the default), 320x240,\n"
    "                          640x480 or 800x600, optionally x32 (the default), x24 or x16\n"
    "  --rate HZ               preset the sound rate: 44100 (the default), 22050, 11025, 0 (mute)\n"
    "  --interlaced            preset \"interlaced\" on\n"
    "  --no-cache              preset \"save`em all\" off: generate everything, save nothing\n"
    "  --no-dialog             start the show with these choices, without the dialog\n"
    "  --cache-dir DIR         keep the cache files in DIR\n"
    "  --threads N             make the instruments and textures on N threads, 1 to 16\n"
    "                          (default: the processors this process may use, at most 16)\n"
    "  --help, --version       this text, or the version, and nothing else\n"
    "\n"
#endif
    ;

// The void pointer must be a DialogChoices, as the --mode row passes; the compiler cannot check
// the pairing.
bool takeMode(const char* value, void* choices) {
    return parseModeChoice(value, *static_cast<DialogChoices*>(choices));
}
bool takeRate(const char* value, void* choices) {
    return parseRateChoice(value, *static_cast<DialogChoices*>(choices));
}

}  // namespace

int readShowCommandLine(int argc, char** argv, ShowOptions& o, const char* usageTail, void (*say)(const char* line)) {
    // Opposite options share one flag, so they cannot leave contradictory state. The values of
    // --scale are rows of their own, both words in one name. Unlike the rest, --threads writes a
    // global, not o. The cache directory stays a pointer into argv, so on Windows the words vector
    // in main must outlive o.
    const CommandLineOption options[] = {
        {"--window", nullptr, setCommandLineFlag, &o.windowed},
        {"--fullscreen", nullptr, clearCommandLineFlag, &o.windowed},
        {"--scale", "fit or integer", nullptr, nullptr},
        {"--scale fit", nullptr, clearCommandLineFlag, &o.integerScale},
        {"--scale integer", nullptr, setCommandLineFlag, &o.integerScale},
        {"--mode", modeChoiceValues, takeMode, &o.choices},
        {"--rate", rateChoiceValues, takeRate, &o.choices},
        {"--interlaced", nullptr, setCommandLineFlag, &o.choices.interlaced},
        {"--no-cache", nullptr, setCommandLineFlag, &o.choices.noCache},
        {"--no-dialog", nullptr, setCommandLineFlag, &o.skipDialog},
        {"--cache-dir", "a directory", takeCommandLineWord, &o.cacheDirectory},
        {"--threads", threadCountValues, takeThreadCount, &startupThreads},
    };
    CommandLine line = {options, int(sizeof options / sizeof options[0]), nullptr, nullptr, {}};
    switch (readCommandLine(argc, argv, line)) {
    // Negative, since both mains end on a status >= 0.
    case CommandLineVerdict::run: return -1;
    case CommandLineVerdict::help:
        std::fputs(usageHead, stdout);
#ifndef KELVARIN_SIZE_BUILD
        // fputs, not printf: %LOCALAPPDATA% in the Windows tail would be read as a conversion.
        std::fputs(usageTail, stdout);
#else
        (void)usageTail;
#endif
        break;
    case CommandLineVerdict::version: std::printf("kelvarin %s\n", KELVARIN_VERSION); break;
    case CommandLineVerdict::refused: {
        // The added text takes 10 + 13 = 23 characters, so 32 spare bytes hold even the longest
        // refusal.
        char said[sizeof line.refusal + 32];
        std::snprintf(said, sizeof said, "kelvarin: %s (try --help)", line.refusal);
        // The line has no newline and lives on this stack frame: say must add the one and not keep
        // the other.
        say(said);
        return 2;
    }
    }
    // Out before the program returns (on Windows, into the console it
    // attached at the start).
    std::fflush(stdout);
    return 0;
}

void enterShowCacheDirectory(ShowOptions& o) {
    // With "save`em all" off and no dialog to turn it back on, nothing is
    // read or saved: no cache directory is made. Without one to be had, the
    // dialog starts with "save`em all" off.
    if (o.choices.noCache && o.skipDialog) return;
    // A failure here is not fatal: the show goes on without saving.
    if (!enterCacheDirectory(o.cacheDirectory ? o.cacheDirectory : "", "kelvarin", o.choices.noCache))
        o.choices.noCache = true;
}

int showExitStatus(int winMainCode) {
    // A failing code from WinMain is kept: 0 with one message box gives 1, but 3 with one stays 3.
    return winMainCode == 0 && platformCounters.messageBoxes.load() > 0 ? 1 : winMainCode;
}
