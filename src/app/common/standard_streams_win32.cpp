// The Windows half of reopenClosedStandardStreams (standard_streams.h): a
// standard handle that is missing, as for a program started without a
// console, becomes the NUL device, at the C runtime's descriptor and at its
// stream, so that no later open takes descriptor 0, 1 or 2.
#include "app/common/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

void reopenClosedStandardStreams() {
    std::FILE* streams[3] = {stdin, stdout, stderr};
    for (int fd = 0; fd < 3; ++fd) {
        if (_get_osfhandle(fd) >= 0) continue;
        int nothing = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (nothing < 0) continue;
        if (nothing != fd) {
            _dup2(nothing, fd);
            _close(nothing);
        }
        if (_fileno(streams[fd]) < 0) std::freopen("NUL", fd == 0 ? "r" : "w", streams[fd]);
    }
}
