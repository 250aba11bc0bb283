// kelvarin.exe: the show on Windows, a program without a console window of
// its own. The same command line as on Linux; --help, --version and errors
// go to the console of the program that started it (a message box for a
// start-up error when there is none). The cache files are kept in the
// user's local application data folder, kelvarin\.
#include "app/common/program_arguments.h"
#include "app/common/standard_streams.h"
#include "app/show/show_options.h"
#include "base/dialog_ids.h"
#include "platform/backend.h"
#include "platform/win32/win32.h"
#include "shell/choices.h"
#include "shell/shell.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where the files go, after the shared usage lines.
const char* const usageTail =
    "With \"save`em all\" on, the generated music and textures are kept as cache files (out.xm,\n"
    "NN.tga, about 11 MB) in %LOCALAPPDATA%\\kelvarin\\, read back by later runs. Remove that\n"
    "folder to remove them; the next run makes them again. kelvarin-render.exe plays the show\n"
    "without a window.\n";

bool console = false;  // standard error reaches something

void sayAtStart(const char* line) { reportStartupError(line, console); }

}  // namespace

#ifdef KELVARIN_SIZE_BUILD
// The 64k program has no main: its entry point (entry_win32.cpp) calls this.
int runShow() {
#else
int main() {
#endif
    reopenClosedStandardStreams();
    console = attachParentConsole();
    // The command line as UTF-8 words, read by the same parser as on Linux.
    std::vector<std::string> words = programArguments(0, nullptr);
    std::vector<char*> argv = argumentPointers(words);
    ShowOptions options;
    if (int status = readShowCommandLine(int(words.size()), argv.data(), options, usageTail, sayAtStart); status >= 0)
        return status;
    enterShowCacheDirectory(options);
    WindowOptions window;
    window.windowed = options.windowed;
    window.scale = options.integerScale ? PictureScale::Integer : PictureScale::Fit;
    window.dialogPresets = dialogChoiceClicks(options.choices);
    if (options.skipDialog) window.dialogPresets.push_back(dialogOk);

    std::string whyNot;
    if (!installWin32Backend(window, whyNot)) {
        reportStartupError("kelvarin: " + whyNot, console);
        return 1;
    }
    int code = showExitStatus(WinMain(nullptr, nullptr, "", 0));
    closeWin32Backend();
    if (int dropped = platformCounters.flipsDropped.load())
        std::fprintf(stderr, "kelvarin: %d frames dropped: the screen did not take them within 100 ms\n", dropped);
    return code;
}
