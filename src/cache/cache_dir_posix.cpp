// The cache directory on POSIX systems: the XDG base directory rules.
#include "cache/cache_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Finds, creates, checks and enters the cache directory through plain POSIX calls. A path is
// chosen first, then made and tested for writing; one that fails can still be tested for reading
// alone. Failures come back as text built from errno. Entering changes the working directory of
// the whole process, so relative paths resolve differently afterwards.
std::string cacheDirectoryPath(const std::string& chosen, std::string& problem) {
    if (!chosen.empty()) return chosen;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is to be ignored: it would depend on where
    // the program happens to be started.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/kelvarin";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/kelvarin";
    problem = "neither XDG_CACHE_HOME nor HOME names an absolute directory";
    return std::string();
}

bool makeDirectories(const std::string& path, unsigned mode, std::string& problem) {
    if (path.empty()) {
        problem = "no directory";
        return false;
    }
    // Each missing component is made in turn.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        // For "/a/b" the prefixes are "/a", then "/a/b"; searching from index 1 skips the root
        // slash.
        std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
        // EEXIST passes whatever the existing entry is, so the checks after the loop must settle
        // whether the path is a directory.
        if (!prefix.empty() && mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            problem = "cannot create " + prefix + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) break;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        problem = "cannot use " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        problem = path + " is not a directory";
        return false;
    }
    // Creating a file in a directory takes both write and search permission.
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        problem = "cannot write into " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool readableCacheDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), R_OK | X_OK) == 0;
}

bool prepareCacheDirectory(const std::string& path, std::string& problem) {
    // The mode also applies to each missing parent created on the way, less the umask.
    return makeDirectories(path, 0700, problem);
}

std::string currentDirectory() {
    std::string buffer(256, '\0');
    while (!getcwd(buffer.data(), buffer.size())) {
        // Only a short buffer is retried, doubling from 256 bytes up to a last try at 2 MiB.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

bool enterDirectory(const std::string& path, std::string& reason) {
    if (chdir(path.c_str()) == 0) return true;
    reason = std::strerror(errno);
    return false;
}
