#include "app/common/output_file.h"

#include "app/common/interrupt.h"
#include "cache/run_temporary.h"
#include "cache/system_text.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>

namespace {

// The stream of a device the name leads to (NUL, CON, a pipe): such a name
// is written directly, never renamed over. Null for a file on a disk, a
// name that is not there and one that cannot be opened: those go through a
// temporary, whose creation says what is wrong.
std::FILE* deviceStream(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, "wb");
    if (!stream) _close(descriptor);
    return stream;
}

}  // namespace

// Every name goes to the system as UTF-16 (cache/system_text.h), so a
// folder with any letters works whatever the system's code page.
bool openOutputFile(OutputFile& out, const std::string& path, const char* suffix, bool sweep) {
    out = OutputFile{};
    out.path = path;
    if (path == "-") {
        out.stream = stdout;
        return true;
    }
    const std::wstring wide = widePath(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return false;
    }
    if ((out.stream = deviceStream(wide))) return true;
    int descriptor = createRunTemporary(path.c_str(), suffix, sweep, &out.temporary);
    out.stream = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
    if (!out.stream) {
        int failure = errno;
        if (descriptor >= 0) {
            _close(descriptor);
            removeRunTemporary(out.temporary);
        }
        out.temporary.clear();
        errno = failure;
        return false;
    }
    out.seekable = true;
    out.held = holdTemporary(out.temporary.c_str());
    return true;
}
