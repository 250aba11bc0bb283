// The cache directory on Windows: the user's local application data folder
// as the system names it, and paths with any letters made, checked and
// entered through the system's UTF-16 calls. (The POSIX rules are in
// cache_dir_test.cpp.)
#ifdef _WIN32
#include "cache/cache_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(CacheDirectoryOnWindows, IsKelvarinInTheLocalApplicationDataFolder) {
    std::string problem;
    std::string path = cacheDirectoryPath("", problem);
    ASSERT_FALSE(path.empty()) << problem;
    EXPECT_EQ(path.substr(path.size() - 9), "\\kelvarin");
    // The environment says the same folder (the program does not ask it).
    if (const char* local = std::getenv("LOCALAPPDATA")) EXPECT_EQ(path, std::string(local) + "\\kelvarin");
    EXPECT_EQ(cacheDirectoryPath("D:\\chosen", problem), "D:\\chosen");
}

TEST(CacheDirectoryOnWindows, PathsWithAnyLettersAreMadeAndEntered) {
    const fs::path base = fs::temp_directory_path() / ("klv_dir_" + std::to_string(std::random_device{}()));
    const std::string utf8 = base.string() + "\\B\xC3\xA9r\xC3\xA9nice\\\xCE\xA9mega/cache";  // Bérénice, Ωmega
    std::string problem;
    ASSERT_TRUE(prepareCacheDirectory(utf8, problem)) << problem;
    const fs::path previous = fs::current_path();
    std::string reason;
    ASSERT_TRUE(enterDirectory(utf8, reason)) << reason;
    std::ofstream("probe.txt") << "here";
    fs::current_path(previous);
    EXPECT_TRUE(fs::exists(fs::u8path(utf8) / "probe.txt"));
    EXPECT_TRUE(readableCacheDirectory(utf8));

    // A file where the directory should be: said in one line.
    const std::string file = base.string() + "\\plain-file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(prepareCacheDirectory(file, problem));
    EXPECT_EQ(problem, file + " is not a directory");
    EXPECT_FALSE(enterDirectory(base.string() + "\\missing", reason));
    EXPECT_EQ(reason, "No such file or directory");
    std::error_code ignored;
    fs::remove_all(base, ignored);
}

// A folder that cannot be made is reported with the reason the system gave.
// The parent is made read-only; where that does not keep new folders out
// (Wine run by root, which its files' permissions do not stop), a folder of
// the system's own that refuses them (Wine's Z:\sys) stands in.
TEST(CacheDirectoryOnWindows, AFolderUnderAReadOnlyParentIsRefusedAsPermissionDenied) {
    const fs::path base = fs::temp_directory_path() / ("klv_ro_" + std::to_string(std::random_device{}()));
    fs::create_directories(base);
    std::string parent = base.string();
    SetFileAttributesW(base.wstring().c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring probe = base.wstring() + L"\\probe";
    if (CreateDirectoryW(probe.c_str(), nullptr)) {
        RemoveDirectoryW(probe.c_str());
        parent = "Z:\\sys";
        DWORD sys = GetFileAttributesW(L"Z:\\sys\\klv-probe");
        if (sys != INVALID_FILE_ATTRIBUTES || CreateDirectoryW(L"Z:\\sys\\klv-probe", nullptr)) {
            RemoveDirectoryW(L"Z:\\sys\\klv-probe");
            parent.clear();
        }
    }
    if (!parent.empty()) {
        std::string problem;
        EXPECT_FALSE(prepareCacheDirectory(parent + "\\kelvarin\\cache", problem));
        EXPECT_EQ(problem, "cannot create " + parent + "\\kelvarin: Permission denied");
    }
    SetFileAttributesW(base.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code ignored;
    fs::remove_all(base, ignored);
    if (parent.empty()) GTEST_SKIP() << "no folder here refuses new folders";
}

}  // namespace
#endif
