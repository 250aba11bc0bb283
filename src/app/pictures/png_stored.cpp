// The PNG writer for builds without libpng and zlib (the Windows build): the
// rows go into the zlib stream as stored blocks, uncompressed, with the
// program's one CRC-32 for the chunks and an Adler-32 for the stream. Any
// PNG reader reads them; they are larger than deflated ones, and the
// compression level is not used.
#include "app/pictures/png_file.h"

#include "base/crc32.h"

#include <cstdio>
#include <vector>

namespace {

void putWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// One chunk: length, type, data, CRC-32 of type and data.
void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    putWord(out, uint32_t(data.size()));
    size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putWord(out, crc32Update(0, out.data() + typeAt, out.size() - typeAt));
}

// The zlib stream of `raw` in stored blocks of at most 65,535 bytes.
std::vector<uint8_t> storedStream(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        size_t count = raw.size() - at < 65535 ? raw.size() - at : 65535;
        bool last = at + count == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(count));
        z.push_back(uint8_t(count >> 8));
        z.push_back(uint8_t(~count));
        z.push_back(uint8_t(~count >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + count));
        at += count;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putWord(z, (b << 16) | a);
    return z;
}

}  // namespace

bool writePngFile(FILE* file, int width, int height, bool grey, int, const uint8_t* rows) {
    if (width <= 0 || height <= 0) return false;
    const size_t rowBytes = size_t(width) * (grey ? 1 : 3);
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * size_t(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        const uint8_t* row = rows + size_t(y) * rowBytes;
        raw.insert(raw.end(), row, row + rowBytes);
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putWord(header, uint32_t(width));
    putWord(header, uint32_t(height));
    header.insert(header.end(), {8, uint8_t(grey ? 0 : 2), 0, 0, 0});
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", storedStream(raw));
    putChunk(png, "IEND", {});
    return std::fwrite(png.data(), 1, png.size(), file) == png.size() && std::fflush(file) == 0 && !std::ferror(file);
}
