#include "app/common/output_file.h"

#include "app/common/interrupt.h"
#include "cache/run_temporary.h"

#include <io.h>
#include <stdio.h>

#include <cerrno>
#include <filesystem>

bool openOutputFile(OutputFile& out, const std::string& path, const char* suffix, bool sweep) {
    out = OutputFile{};
    out.path = path;
    if (path == "-") {
        out.stream = stdout;
        return true;
    }
    std::error_code error;
    std::filesystem::file_status named = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(named)) {
        errno = EISDIR;
        return false;
    }
    if (std::filesystem::exists(named) && !std::filesystem::is_regular_file(named)) {
        // NUL, CON and their kin: written directly.
        out.stream = std::fopen(path.c_str(), "wb");
        return out.stream != nullptr;
    }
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
