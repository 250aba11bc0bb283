// Preloaded into a program under test, this stands in for a slow disk:
// every write to a regular file goes out in pieces of at most 64 KiB, each
// followed by a pause of 3 ms. Other writes (pipes, terminals) pass as they
// are.
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

using WriteCall = ssize_t (*)(int, const void*, size_t);

WriteCall realWrite() {
    static WriteCall call = reinterpret_cast<WriteCall>(dlsym(RTLD_NEXT, "write"));
    return call;
}

}  // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return realWrite()(descriptor, bytes, count);
    const size_t piece = 64 * 1024;
    ssize_t written = realWrite()(descriptor, bytes, count < piece ? count : piece);
    timespec pause = {0, 3000000};
    nanosleep(&pause, nullptr);
    return written;
}
