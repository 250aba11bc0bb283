// kelvarin-iconcrop, the build-time tool that makes the desktop icons from a
// frame: which source pixels each icon pixel comes from, and the inputs it
// refuses (status 2, no picture written).
#include "../support/render_tool.h"

#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Runs the icon tool as a child process on a small PNG whose colours spell out their own
// coordinates, then checks its exit status and the picture it leaves. The PNG helpers use libpng's
// simplified API, so a pixel read back from the icon gives the source column in red and the source
// row in green. Both tests build the frame in a scratch directory first, since the tool works on
// paths. The child inherits this process's environment through the variable declared here, which
// POSIX leaves to the program to declare.
extern char** environ;

namespace {

// The fixture frame is 5x4; pixel (x, y) is (40x, 40y, 7), so every source
// pixel can be told from its colour.
constexpr int frameWidth = 5, frameHeight = 4;

bool writeRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    png_image image;
    // libpng needs the structure zeroed and its version set before any call on it.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// The icon's pixels as RGBA, 4 bytes each; false for a picture without alpha.
bool readRgba(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    if (!(image.format & PNG_FORMAT_FLAG_ALPHA)) return false;
    image.format = PNG_FORMAT_RGBA;
    width = int(image.width);
    height = int(image.height);
    rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

std::string fixtureFrame(const std::string& dir) {
    std::vector<uint8_t> rgb;
    // Row by row from the top, as libpng expects; the largest values, 160 and 120, fit a byte.
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x) rgb.insert(rgb.end(), {uint8_t(40 * x), uint8_t(40 * y), 7});
    std::string path = dir + "/frame.png";
    // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT's bare
    // return.
    EXPECT_TRUE(writeRgb(path, frameWidth, frameHeight, rgb));
    return path;
}

// Gives the tool's exit status, or -1 if it could not be started or was ended by a signal, so a
// crash matches neither 0 nor 2.
int runIconCrop(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {KLV_ICONCROP};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must not change or grow until the
    // spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Nearest-neighbour keeps rows and columns whole, so a case is the source
// column of each output column and the source row of each output row.
struct CropCase {
    const char* what;
    int x, y, side, size;
    std::vector<int> columns, rows;
};

// The source column is x + floor((i + 0.5) * side / size), and rows work alike from y. For three
// to two, the centres 0.75 and 2.25 give columns 0 and 2, and with y = 1 rows 1 and 3.
const CropCase cropCases[] = {
    {"same size: the square itself", 1, 0, 4, 4, {1, 2, 3, 4}, {0, 1, 2, 3}},
    {"twice the size: each pixel doubled", 1, 1, 2, 4, {1, 1, 2, 2}, {1, 1, 2, 2}},
    {"a third: the middle of each three", 1, 0, 3, 1, {2}, {1}},
    {"three to two: the pixels under the centres", 0, 1, 3, 2, {0, 2}, {1, 3}},
    {"four to three: centres at 0.67, 2 and 3.33", 1, 0, 4, 3, {1, 3, 4}, {0, 2, 3}},
};

TEST(IconCrop, EachIconPixelIsTheSourcePixelUnderItsCentre) {
    const std::string dir = makeScratchDir("iconcrop");
    const std::string frame = fixtureFrame(dir);
    for (const CropCase& c : cropCases) {
        const std::string out = dir + "/icon.png";
        std::filesystem::remove(out);
        ASSERT_EQ(runIconCrop({frame, std::to_string(c.x), std::to_string(c.y), std::to_string(c.side),
                               std::to_string(c.size), out}),
                  0)
            << c.what;
        int width = 0, height = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(readRgba(out, width, height, rgb)) << c.what;
        ASSERT_EQ(width, c.size) << c.what;
        ASSERT_EQ(height, c.size) << c.what;
        for (int j = 0; j < c.size; ++j)
            for (int i = 0; i < c.size; ++i) {
                const uint8_t* p = &rgb[(size_t(j) * c.size + i) * 4];
                EXPECT_EQ(p[0], 40 * c.columns[i]) << c.what << ", icon pixel (" << i << ", " << j << ")";
                EXPECT_EQ(p[1], 40 * c.rows[j]) << c.what << ", icon pixel (" << i << ", " << j << ")";
                EXPECT_EQ(p[2], 7) << c.what;
            }
    }
}

// The icon is round: the alpha of each pixel is the share of it inside the
// disc inscribed in the square, the colours unchanged under it.
TEST(IconCrop, TheIconIsADiscWithTransparentCorners) {
    const std::string dir = makeScratchDir("iconcrop");
    const std::string frame = fixtureFrame(dir);
    struct Case {
        int size;
        std::vector<uint8_t> alpha;  // row by row
    };
    const Case cases[] = {
        {1, {191}},  // 12 of the 16 points are within half a pixel of the centre
        {8, {0,   47,  175, 255, 255, 175, 47,  0,    // the corners outside the disc
             47,  239, 255, 255, 255, 255, 239, 47,   //
             175, 255, 255, 255, 255, 255, 255, 175,  //
             255, 255, 255, 255, 255, 255, 255, 255,  //
             255, 255, 255, 255, 255, 255, 255, 255,  //
             175, 255, 255, 255, 255, 255, 255, 175,  //
             47,  239, 255, 255, 255, 255, 239, 47,   //
             0,   47,  175, 255, 255, 175, 47,  0}},
    };
    for (const Case& c : cases) {
        const std::string out = dir + "/icon.png";
        std::filesystem::remove(out);
        ASSERT_EQ(runIconCrop({frame, "0", "0", "4", std::to_string(c.size), out}), 0) << c.size;
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(readRgba(out, width, height, rgba)) << c.size << ": no alpha channel";
        std::vector<uint8_t> alpha;
        for (size_t i = 3; i < rgba.size(); i += 4) alpha.push_back(rgba[i]);
        EXPECT_EQ(alpha, c.alpha) << c.size << "x" << c.size;
    }
}

TEST(IconCrop, RefusesWhatItCannotCutAndWritesNothing) {
    const std::string dir = makeScratchDir("iconcrop");
    const std::string frame = fixtureFrame(dir);
    const std::string text = dir + "/not-a-picture.png";
    {
        std::FILE* f = std::fopen(text.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("not a PNG\n", f);
        std::fclose(f);
    }
    const std::string out = dir + "/icon.png";
    // The first two squares overrun the 5x4 frame by one pixel: 2 + 4 = 6 columns, 1 + 4 = 5 rows.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
    } cases[] = {
        {"square past the right edge", {frame, "2", "0", "4", "8", out}},
        {"square past the bottom edge", {frame, "0", "1", "4", "8", out}},
        {"empty square", {frame, "0", "0", "0", "8", out}},
        {"empty icon", {frame, "0", "0", "4", "0", out}},
        {"negative corner", {frame, "-1", "0", "4", "8", out}},
        {"number with trailing text", {frame, "0", "0", "4px", "8", out}},
        {"missing frame", {dir + "/missing.png", "0", "0", "4", "8", out}},
        {"frame that is not a PNG", {text, "0", "0", "4", "8", out}},
        {"too few arguments", {frame, "0", "0", "4", "8"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runIconCrop(c.arguments), 2) << c.what;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
    }
    // The square fits the frame here, so only the missing output directory is left to refuse.
    EXPECT_EQ(runIconCrop({frame, "0", "0", "4", "8", dir + "/no-such-dir/icon.png"}), 2);
}

}  // namespace
