// The file primitives of the cache ("out.xm", "NN.tga" and their checksum
// list "kelvarin.sums"). The cache files are outside input that another
// program may have replaced by anything, so:
//
// - a file is read only when the open descriptor is a regular file (a FIFO
//   or a device could block for ever or never end): it is opened without
//   blocking and the check is made on the descriptor itself, so the file
//   checked is the file read;
// - a file is written through a temporary name of this run's own in the
//   same directory ("NAME.PID.tmp"): it is created exclusively without
//   following links, written, and renamed over the final name, so an
//   interrupted run never leaves half a file under a final name, nothing is
//   ever written through a link, and runs that share the directory never
//   touch each other's temporaries. Temporaries of runs that are gone (or
//   older than an hour) are removed, others left alone;
// - a file that cannot be written is said once on standard error with its
//   name and the reason, and the show goes on without it.
//
// The show code reaches the system only through these routines.
#pragma once

#include <cstddef>
#include <cstdint>

struct CacheFile {
    int descriptor;
    uint64_t size;  // the regular file's length when it was opened
};

enum class CacheFileOpen {
    opened,      // a regular file, open for reading
    missing,     // no such file
    notRegular,  // a directory, FIFO, device or socket: never read
    failed,      // any other refusal of the system
};

CacheFileOpen openCacheFile(const char* path, CacheFile* file);
// Reads exactly byteCount bytes; false on an error or an early end.
bool readCacheFile(CacheFile* file, void* into, size_t byteCount);
// True when nothing is left to read (the file did not grow).
bool cacheFileAtEnd(CacheFile* file);
void closeCacheFile(CacheFile* file);

// One piece of a file to write; the pieces are written in order.
struct CacheFilePiece {
    const void* bytes;
    size_t byteCount;
};

// Writes the pieces to path through path + "." + this process's id +
// temporarySuffix, renamed over path. On failure nothing is left under the
// temporary name, the final name keeps what it had, the failure is reported
// under path's name (reportCacheWriteFailure) and false is returned.
bool writeCacheFile(const char* path, const char* temporarySuffix, const CacheFilePiece* pieces, int pieceCount);

// Removes one file or link at path (a temporary left by an interrupted
// run); a directory or a missing file is left alone.
void removeStaleCacheTemporary(const char* path);
// Removes the stale temporaries of path: path + temporarySuffix (the name
// without a process id, which no run writes) and path.PID + temporarySuffix
// of a process that is gone, of this process's id, or older than an hour.
void removeStaleCacheTemporaries(const char* path, const char* temporarySuffix);

// With off set, the cache is out of use for the rest of the run: nothing is
// opened (every file counts as missing) and nothing is written, whatever
// the dialog chose. For a run without a usable cache directory.
void turnCacheFilesOff(bool off);
// With keep set, the cache files are read but nothing is written (nor a
// failure said): for a directory this user can read but not write into.
void keepCacheFilesAsTheyAre(bool keep);

// An exclusive lock on a directory, for a read, change and write of a file
// there that runs sharing the directory must not interleave: the caller
// waits for another run's lock. Returns the lock, or -1 where none can be
// had (the caller then goes on unguarded).
intptr_t lockCacheDirectory(const char* directory);
void unlockCacheDirectory(intptr_t lock);

// Says on standard error that file could not be written and why (the
// system's error number). A reason that concerns the whole directory (no
// space, a file-size limit, a read-only file system, no permission) is said
// once per run, as "the cache could not be saved"; any other is said once
// per file name.
void reportCacheWriteFailure(const char* file, int errorNumber);
// The program that the messages name first ("kelvarin" unless told).
void setCacheReportProgram(const char* program);
// Forgets what was reported, so that a test can run the start-up again in
// the same process and see the messages of that run.
void forgetCacheWriteReports();
