// The texture cache across runs: which textures are generated, which files
// are read and written, and damaged or hostile files.
#include "cache/cache_files.h"
#include "base/crc32.h"
#include "cache/cache_manifest.h"
#include "texgen/script.h"
#include "texgen_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <random>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// 28 cheap textures in slots 0-27: slot i is a checkerboard whose colours
// encode i, so every slot differs; the interpreter's cache logic is the one
// the built-in script runs through.
std::vector<TextureStep> makeScript() {
    std::vector<TextureStep> script;
    for (int i = 0; i < 28; ++i) {
        // Slot 5, for example, gets the colours 0x050A0F and 0xFA.
        script.push_back({i, opCheckerboard, 0, {uint32_t(0x010203 * i), uint32_t(0xFF - i), 32}});
        // generated() replays the checkerboard alone, so this step has to bring the layer's
        // colours into the slot unchanged.
        script.push_back({i, opCompose, 4, {1, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, 256, 256, 256, 256}});
    }
    // runTextureScript gets a bare pointer and no count; the entry with slot -1 marks the end.
    script.push_back({-1, 0, 0, {}});
    return script;
}

std::string fileName(int i) {
    char name[8];
    textureFileName(i, name);
    return name;
}

// What tells a file rewritten from one left alone: its inode, or on
// Windows (whose stat has none) its time of last writing.
#ifdef _WIN32
fs::file_time_type inodeOf(int i) {
    std::error_code ignored;
    // With an error code a missing file gives a fixed minimum time instead of throwing.
    return fs::last_write_time(fileName(i), ignored);
}
#else
ino_t inodeOf(int i) {
    struct stat s;
    // A missing file gives 0, so a file that vanished also differs from its earlier inode.
    return stat(fileName(i).c_str(), &s) == 0 ? s.st_ino : 0;
}
#endif

// Gives each test an empty directory as the current one, because the cache files and their list go
// by relative names. The tests then imitate successive program starts by calling runWithCache
// repeatedly on the same directory.
class TextureCache : public ::testing::Test {
protected:
    fs::path previous, directory;
    TestBank bank;
    // A copy for each test, so one may change a recipe without touching the others.
    std::vector<TextureStep> script = makeScript();

    void SetUp() override {
        previous = fs::current_path();
#ifdef _WIN32
        directory = fs::temp_directory_path() / ("klv_texcache_" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directory(directory));
#else
        char pattern[] = "/tmp/klv_texcache_XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
#endif
        fs::current_path(directory);
    }
    void TearDown() override {
        // The directory is left before it is removed, since Windows refuses to delete a current
        // directory.
        fs::current_path(previous);
        fs::remove_all(directory);
    }

