// One output of a program (a PNG picture, the WAV, the frame index, the
// figures), written the way the cache files are: through a temporary of
// this run's own beside it (cache/run_temporary.h), renamed over the name
// at the end. An interrupted or failed output so leaves nothing under its
// name, and a complete earlier file of that name stays until the new one is
// whole. An output that cannot be renamed over is written directly: "-"
// (standard output), a FIFO, a device, a terminal, a name for what
// standard output or error already is, and the system's names of
// descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N: a link in /dev is
// never replaced by a file, even while its descriptor is closed).
#pragma once

#include <cstdio>
#include <string>

struct OutputFile {
    std::FILE* stream = nullptr;
    std::string path;       // the name asked for
    std::string temporary;  // this run's temporary; empty when written directly
    bool seekable = false;  // the stream can go back to its start (a WAV header is mended at the end)
    int held = -1;          // the temporary's slot for an interrupt (app/common/interrupt.h)
};

// Opens path for writing ("-": standard output). suffix ends the
// temporary's name ("PATH.PID.tmp"); with sweep set the stale temporaries of
// path go first (a caller that writes many files into one directory sweeps
// it once instead). False with errno set and nothing made: EISDIR for a
// directory under the name.
bool openOutputFile(OutputFile& out, const std::string& path, const char* suffix = ".tmp", bool sweep = true);
// Flushes and closes the output and renames the temporary over the name.
// False with errno set when any of it failed: the temporary is then gone
// and the name keeps what it had.
bool finishOutputFile(OutputFile& out);
// Closes the output and removes the temporary; the name keeps what it had.
void abandonOutputFile(OutputFile& out);
// True while the output is open.
inline bool outputOpen(const OutputFile& out) { return out.stream != nullptr; }
