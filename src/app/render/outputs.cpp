#include "app/render/outputs.h"

#include "app/common/wav.h"
#include "base/crc32.h"
#include "base/surface_rgb.h"
#include "platform/headless/headless.h"
#include "app/pictures/texture_dump.h"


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