    // One start-up with "save`em all" on: read the cache, generate, write.
    void runWithCache() {
        // Slots, flags and arena are reset as in a fresh process; what survives from run to run is
        // on disk. Loading comes first so that the script can pass over slots already filled from
        // files, and saving comes last, when the slots are complete.
        bank.clearSlots();
        memset(textureReadFromFile, 0, sizeof textureReadFromFile);
        memset(textureToWrite, 0, sizeof textureToWrite);
        workArena.next = bank.arenaStart;
        loadTextureCache();
        runTextureScript(script.data());
        saveTextureCache();
    }
    // The texels slot i gets from the script.
    std::vector<uint32_t> generated(int i) {
        // Recomputes the texels independently of the slots and the files, by running the slot's
        // checkerboard step straight into layer 0. It overwrites the working layers, so it is
        // called after a run and not during one.
        bindTestWorkingSet();
        for (const TextureStep& s : script)
            if (s.slot == i && s.opcode == opCheckerboard)
                textureOperations[s.opcode].run(&textureLayers[0], s.args);
        std::vector<uint32_t> texels(layerTexels);
        // The slots hold zero in the top byte of a texel; masking it here lets slotHolds compare
        // whole words.
        for (int t = 0; t < layerTexels; ++t) texels[t] = layer(0)[t] & 0xFFFFFF;
        return texels;
    }
    bool slotHolds(int i, const std::vector<uint32_t>& texels) {
        return memcmp(textureSlots[i], texels.data(), textureSlotBytes) == 0;
    }
    std::vector<uint8_t> fileBytes(int i) { return bytesOf(fileName(i)); }
    // A file that cannot be opened gives an empty vector, which the size checks then report.
    static std::vector<uint8_t> bytesOf(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    static void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    // Read from disk afresh on each call, so the tests judge the list that was saved and not one
    // held in memory.
    static CacheManifest manifest() {
        CacheManifest m;
        loadCacheManifest(cacheManifestFileName, &m);
        return m;
    }
    // The run's standard error, with the reports of earlier runs forgotten.
    std::string runWithCacheSaying() {
        // A write failure is reported once and then remembered; without forgetting, a second run
        // in the same process could stay silent.
        forgetCacheWriteReports();
        testing::internal::CaptureStderr();
        runWithCache();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(TextureCache, FirstRunWritesSlots0To27AndListsThem) {
    EXPECT_EQ(runWithCacheSaying(), "");
    const CacheManifest list = manifest();
    ASSERT_TRUE(list.present);
    EXPECT_EQ(list.count, 28);
    // Goes past the script's 28 slots, so that 28 to 31 are shown to get no flag, file or entry.
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(textureToWrite[i], i < 28) << i;
        EXPECT_EQ(fs::exists(fileName(i)), i < 28) << i;
        const CacheManifestEntry* entry = findCacheManifestEntry(list, fileName(i).c_str());
        ASSERT_EQ(entry != nullptr, i < 28) << i;
        if (entry) {
            std::vector<uint8_t> bytes = fileBytes(i);
            EXPECT_EQ(entry->byteCount, bytes.size()) << i;
            // The checksum covers the whole file, header included.
            EXPECT_EQ(entry->crc, crc32Update(0, bytes.data(), bytes.size())) << i;
        }
    }
    std::vector<uint8_t> bytes = fileBytes(5);
    // 18 header bytes and 256 * 256 texels of four bytes: 18 + 262144.
    ASSERT_EQ(bytes.size(), 262162u);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0x20, 0};
    EXPECT_EQ(memcmp(bytes.data(), header, 18), 0);
    EXPECT_EQ(memcmp(bytes.data() + 18, generated(5).data(), textureSlotBytes), 0) << "texels as in memory";
    for (const auto& entry : fs::directory_iterator(directory))
        EXPECT_TRUE(entry.path().extension() == ".tga" || entry.path().filename() == cacheManifestFileName)
            << "no temporary file is left: " << entry.path();
}

TEST_F(TextureCache, SecondRunReadsEverythingAndWritesNothing) {
    runWithCache();
    decltype(inodeOf(0)) before[28];
    for (int i = 0; i < 28; ++i) before[i] = inodeOf(i);
    // Kept from before the recipe changes, as the proof of where slot 7's texels come from in the
    // second run.
    const std::vector<uint8_t> bytes = fileBytes(7);
    const std::vector<uint8_t> list = bytesOf(cacheManifestFileName);
    // Texture 7's recipe changes: a run that generated it would show that.
    for (TextureStep& s : script)
        if (s.slot == 7 && s.opcode == opCheckerboard) s.args[0] ^= 0x404040;

    textureJob.progressCount = 0;
    runWithCache();
    EXPECT_EQ(textureJob.progressCount, 30u) << "the bar still steps through its frames";
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(textureReadFromFile[i], i < 28) << i;
        EXPECT_FALSE(textureToWrite[i]) << i;
    }
    for (int i = 0; i < 28; ++i) EXPECT_EQ(inodeOf(i), before[i]) << "file " << i << " was rewritten";
    EXPECT_EQ(memcmp(textureSlots[7], bytes.data() + 18, textureSlotBytes), 0) << "texture 7 came from its file";
    // Slot 3's recipe is unchanged, so here file and script must agree.
    EXPECT_TRUE(slotHolds(3, generated(3)));
    EXPECT_EQ(bytesOf(cacheManifestFileName), list) << "the list is not rewritten";
}

