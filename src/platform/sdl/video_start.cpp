// SDL's start and end for the show program: its video started quietly,
// with a check that it found a display a user can see, and shut down after
// the backend is closed.
#include "platform/sdl/sdl.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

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

bool startSdlVideo(std::string& whyNot) {
    // Signals keep their usual effect: SDL would turn them into a quit
    // request, which the dialog would take for "nop" and the show for Escape.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (initVideoQuietly() != 0) {
        whyNot = SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || invisibleDriver(driver)) {
        whyNot = driver ? std::string("SDL found only its ") + driver + " video driver" : "no video driver";
        const char* display = std::getenv("DISPLAY");
        whyNot += display && *display ? std::string(", DISPLAY=") + display + " did not open" : ", DISPLAY is not set";
        SDL_Quit();
        return false;
    }
    return true;
}

void quitSdl() { SDL_Quit(); }
