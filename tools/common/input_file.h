// Reading a tool's input file whole, safely: only a regular file is read
// (a FIFO would block for ever, a device such as /dev/zero never ends), and
// only up to a size the reader can take, checked before anything is read.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The open flags: binary data on systems that translate line ends
// (Windows), where a FIFO and descriptor inheritance do not come up.
#ifdef O_BINARY
constexpr int inputFileFlags = O_RDONLY | O_BINARY;
#else
constexpr int inputFileFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#endif

// One read at an offset: pread, or a seek and a read where there is none.
inline ssize_t readAt(int fd, void* into, size_t count, uint64_t offset) {
#ifdef _WIN32
    if (_lseeki64(fd, int64_t(offset), SEEK_SET) < 0) return -1;
    return read(fd, into, unsigned(count));
#else
    return pread(fd, into, count, off_t(offset));
#endif
}

// Opens path for reading when it is a regular file of at most maxBytes;
// returns the descriptor (and its size in *size), or -1 with a reason fit
// for one line in `problem`. Opened without blocking and checked on the
// descriptor, so the file checked is the file read.
inline int openRegularFile(const char* path, uint64_t maxBytes, uint64_t* size, std::string& problem) {
    int fd = open(path, inputFileFlags);
    if (fd < 0) {
        problem = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        problem = std::string("cannot read ") + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = std::string(path) + " is not a regular file";
    } else if (uint64_t(st.st_size) > maxBytes) {
        problem = std::string(path) + " is larger than " + std::to_string(maxBytes) + " bytes";
    } else {
        *size = uint64_t(st.st_size);
        return fd;
    }
    close(fd);
    return -1;
}

// Reads exactly count bytes at offset; false on an error or an early end.
inline bool readFileAt(int fd, uint64_t offset, void* into, size_t count) {
    auto* at = static_cast<uint8_t*>(into);
    while (count > 0) {
        ssize_t n = readAt(fd, at, count, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        offset += uint64_t(n);
        count -= size_t(n);
    }
    return true;
}

// Replaces bytes with the whole file at path. False with a reason fit for
// one line in `problem` when it is not a regular file, is larger than
// maxBytes, or cannot be read. The file is opened without blocking and
// checked on the open descriptor, so the check and the read are the same file.
inline bool readRegularFile(const char* path, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& problem) {
    int fd = open(path, inputFileFlags);
    if (fd < 0) {
        problem = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        problem = std::string("cannot read ") + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = std::string(path) + " is not a regular file";
        ok = false;
    } else if (uint64_t(st.st_size) > maxBytes) {
        problem = std::string(path) + " is larger than " + std::to_string(maxBytes) + " bytes";
        ok = false;
    }
    bytes.clear();
    if (ok) bytes.reserve(size_t(st.st_size));
    uint8_t chunk[65536];
    while (ok) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::string("cannot read ") + path + ": " + std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (bytes.size() + size_t(n) > maxBytes) {
            // The file grew while it was read.
            problem = std::string(path) + " is larger than " + std::to_string(maxBytes) + " bytes";
            ok = false;
        } else {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    close(fd);
    return ok;
}