TEST_F(TextureCache, DeletedFileIsRegeneratedAlone) {
    runWithCache();
    decltype(inodeOf(0)) before[28];
    for (int i = 0; i < 28; ++i) before[i] = inodeOf(i);
    fs::remove(fileName(12));
    runWithCache();
    for (int i = 0; i < 32; ++i) EXPECT_EQ(textureToWrite[i], i == 12) << i;
    for (int i = 0; i < 28; ++i)
        if (i != 12) {
            // An unchanged inode shows that the file was not replaced, which equal contents alone
            // would not.
            EXPECT_EQ(inodeOf(i), before[i]) << i;
        }
    EXPECT_EQ(fileBytes(12).size(), 262162u);
    EXPECT_TRUE(slotHolds(12, generated(12)));
}

TEST_F(TextureCache, WithoutTheCacheEverythingIsGenerated) {
    // "save`em all" off: the worker calls neither loadTextureCache nor
    // saveTextureCache, and stale files are not looked at.
    runWithCache();
    bank.clearSlots();
    memset(textureReadFromFile, 0, sizeof textureReadFromFile);
    memset(textureToWrite, 0, sizeof textureToWrite);
    // A file of 100 bytes is no valid texture; if this run wrote the cache, its size would return
    // to 262162.
    fs::resize_file(fileName(4), 100);
    runTextureScript(script.data());
    for (int i = 0; i < 28; ++i) EXPECT_TRUE(slotHolds(i, generated(i))) << i;
    EXPECT_EQ(fs::file_size(fileName(4)), 100u);
}

TEST_F(TextureCache, HandPlacedFileForAnUnscriptedSlot) {
    std::vector<uint8_t> bytes(262162);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0x20, 0};
    memcpy(bytes.data(), header, 18);
    // A pattern no checkerboard gives, so the slot's contents can only come from this file.
    for (size_t i = 18; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31);
    writeBytes(fileName(30), bytes);
    runWithCache();
    EXPECT_TRUE(textureReadFromFile[30]);
    EXPECT_TRUE(textureToWrite[30]);
    EXPECT_EQ(memcmp(textureSlots[30], bytes.data() + 18, textureSlotBytes), 0);
    EXPECT_EQ(fileBytes(30), bytes) << "written back unchanged";
    // A slot the script does not make is thus read without a checksum to compare, unlike slots 0
    // to 27.
    EXPECT_EQ(findCacheManifestEntry(manifest(), "30.tga"), nullptr) << "the program did not make it";

    // Another hand-placed picture in its place is taken the same way.
    for (size_t i = 18; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    // Had the first picture's checksum been recorded, this one would now be refused.
    writeBytes(fileName(30), bytes);
    runWithCache();
    EXPECT_TRUE(textureReadFromFile[30]);
    EXPECT_EQ(memcmp(textureSlots[30], bytes.data() + 18, textureSlotBytes), 0);
}

TEST_F(TextureCache, FilesWithoutAListAreMadeAgainOnceThenListed) {
    // What an earlier version left: the files, no list.
    runWithCache();
    fs::remove(cacheManifestFileName);
    runWithCache();
    // The files are intact, yet without a list nothing vouches for them, so they are generated
    // again.
    for (int i = 0; i < 28; ++i) EXPECT_FALSE(textureReadFromFile[i]) << i << ": taken without a checksum";
    for (int i = 0; i < 28; ++i) EXPECT_TRUE(slotHolds(i, generated(i))) << i;
    EXPECT_EQ(manifest().count, 28);
    runWithCache();
    for (int i = 0; i < 28; ++i) EXPECT_TRUE(textureReadFromFile[i]) << i;
}

// Damaged files count as missing: the slot stays zero until the script
// generates it, and the file is rewritten whole.
struct DamageCase {
    const char* name;
    // Gets the path of slot 9's file; the cases that damage the list ignore it and edit the list
    // instead.
    void (*damage)(const std::string& file);
};

