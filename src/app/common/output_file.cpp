// What the two systems' outputs share: the end of an output.
#include "app/common/output_file.h"

#include "app/common/interrupt.h"
#include "cache/run_temporary.h"

#include <cerrno>

bool finishOutputFile(OutputFile& out) {
    if (!out.stream) return true;
    bool ok = std::fflush(out.stream) == 0 && !std::ferror(out.stream);
    // Kept at once, as the close and the removal below may overwrite errno.
    int error = errno;
    if (out.stream != stdout && std::fclose(out.stream) != 0 && ok) {
        ok = false;
        error = errno;
    }
    out.stream = nullptr;
    if (!out.temporary.empty()) {
        if (ok && !replaceWithRunTemporary(out.temporary, out.path.c_str())) {
            ok = false;
            error = errno;
        } else if (!ok) {
            removeRunTemporary(out.temporary);
        }
        // The slot points into the text of temporary, so it is released before the clear, and only
        // after the rename or removal: an interrupt until then still finds the path.
        releaseTemporary(out.held);
        out.held = -1;
        out.temporary.clear();
    }
    errno = error;
    return ok;
}

void abandonOutputFile(OutputFile& out) {
    if (out.stream && out.stream != stdout) std::fclose(out.stream);
    out.stream = nullptr;
    // Empty for an output written directly: what has already reached it stays there.
    if (!out.temporary.empty()) {
        removeRunTemporary(out.temporary);
        releaseTemporary(out.held);
    }
    out.held = -1;
    out.temporary.clear();
}
