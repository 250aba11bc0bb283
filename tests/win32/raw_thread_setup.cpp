// What raw_thread_textures_test.cpp needs of the layer, in a file of its
// own: the layer's names (platform/win.h) and the system's (<windows.h>)
// cannot meet in one file.
#include "display/present.h"
#include "platform/win.h"

// The display lock the progress frames take (without a display, presentFrame
// skips them), as the show's WinMain makes it.
void prepareTextureRunWithoutDisplay() { InitializeCriticalSection(&displayLock); }
