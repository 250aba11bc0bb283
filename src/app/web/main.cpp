// The show in a browser page: the web backend, the cache directory in the
// browser's storage (the page mounts it as /kelvarin and fills it from
// storage before main runs), then the show as on the desktop. The page
// reads the demo clock, the running scene and whether the music came from
// the stored out.xm through the exports below.
#include "music/music_cache.h"
#include "platform/backend.h"
#include "platform/web/web.h"
#include "shell/shell.h"
#include "timeline/clock.h"
#include "timeline/stats.h"

#include <emscripten.h>
#include <unistd.h>

#include <cstdio>

extern "C" {
EMSCRIPTEN_KEEPALIVE uint32_t klvDemoClockMs() { return clockElapsedMs(); }
EMSCRIPTEN_KEEPALIVE int32_t klvDrivenScene() { return drivenScene; }
EMSCRIPTEN_KEEPALIVE int32_t klvMusicFromCache() { return musicStartup.fromCache ? 1 : 0; }
}

int main() {
    // "save`em all" reads and writes out.xm and NN.tga in the current
    // directory, as on the desktop; here that is the stored directory.
    if (chdir("/kelvarin") != 0) std::fputs("kelvarin: no stored cache directory, the files stay in memory\n", stderr);
    installWebBackend();
    int code = WinMain(nullptr, nullptr, "", 0);
    // As on the desktop: after "video..." or "audio..." the show did not play.
    if (code == 0 && platformCounters.messageBoxes.load() > 0) code = 1;
    endWebShow(code);
    return code;
}