// One byte either side of the full 262162, here and in extendBy1, to show that the size must match
// exactly.
void truncateBy1(const std::string& f) { fs::resize_file(f, 262161); }
void extendBy1(const std::string& f) { fs::resize_file(f, 262163); }
void empty(const std::string& f) { fs::resize_file(f, 0); }
void headerOnly(const std::string& f) { fs::resize_file(f, 18); }
// Opening for both reading and writing keeps the rest of the file; output mode alone would cut it
// to nothing.
void patchByte(const std::string& f, long offset, char value) {
    std::fstream s(f, std::ios::in | std::ios::out | std::ios::binary);
    s.seekp(offset);
    s.put(value);
}
void wrongImageType(const std::string& f) { patchByte(f, 2, 10); }
// Byte 13 is the high byte of the width: 1 there means 256, 2 means 512.
void wrongWidth(const std::string& f) { patchByte(f, 13, 2); }
void wrongDepth(const std::string& f) { patchByte(f, 16, 24); }
void wrongDescriptor(const std::string& f) { patchByte(f, 17, 0x20); }
void replacedByDirectory(const std::string& f) {
    fs::remove(f);
    fs::create_directory(f);
}
#ifndef _WIN32
// /dev/zero has no end, so a reader that went on to the end of the file would never return.
void linkToDevice(const std::string& f) {
    fs::remove(f);
    fs::create_symlink("/dev/zero", f);
}
// Opening a FIFO for reading normally waits for a writer, and here there is none: a plain open
// would hang the test.
void replacedByFifo(const std::string& f) {
    fs::remove(f);
    mkfifo(f.c_str(), 0644);
}
#endif
// The second byte of texel 1000, at offset 4019. Size and header stay right, so only the checksum
// can tell.
void flippedTexel(const std::string& f) { patchByte(f, 18 + 4 * 1000 + 1, 0x77); }
void flippedLastTexel(const std::string& f) { patchByte(f, 262161, 0x01); }
// The copy is a valid texture with a checksum listed under its own name; it must fail against the
// entry for 09.tga.
void anotherTexture(const std::string& f) {
    fs::remove(f);  // the Windows C++ library's overwriting copy refuses an existing file
    fs::copy_file("10.tga", f);
}
void unlisted(const std::string&) {
    CacheManifest m;
    loadCacheManifest(cacheManifestFileName, &m);
    // Fills the gap with the last entry, so the order of the list changes and the count falls from
    // 28 to 27.
    for (int i = 0; i < m.count; ++i)
        if (std::string(m.entries[i].name) == "09.tga") m.entries[i] = m.entries[--m.count];
    saveCacheManifest(cacheManifestFileName, m);
}
void listedWithAnotherChecksum(const std::string&) {
    CacheManifest m;
    loadCacheManifest(cacheManifestFileName, &m);
    const CacheManifestEntry* e = findCacheManifestEntry(m, "09.tga");
    // One bit of the checksum differs while the size stays right, so the size check alone cannot
    // refuse the file.
    setCacheManifestEntry(&m, "09.tga", e->byteCount, e->crc ^ 1);
    saveCacheManifest(cacheManifestFileName, m);
}
void listMalformed(const std::string&) {
    // Appended after good lines: the valid entry for 09.tga is still there, but the file must be
    // refused all the same.
    std::ofstream(cacheManifestFileName, std::ios::app) << "09.tga 262162 nothex\n";
}

