// kelvarin: the show on this machine's display and sound. The dialog asks
// for the display mode, the sound rate and the two options; the command
// line can preset them (and skip the dialog), choose a window instead of
// the full screen, and say where the cache files go. Without a display it
// says so and points to kelvarin-render, which plays the show without one.
#include "kelvarin_version.h"
#include "platform/backend.h"
#include "cache/cache_dir.h"
#include "cache/cache_files.h"
#include "platform/sdl/sdl.h"
#include "shell/choices.h"
#include "shell/shell.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const usage =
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
    "With \"save`em all\" on, the generated music and textures are kept as cache files (out.xm,\n"
    "NN.tga, about 11 MB) in $XDG_CACHE_HOME/kelvarin/ (by default ~/.cache/kelvarin/), read\n"
    "back by later runs. Remove that directory to remove them; the next run makes them again.\n"
    "Without a display, kelvarin-render plays the show.\n"
#endif
    ;

struct ShowOptions {
    SdlShowOptions sdl;
    DialogChoices choices;
    bool skipDialog = false;
    std::string cacheDirectory;  // empty: the per-user default
};

enum class Parsed { Run, Done, Bad };

// One line on standard error, in printf's form, and the refusal.
[[gnu::format(printf, 1, 2)]] Parsed refuse(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("kelvarin: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputs(" (try --help)\n", stderr);
    va_end(arguments);
    return Parsed::Bad;
}

bool is(const char* option, const char* name) { return std::strcmp(option, name) == 0; }

Parsed parseOptions(int argc, char** argv, ShowOptions& o) {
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
            std::fputs(usage, stdout);
            return Parsed::Done;
        } else if (is(option, "--version")) {
            std::printf("kelvarin %s\n", KELVARIN_VERSION);
            return Parsed::Done;
        } else if (is(option, "--window")) {
            o.sdl.windowed = true;
        } else if (is(option, "--fullscreen")) {
            o.sdl.windowed = false;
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
                if (is(value, "fit")) o.sdl.scale = SdlScale::Fit;
                else if (is(value, "integer")) o.sdl.scale = SdlScale::Integer;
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
    return Parsed::Run;
}

// The show reads and writes its cache files in the current directory, so
// the program runs inside the cache directory. When there is none to be
// had, the show still runs: it generates everything and saves nothing, and
// says so once.
void enterCacheDirectory(ShowOptions& o) {
    std::string problem;
    std::string path = cacheDirectoryPath(o.cacheDirectory, problem);
    bool usable = !path.empty() && prepareCacheDirectory(path, problem);
    // One that takes no files may still hold a cache: it is read.
    bool readOnly = !usable && !path.empty() && readableCacheDirectory(path);
    if ((usable || readOnly) && chdir(path.c_str()) != 0) {
        problem = "cannot enter " + path + ": " + std::strerror(errno);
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

int noDisplay(const std::string& why) {
    std::fprintf(stderr, "kelvarin: no display available (%s); kelvarin-render plays the show without one\n",
                 why.c_str());
    return 1;
}

// SDL falls back to drivers that show nothing when there is no display;
// they count as a display only when the user asked for them by name.
bool invisibleDriver(const char* driver) {
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || !std::strstr(asked, driver);
}

// While SDL looks for a display, the libraries it probes print their own
// complaints (a missing Wayland runtime directory, for one); SDL's verdict
// comes back through SDL_GetError, so their output is dropped.
int initVideoQuietly() {
    std::fflush(stderr);
    int saved = dup(2);
    int sink = open("/dev/null", O_WRONLY);
    if (saved >= 0 && sink >= 0) dup2(sink, 2);
    int result = SDL_Init(SDL_INIT_VIDEO);
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    if (sink >= 0) close(sink);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    ShowOptions options;
    switch (parseOptions(argc, argv, options)) {
    case Parsed::Done: return 0;
    case Parsed::Bad: return 2;
    case Parsed::Run: break;
    }
    // With "save`em all" off and no dialog to turn it back on, nothing is
    // read or saved: no cache directory is made.
    if (!(options.choices.noCache && options.skipDialog)) enterCacheDirectory(options);
    options.sdl.dialogPresets = dialogChoiceClicks(options.choices);
    if (options.skipDialog) options.sdl.dialogPresets.push_back(1005);  // "ok"

    // Signals keep their usual effect: SDL would turn them into a quit
    // request, which the dialog would take for "nop" and the show for Escape.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (initVideoQuietly() != 0) return noDisplay(SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || invisibleDriver(driver)) {
        std::string why = driver ? std::string("SDL found only its ") + driver + " video driver" : "no video driver";
        const char* display = std::getenv("DISPLAY");
        why += display && *display ? std::string(", DISPLAY=") + display + " did not open" : ", DISPLAY is not set";
        SDL_Quit();
        return noDisplay(why);
    }
    std::string whyNot;
    if (!installSdlBackend(options.sdl, whyNot)) {
        std::fprintf(stderr, "kelvarin: %s\n", whyNot.c_str());
        SDL_Quit();
        return 1;
    }
    int code = WinMain(nullptr, nullptr, "", 0);
    // The show's only message boxes are its failures ("video...": the mode
    // was refused; "audio...": no sound device): the show did not play.
    if (code == 0 && platformCounters.messageBoxes.load() > 0) code = 1;
    closeSdlBackend();
    SDL_Quit();
    if (int dropped = platformCounters.flipsDropped.load())
        std::fprintf(stderr, "kelvarin: %d frames dropped: the screen did not take them within 100 ms\n", dropped);
    return code;
}
