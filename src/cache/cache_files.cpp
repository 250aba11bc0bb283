// The cache's file primitives over the POSIX file calls.
#include "cache/cache_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What reportCacheWriteFailure has said in this run. The worker is the only
// writer of cache files in the show; the lock keeps tests that write from
// several threads safe too.
struct CacheWriteReports {
    std::mutex lock;
    bool directoryReported;
    std::vector<std::string> filesReported;
};

CacheWriteReports& reports() {
    static CacheWriteReports r;
    return r;
}

bool concernsTheDirectory(int errorNumber) {
    return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG || errorNumber == EROFS || errorNumber == EACCES ||
           errorNumber == EPERM;
}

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

}  // namespace

CacheFileOpen openCacheFile(const char* path, CacheFile* file) {
    file->descriptor = -1;
    file->size = 0;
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

bool writeCacheFile(const char* path, const char* temporarySuffix, const CacheFilePiece* pieces, int pieceCount) {
    const std::string temporary = std::string(path) + temporarySuffix;
    removeStaleCacheTemporary(temporary.c_str());
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (descriptor < 0) {
        reportCacheWriteFailure(temporary.c_str(), errno);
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
        ::unlink(temporary.c_str());
        reportCacheWriteFailure(temporary.c_str(), error);
        return false;
    }
    if (::rename(temporary.c_str(), path) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        reportCacheWriteFailure(path, error);
        return false;
    }
    return true;
}

void reportCacheWriteFailure(const char* file, int errorNumber) {
    CacheWriteReports& r = reports();
    std::lock_guard<std::mutex> hold(r.lock);
    if (concernsTheDirectory(errorNumber)) {
        if (r.directoryReported) return;
        r.directoryReported = true;
        std::fprintf(stderr, "kelvarin: the cache could not be saved: %s: %s\n", file, std::strerror(errorNumber));
        return;
    }
    for (const std::string& reported : r.filesReported)
        if (reported == file) return;
    r.filesReported.emplace_back(file);
    std::fprintf(stderr, "kelvarin: cache file %s could not be written: %s\n", file, std::strerror(errorNumber));
}

void forgetCacheWriteReports() {
    CacheWriteReports& r = reports();
    std::lock_guard<std::mutex> hold(r.lock);
    r.directoryReported = false;
    r.filesReported.clear();
}