TEST_F(TextureCache, DamagedFilesAreRegenerated) {
    const DamageCase cases[] = {
        {"one byte short", truncateBy1},  {"one byte long", extendBy1},     {"empty", empty},
        {"header only", headerOnly},      {"image type", wrongImageType},   {"width", wrongWidth},
        {"pixel depth", wrongDepth},      {"descriptor", wrongDescriptor}, {"a directory", replacedByDirectory},
#ifndef _WIN32  // POSIX kinds of file
        {"a link to a device", linkToDevice},
        {"a FIFO", replacedByFifo},
#endif
        {"a flipped texel byte", flippedTexel},
        {"the last byte flipped", flippedLastTexel},
        {"another texture's file", anotherTexture},
        {"not in the list", unlisted},
        {"another checksum in the list", listedWithAnotherChecksum},
        {"a malformed list", listMalformed},
    };
    runWithCache();
    std::vector<uint8_t> good = fileBytes(9);
    for (const DamageCase& c : cases) {
        // Each round starts from a sound file and list, because the two runs at its end restore
        // both. Cases therefore do not build on one another.
        c.damage(fileName(9));
        bank.clearSlots();
        // A filling that is neither zero nor a texel of slot 9, so an untouched slot can be told
        // from a cleared one.
        memset(textureSlots[9], 0xEE, textureSlotBytes);
        EXPECT_EQ(readTextureFile(9, textureSlots[9], manifest()), 0) << c.name;
        // The slot is refused whole: untouched, or zero once the file was read.
        uint32_t first = textureSlots[9][0];
        EXPECT_TRUE(first == 0xEEEEEEEEu || first == 0) << c.name;
        // One differing texel would mean that part of a refused file had reached the slot.
        for (int t = 0; t < layerTexels; ++t) ASSERT_EQ(textureSlots[9][t], first) << c.name;
        // What is not a regular file is taken away first, so the next run meets a missing file.
        if (fs::is_directory(fileName(9)) || fs::is_symlink(fileName(9)) || fs::is_fifo(fileName(9)))
            fs::remove(fileName(9));
        runWithCache();
        EXPECT_FALSE(textureReadFromFile[9]) << c.name;
        EXPECT_TRUE(textureToWrite[9]) << c.name << ": generated again";
        EXPECT_TRUE(slotHolds(9, generated(9))) << c.name;
        EXPECT_EQ(fileBytes(9), good) << c.name << ": rewritten whole";
        runWithCache();
        EXPECT_TRUE(textureReadFromFile[9]) << c.name << ": listed again";
    }
}

TEST_F(TextureCache, WritesNeverFollowAPlantedTemporaryName) {
#ifdef _WIN32
    GTEST_SKIP() << "a symbolic link needs a privilege on Windows (exclusive creation refuses one all the same)";
#endif
    std::ofstream("victim") << "keep";
    // Writing through this link would change the victim file.
    fs::create_symlink("victim", fileName(3) + ".part");
    runWithCache();
    std::ifstream victim("victim");
    std::string content;
    victim >> content;
    EXPECT_EQ(content, "keep");
    EXPECT_EQ(fileBytes(3).size(), 262162u);
    // exists follows links and the victim is still there, so a link left behind would be noticed.
    EXPECT_FALSE(fs::exists(fileName(3) + ".part"));
}

TEST_F(TextureCache, FileThatCannotBeCreatedIsSkipped) {
    // A non-empty directory under this run's temporary name: it can be
    // neither removed nor created, so slot 0 gets no file and the others
    // do; the message names the file.
    const std::string temporary = fileName(0) + "." + std::to_string(getpid()) + ".part";
    fs::create_directories(temporary + "/inside");
    std::string said = runWithCacheSaying();
    // The first and last mention are at the same place, so the name occurs once.
    EXPECT_EQ(said.find("00.tga"), said.rfind("00.tga")) << "said once: " << said;
    EXPECT_NE(said.find("cache file 00.tga could not be written: File exists"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_FALSE(fs::exists(fileName(0)));
    EXPECT_TRUE(fs::exists(fileName(1)));
    EXPECT_TRUE(slotHolds(0, generated(0)));
    EXPECT_EQ(findCacheManifestEntry(manifest(), "00.tga"), nullptr);
    EXPECT_NE(findCacheManifestEntry(manifest(), "01.tga"), nullptr);

    // A directory under the final name: named with the reason, once.
    fs::remove_all(temporary);
    fs::remove(fileName(5));
    fs::create_directories(fileName(5) + "/inside");
    said = runWithCacheSaying();
    // Comparing the whole text also shows that slot 0, now free to be written, is no longer
    // reported.
    EXPECT_EQ(said, "kelvarin: cache file 05.tga could not be written: Is a directory\n");
    EXPECT_FALSE(fs::exists(fileName(5) + ".part"));
    EXPECT_TRUE(fs::exists(fileName(0)));
}

}  // namespace
