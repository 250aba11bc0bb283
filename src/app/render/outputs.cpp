#include "app/render/outputs.h"

#include "app/common/wav.h"
#include "base/crc32.h"
#include "display/surface_rgb.h"
#include "platform/headless/headless.h"
#include "app/pictures/texture_dump.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

uint32_t frameCrc(const HeadlessFrame& frame) {
    uint32_t crc = 0;
    size_t lineBytes = size_t(frame.width) * size_t(frame.bytesPerPixel);
    for (int y = 0; y < frame.height; ++y) crc = crc32Update(crc, frame.pixels + size_t(y) * frame.pitch, lineBytes);
    return crc;
}

void frameToRgb(const HeadlessFrame& f, std::vector<uint8_t>& rgb) {
    rgb.resize(size_t(f.width) * size_t(f.height) * 3);
    surfaceToRgb(rgbLineConverter(f.bytesPerPixel, RgbLayout::rgb), RgbLayout::rgb, f.pixels, f.pitch, f.width,
                 f.height, rgb.data());
}

bool writePng(const std::string& path, const uint8_t* rgb, int width, int height) {
    return writePngRows(path.c_str(), width, height, false, 3, rgb);
}

int spawnProgram(const std::vector<std::string>& arguments, std::FILE** input) {
    // The argument vector is built before the fork: the child of a program
    // with several threads may only call async-signal-safe routines.
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (input && pipe(fds) != 0) return -1;
    // The writing end stays out of every later child, so that closing it
    // here is the end of the input for this one.
    if (input) fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    // A pipe of a megabyte (where the system allows it) holds a few frames,
    // so that the show renders on while the program digests the last ones.
    if (input) fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    pid_t pid = fork();
    if (pid < 0) {
        if (input) {
            close(fds[0]);
            close(fds[1]);
        }
        return -1;
    }
    if (pid == 0) {
        // With standard input closed in this program the pipe's read end
        // may already be descriptor 0.
        if (input && fds[0] != 0) {
            dup2(fds[0], 0);
            close(fds[0]);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (input) {
        close(fds[0]);
        *input = fdopen(fds[1], "wb");
        if (!*input) close(fds[1]);
    }
    return pid;
}

bool waitForProgram(int pid) {
    int status = 0;
    pid_t done;
    do done = waitpid(pid, &status, 0);
    while (done < 0 && errno == EINTR);
    if (done != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool openWav(WavWriter& wav, const std::string& path, uint32_t rate) {
    wav.file = std::fopen(path.c_str(), "wbe");  // not inherited by ffmpeg
    if (!wav.file) return false;
    wav.rate = rate;
    wav.dataBytes = 0;
    std::vector<uint8_t> header = wavHeader(2, rate, 16, 0);
    return std::fwrite(header.data(), 1, header.size(), wav.file) == header.size();
}

void appendWav(WavWriter& wav, const uint8_t* bytes, uint32_t count) {
    if (!wav.file) return;
    wav.dataBytes += uint32_t(std::fwrite(bytes, 1, count, wav.file));
}

bool closeWav(WavWriter& wav) {
    if (!wav.file) return true;
    std::vector<uint8_t> header = wavHeader(2, wav.rate, 16, wav.dataBytes);
    bool ok = std::fseek(wav.file, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), wav.file) == header.size();
    ok = std::fclose(wav.file) == 0 && ok;
    wav.file = nullptr;
    return ok;
}

