// kelvarin: the show on this machine's display and sound. No options: the
// dialog asks for everything. Without a display it says so and points to
// kelvarin-render, which plays the show without one.
#include "platform/sdl/sdl.h"
#include "shell/settings.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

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

int main() {
    // Signals keep their usual effect: SDL would turn them into a quit
    // request, which the dialog (it has no close button) would ignore.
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
    if (!installSdlBackend(whyNot)) {
        std::fprintf(stderr, "kelvarin: %s\n", whyNot.c_str());
        SDL_Quit();
        return 1;
    }
    int code = WinMain(nullptr, nullptr, "", 0);
    closeSdlBackend();
    SDL_Quit();
    return code;
}
