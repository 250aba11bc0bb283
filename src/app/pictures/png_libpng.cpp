// The PNG writer over libpng, where the system has it: deflate at the
// caller's level.
#include "app/pictures/png_file.h"

#include <png.h>

bool writePngFile(FILE* file, int width, int height, bool grey, int compressionLevel, const uint8_t* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handler given, libpng answers an error in a later call by jumping back to this
    // setjmp, which then returns non-zero. One branch thus frees the structures after a failed
    // creation and a failed write alike.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    if (compressionLevel >= 0) png_set_compression_level(png, compressionLevel);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t rowBytes = size_t(width) * (grey ? 1 : 3);
    for (int y = 0; y < height; ++y) png_write_row(png, rows + size_t(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The last bytes may still sit in the stdio buffer; the flush brings a full disk to light
    // here.
    return fflush(file) == 0 && !ferror(file);
}
