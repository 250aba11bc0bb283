/*
 * Turns texture slots and other 32-bit images into PNG files. Single slots and sheets of slots
 * pass through writePixelsPng, which packs the words into byte rows, and those rows end in
 * writePngRows, where the output is opened, written and finished. Slots are read straight from the
 * shared textureSlots, so the bank must be filled before a dump or a sheet is asked for.
 */
#include "app/pictures/texture_dump.h"

#include "texgen/bank.h"

#include "app/common/output_file.h"
#include "app/pictures/png_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The picture goes through a temporary of this run's own, renamed over
// PATH once it is whole, so that a full disk or a kill never leaves a cut
// picture under the final name and a link planted at a temporary's name is
// never written through.
bool writePngRows(const char* path, int width, int height, bool grey, int compressionLevel, const uint8_t* rows,
                  bool sweep) {
    OutputFile out;
    if (!openOutputFile(out, path, ".tmp", sweep)) return false;
    bool ok = writePngFile(out.stream, width, height, grey, compressionLevel, rows);
    if (!ok) {
        // errno is kept across abandonOutputFile, so that the caller learns why the write failed
        // and not how the clean-up went.
        int error = errno;
        abandonOutputFile(out);
        errno = error;
        return false;
    }
    return finishOutputFile(out);
}

bool writePixelsPng(const char* path, const uint32_t* pixels, int width, int height, bool alpha) {
    std::vector<uint8_t> rows(size_t(width) * height * (alpha ? 1 : 3));
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        uint32_t c = pixels[i];
        if (alpha)
            rows[i] = uint8_t(c >> 24);
        else
            rows[3 * i] = uint8_t(c >> 16), rows[3 * i + 1] = uint8_t(c >> 8), rows[3 * i + 2] = uint8_t(c);
    }
    return writePngRows(path, width, height, alpha, -1, rows.data());
}

bool writeTexturePng(const char* path, const uint32_t* texels, bool alpha) {
    return writePixelsPng(path, texels, 256, 256, alpha);
}

bool writeTextureSheetPng(const char* path, int first, int count, int columns) {
    // Rounds up, so that a part-filled last row gets its space: 10 slots in 4 columns give 13 / 4
    // = 3 rows.
    int rows = (count + columns - 1) / columns;
    int width = columns * 260, height = rows * 260;
    std::vector<uint32_t> sheet(size_t(width) * height, 0x404040);
    for (int i = 0; i < count; ++i) {
        // Each 260-pixel cell has a 2-pixel margin around its 256 texels, which leaves 4 grey
        // pixels between neighbours; with 4 columns, i = 5 starts at (262, 262).
        int ox = (i % columns) * 260 + 2, oy = (i / columns) * 260 + 2;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) sheet[size_t(oy + y) * width + ox + x] = textureSlots[first + i][y * 256 + x];
    }
    return writePixelsPng(path, sheet.data(), width, height, false);
}

bool dumpTexturesPng(const char* directory, std::string* failedPath) {
    bool ok = true;
    auto write = [&](const char* name, int slot, bool alpha) {
        std::string path = std::string(directory) + name;
        if (writeTexturePng(path.c_str(), textureSlots[slot], alpha)) return;
        // ok is still true only at the first failure, so later ones do not replace the path; the
        // remaining slots are tried all the same.
        if (ok && failedPath) *failedPath = path;
        ok = false;
    };
    for (int i = 0; i < textureSlotCount; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/%02d.png", i);
        write(name, i, false);
        bool hasAlpha = false;
        for (int t = 0; t < 65536; ++t) hasAlpha = hasAlpha || (textureSlots[i][t] >> 24) != 0;
        if (hasAlpha) {
            snprintf(name, sizeof name, "/%02d_alpha.png", i);
            write(name, i, true);
        }
    }
    return ok;
}
