// The cache directory on Windows: in the local application data folder the
// system names for this user, made and entered through UTF-16 paths, so a
// user name with any letters works. Also the UTF-8/UTF-16 conversions and
// the error codes of the Windows file calls as errno values.
#include "cache/cache_dir.h"
#include "cache/system_text.h"

#include <windows.h>
#include <shlobj.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

// A name of MAX_PATH characters or more (less the 12 that a folder's name
// must leave for a file's) reaches the file calls only as a whole path
// after "\\?\" ("\\?\UNC\" for a share), which turns off the limit: made
// whole first, since the system then takes the name as it is (no "/",
// ".", "..", or relative part). A device's name ("\\.\") is left alone.
std::wstring widePath(const std::string& path) {
    if (path.empty()) return std::wstring();
    int count = MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), nullptr, 0);
    std::wstring wide(size_t(count > 0 ? count : 0), L'\0');
    if (count > 0) MultiByteToWideChar(CP_UTF8, 0, path.data(), int(path.size()), wide.data(), count);
    if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(size_t(length), L'\0');
    if (length == 0 || GetFullPathNameW(wide.c_str(), length, full.data(), nullptr) >= length) return wide;
    full.resize(std::wcslen(full.c_str()));
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string narrowPath(const wchar_t* path) {
    int count = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (count <= 1) return std::string();
    std::string narrow(size_t(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, -1, narrow.data(), count, nullptr, nullptr);
    narrow.resize(size_t(count - 1));
    return narrow;
}

int errnoFromSystemError(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

std::string cacheDirectoryPath(const std::string& chosen, std::string& problem) {
    if (!chosen.empty()) return chosen;
    wchar_t* folder = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &folder)))
        path = narrowPath(folder);
    CoTaskMemFree(folder);
    if (path.empty()) {
        problem = "the system names no local application data folder for this user";
        return std::string();
    }
    return path + "\\kelvarin";
}

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Where the components to make begin: after a drive (C:\), a UNC share
// (\\server\share\) or nothing.
size_t firstComponent(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.size() > 2 && isSeparator(path[2]) ? 3 : 2;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        size_t at = 2;
        for (int parts = 0; parts < 2 && at < path.size(); ++parts) {
            while (at < path.size() && !isSeparator(path[at])) ++at;
            if (at < path.size()) ++at;
        }
        return at;
    }
    return isSeparator(path[0]) ? 1 : 0;
}

std::string systemReason(DWORD error) { return std::strerror(errnoFromSystemError(error)); }

}  // namespace

bool makeDirectories(const std::string& path, unsigned, std::string& problem) {
    if (path.empty()) {
        problem = "no directory";
        return false;
    }
    for (size_t at = firstComponent(path); at <= path.size(); ++at) {
        if (at < path.size() && !isSeparator(path[at])) continue;
        std::string prefix = path.substr(0, at);
        if (prefix.empty() || isSeparator(prefix.back()) || CreateDirectoryW(widePath(prefix).c_str(), nullptr))
            continue;
        DWORD error = GetLastError();
        // A folder that is there may still refuse a new one under its own
        // name as access denied (a drive's root, a folder of the system):
        // only a folder that is not there is reported, with the system's
        // reason ("Permission denied" under a read-only parent).
        if (error == ERROR_ALREADY_EXISTS) continue;
        if (error == ERROR_ACCESS_DENIED) {
            DWORD there = GetFileAttributesW(widePath(prefix).c_str());
            if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY)) continue;
        }
        problem = "cannot create " + prefix + ": " + systemReason(error);
        return false;
    }
    DWORD attributes = GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        problem = "cannot use " + path + ": " + systemReason(GetLastError());
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        problem = path + " is not a directory";
        return false;
    }
    if (_waccess(widePath(path).c_str(), 2) != 0) {
        problem = "cannot write into " + path + ": " + std::strerror(EACCES);
        return false;
    }
    return true;
}

bool prepareCacheDirectory(const std::string& path, std::string& problem) {
    return makeDirectories(path, 0700, problem);
}

std::string currentDirectory() {
    DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring buffer(size_t(length), L'\0');
    if (length == 0 || GetCurrentDirectoryW(length, buffer.data()) >= length) return std::string();
    return narrowPath(buffer.c_str());
}

bool enterDirectory(const std::string& path, std::string& reason) {
    if (SetCurrentDirectoryW(widePath(path).c_str())) return true;
    reason = systemReason(GetLastError());
    return false;
}

bool readableCacheDirectory(const std::string& path) {
    DWORD attributes = GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           _waccess(widePath(path).c_str(), 4) == 0;
}
