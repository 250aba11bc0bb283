#include "app/show/show_options.h"

#include "cache/cache_dir.h"
#include "cache/cache_files.h"
#include "kelvarin_version.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char* const usageHead =
    "usage: kelvarin [--window | --fullscreen] [--scale fit|integer] [--mode WxH[xBPP]] [--rate HZ]\n"
    "                [--interlaced] [--no-cache] [--no-dialog] [--cache-dir DIR] [--help] [--version]\n"
#ifndef KELVARIN_SIZE_BUILD
    // The size build has the synopsis only; man kelvarin has the rest.
    "\n"
    "Plays the show: a dialog for the display mode, the sound rate and two options, then about\n"
    "three and a half minutes of pictures and music. Escape (or closing the window) ends it;\n"
    "Alt+Enter or F11 switches between full screen and a window at any time.\n"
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
    "  --help, --version       this text, or the version, and nothing else\n"
    "\n"
#endif
    ;

bool is(const char* option, const char* name) { return std::strcmp(option, name) == 0; }

// One line, in printf's form, to say; and the refusal.
void (*sayLine)(const char*) = nullptr;
[[gnu::format(printf, 1, 2)]] ShowParse refuse(const char* format, ...) {
    char line[512];
    int used = std::snprintf(line, sizeof line, "kelvarin: ");
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line + used, sizeof line - size_t(used), format, arguments);
    va_end(arguments);
    size_t length = std::strlen(line);
    std::snprintf(line + length, sizeof line - length, " (try --help)");
    sayLine(line);
    return ShowParse::Bad;
}

}  // namespace

ShowParse parseShowOptions(int argc, char** argv, ShowOptions& o, const char* usageTail,
                           void (*say)(const char* line)) {
    sayLine = say;
    for (int i = 1; i < argc; ++i) {
        // --name=VALUE is --name VALUE: the name is copied out (an option
        // name longer than the buffer is unknown in any case).
        char name[24];
        const char* option = argv[i];
        const char* attached = nullptr;
        if (const char* equals = std::strchr(option, '='); option[0] == '-' && option[1] == '-' && equals) {
            size_t length = size_t(equals - option);
            if (length >= sizeof name) return refuse("unknown option: %s", option);
            std::memcpy(name, option, length);
            name[length] = 0;
            option = name;
            attached = equals + 1;
        }
        const bool takesValue = is(option, "--scale") || is(option, "--mode") || is(option, "--rate") ||
                                is(option, "--cache-dir");
        if (attached && !takesValue) return refuse("option %s takes no value", option);
        if (is(option, "--help") || is(option, "-h")) {
            std::fputs(usageHead, stdout);
#ifndef KELVARIN_SIZE_BUILD
            std::fputs(usageTail, stdout);
#else
            (void)usageTail;
#endif
            return ShowParse::Done;
        } else if (is(option, "--version")) {
            std::printf("kelvarin %s\n", KELVARIN_VERSION);
            return ShowParse::Done;
        } else if (is(option, "--window")) {
            o.windowed = true;
        } else if (is(option, "--fullscreen")) {
            o.windowed = false;
        } else if (is(option, "--interlaced")) {
            o.choices.interlaced = true;
        } else if (is(option, "--no-cache")) {
            o.choices.noCache = true;
        } else if (is(option, "--no-dialog")) {
            o.skipDialog = true;
        } else if (takesValue) {
            if (!attached && i + 1 >= argc) return refuse("option %s needs a value", option);
            const char* value = attached ? attached : argv[++i];
            const char* expected = nullptr;  // set when the value is refused
            if (is(option, "--scale")) {
                if (is(value, "fit")) o.integerScale = false;
                else if (is(value, "integer")) o.integerScale = true;
                else expected = "fit or integer";
            } else if (is(option, "--mode")) {
                if (!parseModeChoice(value, o.choices)) expected = modeChoiceValues;
            } else if (is(option, "--rate")) {
                if (!parseRateChoice(value, o.choices)) expected = rateChoiceValues;
            } else if (*value) {
                o.cacheDirectory = value;
            } else {
                expected = "a directory";
            }
            if (expected) return refuse("bad value for %s: '%s' (%s)", option, value, expected);
        } else {
            return refuse("unknown option: %s", option);
        }
    }
    return ShowParse::Run;
}

void enterShowCacheDirectory(ShowOptions& o) {
    std::string problem;
    std::string path = cacheDirectoryPath(o.cacheDirectory, problem);
    bool usable = !path.empty() && prepareCacheDirectory(path, problem);
    // One that takes no files may still hold a cache: it is read.
    bool readOnly = !usable && !path.empty() && readableCacheDirectory(path);
    std::string reason;
    if ((usable || readOnly) && !enterDirectory(path, reason)) {
        problem = "cannot enter " + path + ": " + reason;
        usable = readOnly = false;
    }
    if (usable) return;
    if (readOnly) {
        if (!o.choices.noCache)
            std::fprintf(stderr, "kelvarin: the cache files are read, nothing new is saved: %s\n", problem.c_str());
        keepCacheFilesAsTheyAre(true);
        return;
    }
    if (!o.choices.noCache)
        std::fprintf(stderr, "kelvarin: nothing will be saved, everything is generated: %s\n", problem.c_str());
    o.choices.noCache = true;
    // The dialog's box may still be checked: with no directory of its own
    // the cache stays out of use, so that nothing lands in the current one.
    turnCacheFilesOff(true);
}
