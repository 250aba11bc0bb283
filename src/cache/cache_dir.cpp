// The move into the cache directory, the same on every system; the steps
// it takes are each system's (cache_dir_posix.cpp, cache_dir_win32.cpp).
#include "cache/cache_dir.h"

#include "cache/cache_files.h"

#include <cstdio>

bool enterCacheDirectory(const std::string& chosen, const char* program, bool quiet) {
    std::string problem;
    std::string path = cacheDirectoryPath(chosen, problem);
    bool usable = !path.empty() && prepareCacheDirectory(path, problem);
    // One that takes no files may still hold a cache: it is read.
    bool readOnly = !usable && !path.empty() && readableCacheDirectory(path);
    std::string reason;
    if ((usable || readOnly) && !enterDirectory(path, reason)) {
        problem = "cannot enter " + path + ": " + reason;
        usable = readOnly = false;
    }
    if (usable) return true;
    const char* left = readOnly ? "read, nothing new is saved" : "neither read nor saved";
    if (!quiet) std::fprintf(stderr, "%s: the cache files are %s: %s\n", program, left, problem.c_str());
    if (readOnly) keepCacheFilesAsTheyAre(true);
    else turnCacheFilesOff(true);
    return readOnly;
}
