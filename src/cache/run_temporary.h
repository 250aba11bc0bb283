// A file of this run's own beside a file to be replaced: what every output
// of the programs is written through (the cache files, the frames and
// textures as PNG, the WAV, the index, the figures and the video's
// temporaries). The name is "PATH.PID SUFFIX"; the file is created
// exclusively and never through a link, so a name planted by another user
// or left by a killed run is never written into, and two runs writing the
// same output each write their own temporary: the later rename wins, and
// the file under the final name is always one run's whole file.
#pragma once

#include <string>

// Removes the stale temporaries of path when sweep is set (see
// removeStaleCacheTemporaries), then creates path.PID + suffix for reading
// and writing (close on exec). Returns its descriptor (a C runtime one on
// Windows) with its name in *temporary, or -1 with errno set and nothing
// made.
int createRunTemporary(const char* path, const char* suffix, bool sweep, std::string* temporary);
// Renames temporary over path, replacing what path names (a file, or the
// link itself: never the file a link points at). On failure the temporary
// is removed, path keeps what it had, and errno says why (EISDIR for a
// directory under path).
bool replaceWithRunTemporary(const std::string& temporary, const char* path);
// Removes this run's temporary (a directory under the name is left alone).
void removeRunTemporary(const std::string& temporary);

// Removes the stale temporaries in directory ("" or ending in the
// separator) among the names for which pidOf gives a process id (0: not a
// temporary; orphanedTemporary: a temporary's name that no run writes, one
// without an id): those of a process that is gone, of this process's id (an
// earlier process's), or older than an hour, and every orphaned one.
// Directories are left alone.
constexpr long orphanedTemporary = -1;
void removeStaleRunTemporaries(const std::string& directory, long (*pidOf)(const char* name, const void* context),
                               const void* context);
