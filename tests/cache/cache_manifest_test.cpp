// The cache's checksum list: the lines it accepts and refuses, its round
// trip through its own text, and its file kept beside the cache files.
#include "../support/render_tool.h"
#include "cache/cache_files.h"
#include "cache/cache_manifest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(CacheManifest, AcceptsOnlyWellFormedLists) {
    struct Case {
        const char* text;
        bool accepted;
        int entries;
    };
    const Case cases[] = {
        {"", true, 0},
        {"# kelvarin cache: name, bytes, CRC-32\nout.xm 4040519 51328036\n00.tga 262162 dbf5ad5a\n", true, 2},
        {"a 0 00000000\nlongest-name.ab 4294967295 ffffffff\n", true, 2},
        {"out.xm 4040519 51328036", false, 0},           // cut before its newline
        {"out.xm 4040519 51328036\nout.xm 1 00000000\n", false, 0},  // a name twice
        {"out.xm 4294967296 51328036\n", false, 0},      // a length of 2^32
        {"out.xm 04040519 51328036\n", false, 0},        // a leading zero
        {"out.xm -1 51328036\n", false, 0},
        {"out.xm 4040519 5132803\n", false, 0},          // seven digits
        {"out.xm 4040519 513280366\n", false, 0},        // nine digits
        {"out.xm 4040519 5132803G\n", false, 0},
        {"out.xm 4040519 5132803A\n", false, 0},         // uppercase is not written
        {"out.xm  4040519 51328036\n", false, 0},        // two spaces
        {"../out.xm 1 00000000\n", false, 0},            // a path, not a name
        {"name-of-sixteen. 1 00000000\n", false, 0},
        {" 1 00000000\n", false, 0},
        {"out.xm 4040519 51328036\r\n", false, 0},
    };
    for (const Case& c : cases) {
        CacheManifest list;
        EXPECT_EQ(parseCacheManifest(c.text, std::strlen(c.text), &list), c.accepted) << c.text;
        EXPECT_EQ(list.present, c.accepted) << c.text;
        EXPECT_EQ(list.count, c.entries) << c.text;
    }
    // A NUL inside a line is refused too.
    const char withNul[] = "out.xm\0 1 00000000\n";
    CacheManifest list;
    EXPECT_FALSE(parseCacheManifest(withNul, sizeof withNul - 1, &list));

    // More lines than the list holds.
    std::string many;
    for (int i = 0; i <= cacheManifestCapacity; ++i) many += "f" + std::to_string(i) + " 1 00000000\n";
    EXPECT_FALSE(parseCacheManifest(many.data(), many.size(), &list));
}

TEST(CacheManifest, WrittenBesideTheFilesAndReadBack) {
    std::string dir = makeScratchDir("manifest");
    char path[512];
    ASSERT_TRUE(cacheManifestPathBeside((dir + "/out.xm").c_str(), path, sizeof path));
    EXPECT_EQ(std::string(path), dir + "/kelvarin.sums");
    ASSERT_TRUE(cacheManifestPathBeside("out.xm", path, sizeof path));
    EXPECT_STREQ(path, "kelvarin.sums");
    EXPECT_STREQ(cacheFileBaseName("/a/b/out.xm"), "out.xm");
    EXPECT_FALSE(cacheManifestPathBeside((dir + "/out.xm").c_str(), path, 8)) << "too long for the room";

    CacheManifest list{};
    ASSERT_TRUE(setCacheManifestEntry(&list, "out.xm", 4040519, 0x51328036));
    ASSERT_TRUE(setCacheManifestEntry(&list, "00.tga", 262162, 0xdbf5ad5a));
    ASSERT_TRUE(setCacheManifestEntry(&list, "out.xm", 4040519, 0x01020304)) << "replaced in place";
    EXPECT_FALSE(setCacheManifestEntry(&list, "../x", 1, 1));
    EXPECT_FALSE(setCacheManifestEntry(&list, "", 1, 1));
    const std::string file = dir + "/kelvarin.sums";
    ASSERT_TRUE(saveCacheManifest(file.c_str(), list));
    EXPECT_EQ(readFile(file), "# kelvarin cache: name, bytes, CRC-32\nout.xm 4040519 01020304\n00.tga 262162 dbf5ad5a\n");

    // A temporary list left by an interrupted run goes when the list is read.
    std::ofstream(file + ".tmp") << "half";
    CacheManifest back;
    loadCacheManifest(file.c_str(), &back);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    ASSERT_TRUE(back.present);
    ASSERT_EQ(back.count, 2);
    const CacheManifestEntry* e = findCacheManifestEntry(back, "00.tga");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->byteCount, 262162u);
    EXPECT_EQ(e->crc, 0xdbf5ad5au);

    // A list that is not a regular file, or too long, counts as missing.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    loadCacheManifest(file.c_str(), &back);
    EXPECT_FALSE(back.present);
    std::filesystem::remove(file);
    std::ofstream(file) << std::string(cacheManifestMaxBytes + 1, '#');
    loadCacheManifest(file.c_str(), &back);
    EXPECT_FALSE(back.present);
}

}  // namespace
