// SDL opens the sound device through ALSA's library, which it loads at run
// time. Without a sound card that library prints a screen of its own
// configuration errors before SDL gives its verdict (SDL_GetError), which
// the sound device reports in one line. ALSA's own switch for this is its
// error handler: one that prints nothing is set here, through the same
// library SDL will load (one copy per process, so SDL's calls use it too).
// Without the library there is nothing to quiet.
#include "platform/sdl/internal.h"

#include <dlfcn.h>

namespace {

using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void quietAlsaErrors() {
    // Kept open for the rest of the run: the handler lives in the library.
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
    if (set) set(ignoreAlsaError);
}
