// kelvarin: the show on this machine's display and sound. The dialog asks
// for the display mode, the sound rate and the two options; the command
// line can preset them (and skip the dialog), choose a window instead of
// the full screen, and say where the cache files go. Without a display it
// says so and points to kelvarin-render, which plays the show without one.
#include "app/common/standard_streams.h"
#include "app/show/show_options.h"
#include "platform/backend.h"
#include "platform/sdl/sdl.h"
#include "shell/choices.h"
#include "shell/shell.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Where the files go, after the shared usage lines.
const char* const usageTail =
    "With \"save`em all\" on, the generated music and textures are kept as cache files (out.xm,\n"
    "NN.tga, about 11 MB) in $XDG_CACHE_HOME/kelvarin/ (by default ~/.cache/kelvarin/), read\n"
    "back by later runs. Remove that directory to remove them; the next run makes them again.\n"
    "Without a display, kelvarin-render plays the show.\n"
    ;

void sayOnStandardError(const char* line) { std::fprintf(stderr, "%s\n", line); }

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
    reopenClosedStandardStreams();
    ShowOptions options;
    switch (parseShowOptions(argc, argv, options, usageTail, sayOnStandardError)) {
    case ShowParse::Done: return 0;
    case ShowParse::Bad: return 2;
    case ShowParse::Run: break;
    }
    // With "save`em all" off and no dialog to turn it back on, nothing is
    // read or saved: no cache directory is made.
    if (!(options.choices.noCache && options.skipDialog)) enterShowCacheDirectory(options);
    SdlShowOptions sdl;
    sdl.windowed = options.windowed;
    sdl.scale = options.integerScale ? SdlScale::Integer : SdlScale::Fit;
    sdl.dialogPresets = dialogChoiceClicks(options.choices);
    if (options.skipDialog) sdl.dialogPresets.push_back(1005);  // "ok"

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
    if (!installSdlBackend(sdl, whyNot)) {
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
