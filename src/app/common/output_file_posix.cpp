/*
 * Chooses between writing straight to what a name leads to and writing a temporary that
 * finishOutputFile renames later. Standard output, the system's names and whatever exists without
 * being a regular file or directory go direct, as does a regular file already open as descriptor 1
 * or 2. Other names get a temporary, held in an interrupt slot once its stream is open.
 */
#include "app/common/output_file.h"

#include "app/common/interrupt.h"
#include "cache/run_temporary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool sameFile(const struct stat& a, int descriptor) {
    struct stat b;
    return fstat(descriptor, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool canSeek(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && lseek(descriptor, 0, SEEK_CUR) >= 0;
}

// Takes over the descriptor: on failure it is closed here, and errno keeps the first error, which
// for -1 is that of the caller's open.
bool openStream(OutputFile& out, int descriptor) {
    out.stream = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (out.stream) return true;
    int error = errno;
    if (descriptor >= 0) close(descriptor);
    if (!out.temporary.empty()) removeRunTemporary(out.temporary);
    out.temporary.clear();
    errno = error;
    return false;
}

}  // namespace

bool openOutputFile(OutputFile& out, const std::string& path, const char* suffix, bool sweep) {
    out = OutputFile{};
    out.path = path;
    if (path == "-") {
        out.stream = stdout;
        out.seekable = canSeek(1);
        return true;
    }
    // The system's names of descriptors and devices (/dev/stdout,
    // /dev/fd/3, /proc/self/fd/1) are never renamed over: with the
    // descriptor closed, a rename would put a file in place of the link.
    struct stat named;
    bool systemName = path.rfind("/proc/", 0) == 0 || path.rfind("/dev/fd/", 0) == 0 ||
                      (path.rfind("/dev/", 0) == 0 && lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode));
    // stat follows the link, so named now describes the target, and a name whose descriptor is
    // closed ends here.
    if (systemName && stat(path.c_str(), &named) != 0) return false;
    if (systemName || stat(path.c_str(), &named) == 0) {
        if (S_ISDIR(named.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (systemName || !S_ISREG(named.st_mode) || sameFile(named, 1) || sameFile(named, 2)) {
            // O_NONBLOCK only for the open: a FIFO without a reader is
            // refused (ENXIO) instead of waiting for one.
            int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (descriptor >= 0) fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
            // The open has no O_TRUNC, so a regular file loses its old contents here.
            if (descriptor >= 0 && S_ISREG(named.st_mode) && ftruncate(descriptor, 0) != 0 && errno != EINVAL) {
                close(descriptor);
                return false;
            }
            if (!openStream(out, descriptor)) return false;
            out.seekable = canSeek(descriptor);
            return true;
        }
    }
    int descriptor = createRunTemporary(path.c_str(), suffix, sweep, &out.temporary);
    if (descriptor < 0) {
        out.temporary.clear();
        return false;
    }
    if (!openStream(out, descriptor)) return false;
    out.seekable = true;
    // The slot keeps this pointer, so out must not be moved, nor temporary changed, until the slot
    // is released.
    out.held = holdTemporary(out.temporary.c_str());
    return true;
}
