// The cache's file primitives over the POSIX file calls.
#include "cache/cache_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// Set when the run has no usable cache directory: nothing is read or
// written, wherever the current directory is.
bool cacheTurnedOff = false;
// Set when the directory can be read but not written: the files are read,
// nothing is written and no failure is said (it was said once already).
bool cacheReadOnly = false;
// The program named at the start of each message.
const char* reportingProgram = "kelvarin";

// A temporary of another run counts as stale when that process is gone,
// or when it is older than this (its process id may have been reused).
constexpr time_t staleTemporarySeconds = 3600;

// "out.xm.4711.tmp" for path "out.xm", suffix ".tmp" and process 4711.
std::string temporaryName(const char* path, const char* temporarySuffix, long pid) {
    return std::string(path) + "." + std::to_string(pid) + temporarySuffix;
}

// The process id in a temporary's name "BASE.PID SUFFIX", or 0 when the
// name is not of that form.
long temporaryPid(const char* name, const std::string& base, const std::string& suffix) {
    size_t length = std::strlen(name);
    if (length <= base.size() + 1 + suffix.size() || std::strncmp(name, base.c_str(), base.size()) != 0 ||
        name[base.size()] != '.' || suffix != name + length - suffix.size())
        return 0;
    long pid = 0;
    for (size_t i = base.size() + 1; i < length - suffix.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 100000000) return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool processGone(long pid) { return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

void turnCacheFilesOff(bool off) { cacheTurnedOff = off; }

void keepCacheFilesAsTheyAre(bool keep) { cacheReadOnly = keep; }

void setCacheReportProgram(const char* program) { reportingProgram = program; }

CacheFileOpen openCacheFile(const char* path, CacheFile* file) {
    file->descriptor = -1;
    file->size = 0;
    if (cacheTurnedOff) return CacheFileOpen::missing;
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
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) return;
    const long self = long(::getpid());
    const time_t now = std::time(nullptr);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        long pid = temporaryPid(entry->d_name, base, suffix);
        if (pid <= 0) continue;
        std::string name = directory + entry->d_name;
        struct stat status;
        if (::lstat(name.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) continue;
        // This process writes one file at a time: a name with its own id
        // is left from an earlier process that had the same id.
        if (pid == self || processGone(pid) || now - status.st_mtime > staleTemporarySeconds) stale.push_back(name);
    }
    ::closedir(listing);
    for (const std::string& name : stale) ::unlink(name.c_str());
}

bool writeCacheFile(const char* path, const char* temporarySuffix, const CacheFilePiece* pieces, int pieceCount) {
    if (cacheTurnedOff || cacheReadOnly) return false;
    // Each run writes under a name of its own, so that runs sharing the
    // directory never remove, fill or rename each other's temporaries; the
    // rename makes the whole file appear at once.
    const std::string temporary = temporaryName(path, temporarySuffix, long(::getpid()));
    removeStaleCacheTemporaries(path, temporarySuffix);
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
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
        ::unlink(temporary.c_str());
        reportCacheWriteFailure(path, error);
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
        std::fprintf(stderr, "%s: the cache could not be saved: %s: %s\n", reportingProgram, file,
                     std::strerror(errorNumber));
        return;
    }
    for (const std::string& reported : r.filesReported)
        if (reported == file) return;
    r.filesReported.emplace_back(file);
    std::fprintf(stderr, "%s: cache file %s could not be written: %s\n", reportingProgram, file,
                 std::strerror(errorNumber));
}

void forgetCacheWriteReports() {
    CacheWriteReports& r = reports();
    std::lock_guard<std::mutex> hold(r.lock);
    r.directoryReported = false;
    r.filesReported.clear();
}
