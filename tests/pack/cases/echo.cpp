// Reports how it was started: its arguments, one a line, then the value of
// PACK_ECHO, then "unpacked" when its own file is the memory file the
// stub made; the exit status is the number of arguments. It carries 48 KiB
// of noise in its data, so that its payload is as long as the cut tests
// need (stub_failures.sh cuts 40,000 bytes into it).
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::array<uint8_t, 48 * 1024> makeNoise() {
    std::array<uint8_t, 48 * 1024> bytes{};
    uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 23);
    }
    return bytes;
}

constexpr std::array<uint8_t, 48 * 1024> noise = makeNoise();

}  // namespace

int main(int argc, char** argv) {
    // The noise stays in the program: the compiler cannot see what this reads.
    const uint8_t* data = noise.data();
    asm volatile("" : "+r"(data));
    if (argc > 1 && std::strcmp(argv[1], "--noise") == 0) return data[0] == noise[0] ? 0 : 1;
    for (int i = 1; i < argc; ++i) std::printf("arg %s\n", argv[i]);
    const char* value = std::getenv("PACK_ECHO");
    std::printf("env %s\n", value ? value : "(none)");
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) > 0 && std::strncmp(self, "/memfd:", 7) == 0)
        std::printf("unpacked\n");
    return argc - 1;
}
