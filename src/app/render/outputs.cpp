/*
 * Turns presented frames into checksums, RGB pixels and PNG files, and the sound into a WAV file.
 * The WAV functions share a WavWriter: openWav writes a provisional header, appendWav counts the
 * bytes that follow, and closeWav puts the real length in where the stream can seek.
 */
#include "app/render/outputs.h"

#include "app/common/wav.h"
#include "base/crc32.h"
#include "base/surface_rgb.h"
#include "platform/headless/headless.h"
#include "app/pictures/texture_dump.h"
#include "cache/run_temporary.h"


#include <cerrno>
#include <cstdlib>
#include <cstring>

uint32_t frameCrc(const HeadlessFrame& frame) {
    uint32_t crc = 0;
    // Only the visible bytes of a line count, 1280 for 320 pixels of 4 bytes. The padding up to
    // pitch is skipped, so it cannot change the checksum.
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
    return writePngRows(path.c_str(), width, height, false, 3, rgb, false);
}

namespace {

// "000042.png.4711.tmp": 4711; "000042.png.tmp": orphaned; else 0.
long frameTemporaryPid(const char* name, const void*) {
    size_t length = std::strlen(name);
    // 14 is the length of "000042.png.tmp", where the dot after png is also the suffix's own.
    // Testing it first keeps name + 6 inside the string.
    if (length < 14 || std::strncmp(name + 6, ".png.", 5) != 0 || std::strcmp(name + length - 4, ".tmp") != 0)
        return 0;
    for (int i = 0; i < 6; ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    if (length == 14) return orphanedTemporary;
    long pid = 0;
    for (size_t i = 11; i < length - 4; ++i) {
        // The cap is tested before multiplying, so the result is at most 1000000009 and fits a
        // 32-bit long.
        if (name[i] < '0' || name[i] > '9' || pid > 100000000) return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

}  // namespace

void removeStaleFrameTemporaries(const std::string& directory) {
    removeStaleRunTemporaries(directory + "/", frameTemporaryPid, nullptr);
}

std::vector<uint8_t> streamingWavHeader(uint32_t rate) {
    std::vector<uint8_t> header = wavHeader(2, rate, 16, 0);
    // The two length fields, at byte 4 and at the header's end, are filled with ones because a
    // stream that cannot seek gives no chance to correct them later.
    for (size_t at : {size_t(4), header.size() - 4})
        for (size_t i = 0; i < 4; ++i) header[at + i] = 0xFF;
    return header;
}

bool openWav(WavWriter& wav, const std::string& path, uint32_t rate) {
    if (!openOutputFile(wav.out, path)) return false;
    wav.rate = rate;
    wav.dataBytes = 0;
    std::vector<uint8_t> header = wav.out.seekable ? wavHeader(2, rate, 16, 0) : streamingWavHeader(rate);
    return std::fwrite(header.data(), 1, header.size(), wav.out.stream) == header.size();
}

void appendWav(WavWriter& wav, const uint8_t* bytes, uint32_t count) {
    if (!outputOpen(wav.out)) return;
    // With an item size of 1 fwrite returns bytes, so a short write adds only what was really
    // written.
    wav.dataBytes += uint32_t(std::fwrite(bytes, 1, count, wav.out.stream));
}

bool closeWav(WavWriter& wav) {
    if (!outputOpen(wav.out)) return true;
    bool ok = true;
    if (wav.out.seekable) {
        // Has the same size as the header from openWav, so it replaces that one exactly and leaves
        // the samples alone.
        std::vector<uint8_t> header = wavHeader(2, wav.rate, 16, wav.dataBytes);
        ok = std::fseek(wav.out.stream, 0, SEEK_SET) == 0 &&
             std::fwrite(header.data(), 1, header.size(), wav.out.stream) == header.size();
    }
    if (!ok) {
        // Abandoning the file may change errno, and the caller should see the reason for the
        // failed write.
        int error = errno;
        abandonOutputFile(wav.out);
        errno = error;
        return false;
    }
    return finishOutputFile(wav.out);
}
