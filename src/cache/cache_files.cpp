// The cache file layer's own state and messages, the same on every system;
// the file primitives are each system's (cache_files_posix.cpp,
// cache_files_win32.cpp), which give their failures as errno values.
#include "cache/cache_files.h"
#include "cache/cache_files_system.h"
#include "cache/run_temporary.h"
#include "platform/sync.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

#ifdef EDQUOT
constexpr int quotaExceeded = EDQUOT;
#else
constexpr int quotaExceeded = ENOSPC;  // the system has no quota error of its own
#endif

bool concernsTheDirectory(int errorNumber) {
    return errorNumber == ENOSPC || errorNumber == quotaExceeded || errorNumber == EFBIG || errorNumber == EROFS ||
           errorNumber == EACCES || errorNumber == EPERM;
}

// A file whose write failure was said, in a list of plain records (the
// last said first), each with its own copy of the name.
struct ReportedFile {
    ReportedFile* next;
    char* name;
};

// The cache file layer's state for the run: the modes are set by the
// programs' mains before the show (turnCacheFilesOff,
// keepCacheFilesAsTheyAre, setCacheReportProgram) and only read after;
// the reports are written by reportCacheWriteFailure and cleared by
// forgetCacheWriteReports. The worker is the only writer of cache files in
// the show; the lock keeps tests that write from several threads safe too.
struct CacheFilesRun {
    // Set when the run has no usable cache directory: nothing is read or
    // written, wherever the current directory is.
    bool turnedOff = false;
    // Set when the directory can be read but not written: the files are
    // read, nothing is written and no failure is said (it was said once
    // already).
    bool readOnly = false;
    // The program named at the start of each message.
    const char* program = "kelvarin";
    // What reportCacheWriteFailure has said in this run.
    PlatformMutex lock;
    bool directoryReported = false;
    ReportedFile* filesReported = nullptr;
};
CacheFilesRun run;

}  // namespace

bool cacheFilesTurnedOff() { return run.turnedOff; }
bool cacheFilesReadOnly() { return run.readOnly; }

// "out.xm.4711.tmp" for path "out.xm", suffix ".tmp" and process 4711.
std::string cacheTemporaryName(const char* path, const char* temporarySuffix, long pid) {
    return std::string(path) + "." + std::to_string(pid) + temporarySuffix;
}

// The process id in a temporary's name "BASE.PID SUFFIX", or 0 when the
// name is not of that form.
long cacheTemporaryPid(const char* name, const std::string& base, const std::string& suffix) {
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

namespace {
struct CacheBase {
    const std::string& base;
    const std::string& suffix;
};
long cacheBasePid(const char* name, const void* context) {
    const auto* c = static_cast<const CacheBase*>(context);
    return cacheTemporaryPid(name, c->base, c->suffix);
}
}  // namespace

void removeStaleTemporariesOf(const std::string& directory, const std::string& base, const std::string& suffix) {
    const CacheBase context{base, suffix};
    removeStaleRunTemporaries(directory, cacheBasePid, &context);
}

void turnCacheFilesOff(bool off) { run.turnedOff = off; }

void keepCacheFilesAsTheyAre(bool keep) { run.readOnly = keep; }

void setCacheReportProgram(const char* program) { run.program = program; }

void reportCacheWriteFailure(const char* file, int errorNumber) {
    std::lock_guard<PlatformMutex> hold(run.lock);
    if (concernsTheDirectory(errorNumber)) {
        if (run.directoryReported) return;
        run.directoryReported = true;
        std::fprintf(stderr, "%s: the cache could not be saved: %s: %s\n", run.program, file,
                     std::strerror(errorNumber));
        return;
    }
    for (ReportedFile* reported = run.filesReported; reported; reported = reported->next)
        if (std::strcmp(reported->name, file) == 0) return;
    size_t length = std::strlen(file);
    char* name = new char[length + 1];
    std::memcpy(name, file, length + 1);
    run.filesReported = new ReportedFile{run.filesReported, name};
    std::fprintf(stderr, "%s: cache file %s could not be written: %s\n", run.program, file,
                 std::strerror(errorNumber));
}

void forgetCacheWriteReports() {
    std::lock_guard<PlatformMutex> hold(run.lock);
    run.directoryReported = false;
    while (ReportedFile* reported = run.filesReported) {
        run.filesReported = reported->next;
        delete[] reported->name;
        delete reported;
    }
}
