// The cache's file primitives over the POSIX file calls.
#include "cache/cache_files.h"
#include "cache/cache_files_system.h"
#include "cache/run_temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool writeAll(int descriptor, const void* bytes, size_t byteCount) {
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (byteCount > 0) {
        ssize_t written = ::write(descriptor, at, byteCount);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        at += written;
        byteCount -= size_t(written);
    }
    return true;
}

bool processGone(long pid) { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

CacheFileOpen openCacheFile(const char* path, CacheFile* file) {
    file->descriptor = -1;
    file->size = 0;
    if (cacheFilesTurnedOff()) return CacheFileOpen::missing;
#if defined(__EMSCRIPTEN__)
    // The web build's file layer (node's) drops O_NONBLOCK, so opening a
    // FIFO there would wait for a writer: the name is looked at first, and
    // only a regular file is opened (the descriptor is still checked below).
    struct stat named;
    if (::stat(path, &named) == 0 && !S_ISREG(named.st_mode)) return CacheFileOpen::notRegular;
#endif
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of
    // waiting for one; the descriptor is then refused below.
    int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return errno == ENOENT || errno == ENOTDIR ? CacheFileOpen::missing : CacheFileOpen::failed;
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        ::close(descriptor);
        return CacheFileOpen::failed;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return CacheFileOpen::notRegular;
    }
    file->descriptor = descriptor;
    file->size = uint64_t(status.st_size);
    return CacheFileOpen::opened;
}

bool readCacheFile(CacheFile* file, void* into, size_t byteCount) {
    auto* at = static_cast<uint8_t*>(into);
    while (byteCount > 0) {
        ssize_t got = ::read(file->descriptor, at, byteCount);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        byteCount -= size_t(got);
    }
    return true;
}

bool cacheFileAtEnd(CacheFile* file) {
    uint8_t extra;
    for (;;) {
        ssize_t got = ::read(file->descriptor, &extra, 1);
        if (got < 0 && errno == EINTR) continue;
        return got == 0;
    }
}

void closeCacheFile(CacheFile* file) {
    if (file->descriptor >= 0) ::close(file->descriptor);
    file->descriptor = -1;
}

void removeStaleCacheTemporary(const char* path) {
    // unlink, not remove: a directory under the name is not ours to delete.
    ::unlink(path);
}

void removeStaleCacheTemporaries(const char* path, const char* temporarySuffix) {
    const char* slash = std::strrchr(path, '/');
    const std::string directory = slash ? std::string(path, size_t(slash - path) + 1) : std::string("./");
    const std::string base = slash ? slash + 1 : path;
    const std::string suffix = temporarySuffix;
    // The name without a process id is no run's temporary any more: a file
    // or a link there is left over (or planted) and goes.
    removeStaleCacheTemporary((std::string(path) + temporarySuffix).c_str());
    removeStaleTemporariesOf(directory, base, suffix);
}

void removeStaleRunTemporaries(const std::string& directory, long (*pidOf)(const char* name, const void* context),
                               const void* context) {
    DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!listing) return;
    const long self = long(::getpid());
    const time_t now = std::time(nullptr);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        long pid = pidOf(entry->d_name, context);
        if (pid == 0) continue;
        std::string name = directory + entry->d_name;
        struct stat status;
        if (::lstat(name.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) continue;
        // This process writes one file at a time: a name with its own id
        // is left from an earlier process that had the same id.
        if (pid == orphanedTemporary || pid == self || processGone(pid) || now - status.st_mtime > staleCacheTemporarySeconds) stale.push_back(name);
    }
    ::closedir(listing);
    for (const std::string& name : stale) ::unlink(name.c_str());
}

int createRunTemporary(const char* path, const char* suffix, bool sweep, std::string* temporary) {
    *temporary = cacheTemporaryName(path, suffix, long(::getpid()));
    if (sweep) removeStaleCacheTemporaries(path, suffix);
    return ::open(temporary->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
}

bool replaceWithRunTemporary(const std::string& temporary, const char* path) {
    if (::rename(temporary.c_str(), path) == 0) return true;
    int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
}

void removeRunTemporary(const std::string& temporary) { ::unlink(temporary.c_str()); }

bool writeCacheFile(const char* path, const char* temporarySuffix, const CacheFilePiece* pieces, int pieceCount) {
    if (cacheFilesTurnedOff() || cacheFilesReadOnly()) return false;
    // Each run writes under a name of its own, so that runs sharing the
    // directory never remove, fill or rename each other's temporaries; the
    // rename makes the whole file appear at once.
    std::string temporary;
    int descriptor = createRunTemporary(path, temporarySuffix, true, &temporary);
    if (descriptor < 0) {
        reportCacheWriteFailure(path, errno);
        return false;
    }
    bool ok = true;
    for (int i = 0; ok && i < pieceCount; ++i) ok = writeAll(descriptor, pieces[i].bytes, pieces[i].byteCount);
    int error = ok ? 0 : errno;
    if (::close(descriptor) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        removeRunTemporary(temporary);
        reportCacheWriteFailure(path, error);
        return false;
    }
    if (!replaceWithRunTemporary(temporary, path)) {
        reportCacheWriteFailure(path, errno);
        return false;
    }
    return true;
}

intptr_t lockCacheDirectory(const char* directory) {
    int lock = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0) {
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    return lock;
}

void unlockCacheDirectory(intptr_t lock) {
    if (lock >= 0) ::close(int(lock));
}
