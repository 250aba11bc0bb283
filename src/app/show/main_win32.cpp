// kelvarin.exe: the show on Windows, a program without a console window of
// its own. The same command line as on Linux; --help, --version and errors
// go to the console of the program that started it (a message box for a
// start-up error when there is none). The cache files are kept in the
// user's local application data folder, kelvarin\.
#include "kelvarin_version.h"
#include "cache/cache_dir.h"
#include "cache/cache_files.h"
#include "platform/backend.h"
#include "platform/win32/win32.h"
#include "shell/choices.h"
#include "shell/shell.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const usage =
    "usage: kelvarin [--window | --fullscreen] [--scale fit|integer] [--mode WxH[xBPP]] [--rate HZ]\n"
    "                [--interlaced] [--no-cache] [--no-dialog] [--cache-dir DIR] [--help] [--version]\n"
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
    "NN.tga, about 11 MB) in %LOCALAPPDATA%\\kelvarin\\, read back by later runs. Remove that\n"
    "folder to remove them; the next run makes them again. kelvarin-render.exe plays the show\n"
    "without a window.\n";

struct ShowOptions {
    Win32ShowOptions window;
    DialogChoices choices;
    bool skipDialog = false;
    std::string cacheDirectory;  // empty: the per-user default
};

enum class Parsed { Run, Done, Bad };

struct Output {
    bool console;  // standard error reaches something
};
Output output;

Parsed refuse(const std::string& message) {
    reportStartupError("kelvarin: " + message + " (try --help)", output.console);
    return Parsed::Bad;
}

Parsed parseOptions(const std::vector<std::string>& args, ShowOptions& o) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& option = args[i];
        const char* value = nullptr;
        auto needValue = [&]() {
            if (i + 1 >= args.size()) return false;
            value = args[++i].c_str();
            return true;
        };
        auto bad = [&](const char* what) {
            return refuse("bad value for " + option + ": '" + std::string(value) + "' (" + what + ")");
        };
        if (option == "--help" || option == "-h") {
            std::fputs(usage, stdout);
            return Parsed::Done;
        } else if (option == "--version") {
            std::printf("kelvarin %s\n", KELVARIN_VERSION);
            return Parsed::Done;
        } else if (option == "--window") {
            o.window.windowed = true;
        } else if (option == "--fullscreen") {
            o.window.windowed = false;
        } else if (option == "--interlaced") {
            o.choices.interlaced = true;
        } else if (option == "--no-cache") {
            o.choices.noCache = true;
        } else if (option == "--no-dialog") {
            o.skipDialog = true;
        } else if (option == "--scale" || option == "--mode" || option == "--rate" || option == "--cache-dir") {
            if (!needValue()) return refuse("option " + option + " needs a value");
            if (option == "--scale") {
                if (std::strcmp(value, "fit") == 0) o.window.scale = Win32Scale::Fit;
                else if (std::strcmp(value, "integer") == 0) o.window.scale = Win32Scale::Integer;
                else return bad("fit or integer");
            } else if (option == "--mode") {
                if (!parseModeChoice(value, o.choices)) return bad(modeChoiceValues);
            } else if (option == "--rate") {
                if (!parseRateChoice(value, o.choices)) return bad(rateChoiceValues);
            } else {
                if (!*value) return bad("a directory");
                o.cacheDirectory = value;
            }
        } else {
            return refuse("unknown option: " + option);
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

}  // namespace

int main() {
    output.console = attachParentConsole();
    ShowOptions options;
    switch (parseOptions(win32Arguments(), options)) {
    case Parsed::Done: std::fflush(stdout); return 0;
    case Parsed::Bad: return 2;
    case Parsed::Run: break;
    }
    // With "save`em all" off and no dialog to turn it back on, nothing is
    // read or saved: no cache directory is made.
    if (!(options.choices.noCache && options.skipDialog)) enterCacheDirectory(options);
    options.window.dialogPresets = dialogChoiceClicks(options.choices);
    if (options.skipDialog) options.window.dialogPresets.push_back(1005);  // "ok"

    std::string whyNot;
    if (!installWin32Backend(options.window, whyNot)) {
        reportStartupError("kelvarin: " + whyNot, output.console);
        return 1;
    }
    int code = WinMain(nullptr, nullptr, "", 0);
    closeWin32Backend();
    if (int dropped = platformCounters.flipsDropped.load())
        std::fprintf(stderr, "kelvarin: %d frames dropped: the screen did not take them within 100 ms\n", dropped);
    return code;
}
