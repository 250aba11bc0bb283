// Reports how it was started: its arguments, one a line, then the value of
// PACK_ECHO, then "unpacked" when its own file is the memory file the
// stub made; the exit status is the number of arguments.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) std::printf("arg %s\n", argv[i]);
    const char* value = std::getenv("PACK_ECHO");
    std::printf("env %s\n", value ? value : "(none)");
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) > 0 && std::strncmp(self, "/memfd:", 7) == 0)
        std::printf("unpacked\n");
    return argc - 1;
}
