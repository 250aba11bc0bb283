// The picture key's file: see screen_picture.h.
#include "app/pictures/screen_picture.h"

#include "app/common/output_file.h"
#include "app/pictures/png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// stat follows links, so a link to a folder counts as one.
bool isFolder(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// lstat looks at the name itself, so a link whose target is gone still counts as taken.
bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::string picturesFolder() {
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    // A variable that names no existing folder is passed over, and the search goes on with HOME.
    if (pictures && isFolder(pictures)) return pictures;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return ".";
    const std::string inHome = std::string(home) + "/Pictures";
    return isFolder(inHome) ? inHome : home;
}

std::string pictureFileName(uint32_t showMs) {
    // The minutes can outgrow two digits, but even the largest showMs, 4,294,967,295, gives 71582
    // minutes and a name of 24 characters.
    char name[40];
    const uint32_t seconds = showMs / 1000;
    std::snprintf(name, sizeof name, "kelvarin-%02u%02u.%03u.png", seconds / 60, seconds % 60, showMs % 1000);
    return name;
}

std::string freePicturePath(const std::string& folder, uint32_t showMs) {
    const std::string name = pictureFileName(showMs);
    const std::string stem = folder + "/" + name.substr(0, name.size() - 4);
    std::string path = stem + ".png";
    for (int n = 2; exists(path); ++n) path = stem + "-" + std::to_string(n) + ".png";
    return path;
}

std::string writeScreenPicture(const std::string& folder, uint32_t showMs, const uint8_t* rgb, int width,
                               int height) {
    const std::string path = freePicturePath(folder, showMs);
    OutputFile out;
    if (!openOutputFile(out, path)) return {};
    if (!writePngFile(out.stream, width, height, false, 6, rgb)) {
        // abandonOutputFile may change errno, so the write's error is saved first; EIO stands in
        // where errno is 0, since an empty result promises a reason.
        const int error = errno ? errno : EIO;
        abandonOutputFile(out);
        errno = error;
        return {};
    }
    // A failure to finish also gives an empty path, so a non-empty one stands for a finished file.
    return finishOutputFile(out) ? path : std::string();
}

std::string writePictureInPicturesFolder(uint32_t showMs, const uint8_t* rgb, int width, int height) {
    return writeScreenPicture(picturesFolder(), showMs, rgb, width, height);
}
