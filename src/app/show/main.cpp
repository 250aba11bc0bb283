// kelvarin: the show on this machine's display and sound. The dialog asks
// for the display mode, the sound rate and the two options; the command
// line can preset them (and skip the dialog), choose a window instead of
// the full screen, and say where the cache files go. Without a display it
// says so and points to kelvarin-render, which plays the show without one.
#include "app/common/standard_streams.h"
#ifndef KELVARIN_SIZE_BUILD
#include "app/pictures/screen_picture.h"
#endif
#include "app/show/show_options.h"
#include "base/dialog_ids.h"
#include "platform/backend.h"
#include "platform/sdl/sdl.h"
#include "shell/choices.h"
#include "shell/shell.h"

#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    ShowOptions options;
    if (int status = readShowCommandLine(argc, argv, options, usageTail, sayOnStandardError); status >= 0)
        return status;
    enterShowCacheDirectory(options);
    WindowOptions sdl;
    sdl.windowed = options.windowed;
    sdl.scale = options.integerScale ? PictureScale::Integer : PictureScale::Fit;
    sdl.dialogPresets = dialogChoiceClicks(options.choices);
    if (options.skipDialog) sdl.dialogPresets.push_back(dialogOk);
#ifndef KELVARIN_SIZE_BUILD
    sdl.writePicture = writePictureInPicturesFolder;
#endif

    std::string whyNot;
    if (!startSdlVideo(whyNot)) return noDisplay(whyNot);
    if (!installSdlBackend(sdl, whyNot)) {
        std::fprintf(stderr, "kelvarin: %s\n", whyNot.c_str());
        quitSdl();
        return 1;
    }
    int code = showExitStatus(WinMain(nullptr, nullptr, "", 0));
    closeSdlBackend();
    quitSdl();
    if (int dropped = platformCounters.flipsDropped.load())
        std::fprintf(stderr, "kelvarin: %d frames dropped: the screen did not take them within 100 ms\n", dropped);
    return code;
}
