// Where the show keeps its cache files (out.xm, the NN.tga textures and
// their checksum list): a per-user directory, as Linux programs do, so that
// a show started from a launcher never writes into the directory it was
// started from. Both programs call this before the show and run the show
// with that directory as the current one.
#pragma once

#include <string>

// The directory to use: `chosen` when it is not empty (as given, relative to
// the current directory), otherwise $XDG_CACHE_HOME/kelvarin when
// XDG_CACHE_HOME is an absolute path, otherwise $HOME/.cache/kelvarin; on
// Windows the user's local application data folder (as the system names it,
// usually C:\Users\NAME\AppData\Local) with kelvarin\ in it.
// Returns an empty string, with the reason in `problem`, when there is no
// home to put it in.
std::string cacheDirectoryPath(const std::string& chosen, std::string& problem);

// Makes the directory and any missing parents, as `mkdir -p -m MODE` does,
// then checks that it is a directory this user can write into. On failure
// returns false with a reason fit for one line on stderr in `problem`.
bool makeDirectories(const std::string& path, unsigned mode, std::string& problem);

// Makes `path` usable for the cache: makeDirectories with mode 0700 (the
// files are the user's own).
bool prepareCacheDirectory(const std::string& path, std::string& problem);

// True when path is a directory this user can read and search: a cache
// there can still be read when it cannot be written.
bool readableCacheDirectory(const std::string& path);

// The current directory as UTF-8 (read through the system's UTF-16 call on
// Windows); empty when the system cannot say.
std::string currentDirectory();

// Makes `path` the current directory; false with the system's reason (as
// strerror says it) otherwise.
bool enterDirectory(const std::string& path, std::string& reason);

// The move into the cache directory, for both programs: the directory
// (`chosen`, or the per-user one as cacheDirectoryPath finds it) is made
// when missing and becomes the current directory, where the show reads and
// writes its cache files. One that this user can read but not write into
// is still entered and read: the cache files are kept as they are. When
// there is none to be had, the cache is out of use for the run (nothing
// lands in the current directory) and this returns false: the caller runs
// the show as with "save`em all" off. Either way the show runs, and one
// line on standard error, "PROGRAM: the cache files are ...: WHY", says
// what is left of the cache, unless `quiet` (the user turned it off).
bool enterCacheDirectory(const std::string& chosen, const char* program, bool quiet);
