// Descriptors 0, 1 and 2 as every program expects them. A program started
// with one of them closed (`2>&-`) would otherwise get it back from its
// first open: the WAV or the index would then be descriptor 2, and every
// message would go into it. So each program's main begins by opening the
// null device on any of the three that is closed, before it opens anything
// else; on Windows a standard handle that is missing (a program started
// without a console) is the NUL device in the same way.
#pragma once

#ifdef _WIN32
// In standard_streams_win32.cpp (the C runtime's descriptor calls).
void reopenClosedStandardStreams();
#else
#include <fcntl.h>
#include <unistd.h>

inline void reopenClosedStandardStreams() {
    // open gives the lowest free descriptor: taken in order, each closed
    // one of 0, 1, 2 is filled by its own open.
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        int nothing = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (nothing >= 0 && nothing != fd) {
            dup2(nothing, fd);
            close(nothing);
        }
    }
}
#endif
