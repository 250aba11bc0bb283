#include "app/render/outputs.h"

#include "app/common/wav.h"
#include "platform/headless/headless.h"
#include "app/pictures/texture_dump.h"

#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

uint32_t frameCrc(const HeadlessFrame& frame) {
    uLong crc = crc32(0L, Z_NULL, 0);
    uInt lineBytes = uInt(frame.width * frame.bytesPerPixel);
    for (int y = 0; y < frame.height; ++y) crc = crc32(crc, frame.pixels + size_t(y) * frame.pitch, lineBytes);
    return uint32_t(crc);
}

void frameToRgb(const HeadlessFrame& f, std::vector<uint8_t>& rgb) {
    rgb.resize(size_t(f.width) * f.height * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < f.height; ++y) {
        const uint8_t* line = f.pixels + size_t(y) * f.pitch;
        for (int x = 0; x < f.width; ++x, out += 3) {
            if (f.bytesPerPixel == 2) {
                uint16_t v = uint16_t(line[x * 2] | (line[x * 2 + 1] << 8));
                uint8_t r = uint8_t((v >> 11) & 31), g = uint8_t((v >> 5) & 63), b = uint8_t(v & 31);
                out[0] = uint8_t((r << 3) | (r >> 2));
                out[1] = uint8_t((g << 2) | (g >> 4));
                out[2] = uint8_t((b << 3) | (b >> 2));
            } else {
                const uint8_t* p = line + size_t(x) * f.bytesPerPixel;
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            }
        }
    }
}

bool writePng(const std::string& path, const uint8_t* rgb, int width, int height) {
    return writePngRows(path.c_str(), width, height, false, 3, rgb);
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

