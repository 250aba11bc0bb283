// What the two systems' cache file primitives (cache_files_posix.cpp,
// cache_files_win32.cpp) share with the layer's own state (cache_files.cpp).
#pragma once

#include <ctime>
#include <string>

// turnCacheFilesOff and keepCacheFilesAsTheyAre as last set.
bool cacheFilesTurnedOff();
bool cacheFilesReadOnly();

// A temporary of another run counts as stale when that process is gone,
// or when it is older than this (its process id may have been reused).
constexpr time_t staleCacheTemporarySeconds = 3600;

// "out.xm.4711.tmp" for path "out.xm", suffix ".tmp" and process 4711.
std::string cacheTemporaryName(const char* path, const char* temporarySuffix, long pid);
// The process id in a temporary's name "BASE.PID SUFFIX", or 0 when the
// name is not of that form.
long cacheTemporaryPid(const char* name, const std::string& base, const std::string& suffix);
// Removes the stale temporaries "BASE.PID SUFFIX" of base in directory
// (removeStaleRunTemporaries, cache/run_temporary.h).
void removeStaleTemporariesOf(const std::string& directory, const std::string& base, const std::string& suffix);
