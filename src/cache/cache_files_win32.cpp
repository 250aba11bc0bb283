// The cache's file primitives over the Windows file calls: UTF-16 names,
// binary data, exclusive creation that fails on anything under the name
// (a link included, so nothing is written through one), and the rename over
// the final name as an atomic replace that reaches the disk.
#include "cache/cache_files.h"

#include "cache/cache_files_system.h"
#include "cache/run_temporary.h"
#include "cache/system_text.h"

#include <windows.h>
#include <io.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

HANDLE handleOf(const CacheFile* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(file->descriptor)); }

bool writeAll(HANDLE handle, const void* bytes, size_t byteCount) {
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (byteCount > 0) {
        DWORD chunk = byteCount > (1u << 30) ? (1u << 30) : DWORD(byteCount);
        DWORD written = 0;
        if (!WriteFile(handle, at, chunk, &written, nullptr)) {
            errno = errnoFromSystemError(GetLastError());
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        at += written;
        byteCount -= written;
    }
    return true;
}

// A process that no longer runs (or never did): one that has exited may
// still be open somewhere, so its exit code is asked as well.
bool processGone(long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    bool gone = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return gone;
}

// Seconds since 1970 of a file time.
time_t unixTime(const FILETIME& t) {
    uint64_t ticks = (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return time_t(ticks / 10000000u) - time_t(11644473600);
}

}  // namespace

CacheFileOpen openCacheFile(const char* path, CacheFile* file) {
    file->descriptor = -1;
    file->size = 0;
    if (cacheFilesTurnedOff()) return CacheFileOpen::missing;
    // Backup semantics let a directory open too, so that it is refused as
    // not a regular file by the check on the handle itself.
    HANDLE handle = CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? CacheFileOpen::missing
                                                                              : CacheFileOpen::failed;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information)) {
        CloseHandle(handle);
        return CacheFileOpen::notRegular;
    }
    if (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        CloseHandle(handle);
        return CacheFileOpen::notRegular;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return CacheFileOpen::failed;
    }
    file->descriptor = descriptor;
    file->size = (uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return CacheFileOpen::opened;
}

bool readCacheFile(CacheFile* file, void* into, size_t byteCount) {
    auto* at = static_cast<uint8_t*>(into);
    while (byteCount > 0) {
        DWORD chunk = byteCount > (1u << 30) ? (1u << 30) : DWORD(byteCount);
        DWORD got = 0;
        if (!ReadFile(handleOf(file), at, chunk, &got, nullptr) || got == 0) return false;
        at += got;
        byteCount -= got;
    }
    return true;
}

bool cacheFileAtEnd(CacheFile* file) {
    uint8_t extra;
    DWORD got = 0;
    return ReadFile(handleOf(file), &extra, 1, &got, nullptr) && got == 0;
}

void closeCacheFile(CacheFile* file) {
    if (file->descriptor >= 0) _close(file->descriptor);
    file->descriptor = -1;
}

// A directory under the name is left alone: DeleteFileW removes files only.
void removeStaleCacheTemporary(const char* path) { DeleteFileW(widePath(path).c_str()); }

void removeStaleCacheTemporaries(const char* path, const char* temporarySuffix) {
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    if (backslash && (!slash || backslash > slash)) slash = backslash;
    const std::string directory = slash ? std::string(path, size_t(slash - path) + 1) : std::string(".\\");
    const std::string base = slash ? slash + 1 : path;
    const std::string suffix = temporarySuffix;
    removeStaleCacheTemporary((std::string(path) + temporarySuffix).c_str());
    removeStaleTemporariesOf(directory, base, suffix);
}

void removeStaleRunTemporaries(const std::string& directory, long (*pidOf)(const char* name, const void* context),
                               const void* context) {
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW(widePath((directory.empty() ? std::string(".\\") : directory) + "*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return;
    const long self = long(GetCurrentProcessId());
    const time_t now = std::time(nullptr);
    std::vector<std::string> stale;
    do {
        std::string name = narrowPath(entry.cFileName);
        long pid = pidOf(name.c_str(), context);
        if (pid == 0 || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // This process writes one file at a time: a name with its own id
        // is left from an earlier process that had the same id.
        if (pid == orphanedTemporary || pid == self || processGone(pid) || now - unixTime(entry.ftLastWriteTime) > staleCacheTemporarySeconds)
            stale.push_back(directory + name);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    for (const std::string& name : stale) DeleteFileW(widePath(name).c_str());
}

int createRunTemporary(const char* path, const char* suffix, bool sweep, std::string* temporary) {
    *temporary = cacheTemporaryName(path, suffix, long(GetCurrentProcessId()));
    if (sweep) removeStaleCacheTemporaries(path, suffix);
    // CREATE_NEW fails on anything under the name, a link included.
    HANDLE handle = CreateFileW(widePath(*temporary).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoFromSystemError(GetLastError());
        return -1;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        DeleteFileW(widePath(*temporary).c_str());
        errno = EMFILE;
    }
    return descriptor;
}

bool replaceWithRunTemporary(const std::string& temporary, const char* path) {
    const std::wstring wideTemporary = widePath(temporary), wideFinal = widePath(path);
    if (MoveFileExW(wideTemporary.c_str(), wideFinal.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    int error = errnoFromSystemError(GetLastError());
    // The system refuses a directory under the name as access denied;
    // said as what it is, as on POSIX systems.
    DWORD attributes = GetFileAttributesW(wideFinal.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) error = EISDIR;
    DeleteFileW(wideTemporary.c_str());
    errno = error;
    return false;
}

void removeRunTemporary(const std::string& temporary) { DeleteFileW(widePath(temporary).c_str()); }

bool writeCacheFile(const char* path, const char* temporarySuffix, const CacheFilePiece* pieces, int pieceCount) {
    if (cacheFilesTurnedOff() || cacheFilesReadOnly()) return false;
    // Each run writes under a name of its own (see cache_files_posix.cpp);
    // the replace makes the whole file appear at once.
    std::string temporary;
    int descriptor = createRunTemporary(path, temporarySuffix, true, &temporary);
    if (descriptor < 0) {
        reportCacheWriteFailure(path, errno);
        return false;
    }
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    bool ok = true;
    for (int i = 0; ok && i < pieceCount; ++i) ok = writeAll(handle, pieces[i].bytes, pieces[i].byteCount);
    int error = ok ? 0 : errno;
    if (_close(descriptor) != 0 && ok) {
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

// A mutex of the session named after the directory's full path (Windows
// names are case-blind): every run that updates a file there takes it.
intptr_t lockCacheDirectory(const char* directory) {
    std::wstring wide = widePath(directory);
    wchar_t full[MAX_PATH * 2];
    DWORD length = GetFullPathNameW(wide.c_str(), DWORD(sizeof full / sizeof full[0]), full, nullptr);
    if (length == 0 || length >= sizeof full / sizeof full[0]) return -1;
    std::wstring name = L"Local\\kelvarin-cache-";
    for (DWORD i = 0; i < length; ++i) {
        wchar_t c = full[i] == L'\\' ? L'/' : full[i];
        name += c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
    }
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) return -1;
    DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return -1;
    }
    return reinterpret_cast<intptr_t>(mutex);
}

void unlockCacheDirectory(intptr_t lock) {
    if (lock == -1) return;
    HANDLE mutex = reinterpret_cast<HANDLE>(lock);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}
