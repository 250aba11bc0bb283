// The cache directory as another program may leave it: a FIFO or a link
// under a cache name, directories where files belong, a full disk or a
// read-only directory, damage inside the files' data, and a cache written
// by an earlier version without checksums. The show must never wait on a
// name, write through a link or keep damage, must say which file it could
// not write and why, and must still end normally.
#include "../support/render_tool.h"
#include "../support/spawn_tool.h"
#include "cache/cache_manifest.h"

#include <sys/stat.h>

#include <map>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// A run with sound, so that out.xm is read and written, ended at once.
const std::vector<std::string> firstMoment = {"--rate", "44100", "--until-ms", "1"};

struct Outcome {
    int status;
    std::string errors;
};

Outcome runIn(const std::string& dir, SpawnLimits limits = {}) {
    SpawnedTool tool = spawnRenderTool(dir, firstMoment, limits);
    int status = waitForTool(tool, std::chrono::seconds(60));
    Outcome o{status, readFile(tool.errorsPath)};
    fs::remove(tool.errorsPath);
    return o;
}

std::vector<std::string> cacheNames() {
    std::vector<std::string> names = {"out.xm"};
    for (int i = 0; i < 28; ++i) names.push_back((i < 10 ? "0" : "") + std::to_string(i) + ".tga");
    return names;
}

// The cache files of a good first run, by name.
const std::map<std::string, std::string>& goodFiles() {
    static std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> f;
        std::string dir = makeScratchDir("cache-good");
        EXPECT_EQ(runIn(dir).status, 0);
        for (const std::string& name : cacheNames()) f[name] = readFile(dir + "/" + name);
        return f;
    }();
    return files;
}

void expectAllGood(const std::string& dir, const std::string& what) {
    for (const auto& [name, bytes] : goodFiles()) {
        fs::path path = dir + "/" + name;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << what << ": " << name;
        EXPECT_TRUE(readFile(path) == bytes) << what << ": " << name << " differs from a good run's";
    }
}

size_t lineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST(CacheFaults, AFifoNamedOutXmIsNotWaitedOn) {
    std::string dir = makeScratchDir("cache-fifo");
    ASSERT_EQ(mkfifo((dir + "/out.xm").c_str(), 0644), 0);
    Outcome o = runIn(dir);
    ASSERT_NE(o.status, -2) << "the run waited on the FIFO";
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(o.errors, "");
    expectAllGood(dir, "after the FIFO");
}

TEST(CacheFaults, ALinkAtTheTemporaryNameIsNotWrittenThrough) {
    std::string dir = makeScratchDir("cache-link");
    std::string victim = makeScratchDir("cache-victim") + "/victim";
    std::ofstream(victim) << "victim\n";
    for (const char* temporary : {"out.xm.tmp", "05.tga.part"}) fs::create_symlink(victim, dir + "/" + temporary);
    Outcome o = runIn(dir);
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(readFile(victim), "victim\n");
    expectAllGood(dir, "after the links");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/out.xm.tmp")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/05.tga.part")));
}

TEST(CacheFaults, ADirectoryInPlaceOfACacheFileIsNamedOnceWithTheReason) {
    struct Case {
        const char* directory;  // made (not empty) in the cache directory
        const char* said;       // the one line on standard error
    };
    const Case cases[] = {
        {"out.xm", "kelvarin-render: cache file out.xm could not be written: Is a directory\n"},
        {"05.tga", "kelvarin-render: cache file 05.tga could not be written: Is a directory\n"},
        {"kelvarin.sums", "kelvarin-render: cache file kelvarin.sums could not be written: Is a directory\n"},
        // No run writes under the temporary names without a process id.
        {"out.xm.tmp", ""},
        {"05.tga.part", ""},
    };
    for (const Case& c : cases) {
        std::string dir = makeScratchDir("cache-dir");
        fs::create_directories(dir + "/" + c.directory + "/inside");
        Outcome o = runIn(dir);
        EXPECT_EQ(o.status, 0) << c.directory << ": " << o.errors;
        EXPECT_EQ(o.errors, c.said) << c.directory;
        // Everything else is written, and the next run says it again.
        for (const std::string& name : cacheNames()) {
            if (std::string(c.directory).rfind(name, 0) == 0) continue;
            EXPECT_TRUE(fs::is_regular_file(dir + "/" + name)) << c.directory << ": " << name;
        }
        EXPECT_EQ(runIn(dir).errors, c.said) << c.directory << ", second run";
    }
}

TEST(CacheFaults, AFullDiskIsSaidInOneLine) {
    // A file-size limit fails every cache write the way a full disk does.
    std::string dir = makeScratchDir("cache-full");
    Outcome o = runIn(dir, SpawnLimits{100000});
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(lineCount(o.errors), 1u) << o.errors;
    EXPECT_EQ(o.errors.rfind("kelvarin-render: the cache could not be saved: ", 0), 0u) << o.errors;
    EXPECT_NE(o.errors.find("File too large"), std::string::npos) << o.errors;
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(fs::file_size(entry.path()), 0u) << "nothing half-written is left: " << entry.path();
}

TEST(CacheFaults, AReadOnlyDirectoryIsSaidInOneLine) {
    std::string dir = makeScratchDir("cache-readonly");
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    bool writable = std::ofstream(dir + "/probe").good();
    if (writable) {
        fs::remove(dir + "/probe");
        fs::permissions(dir, fs::perms::owner_all);
        GTEST_SKIP() << "this user writes into read-only directories (root)";
    }
    Outcome o = runIn(dir);
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(lineCount(o.errors), 1u) << o.errors;
    EXPECT_NE(o.errors.find("cache"), std::string::npos) << o.errors;
    EXPECT_NE(o.errors.find("Permission denied"), std::string::npos) << o.errors;
}

TEST(CacheFaults, DamageInsideTheDataIsMadeAgain) {
    std::string dir = makeScratchDir("cache-damage");
    ASSERT_EQ(runIn(dir).status, 0);
    auto patch = [&](const std::string& name, long offset) {
        std::fstream f(dir + "/" + name, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(offset);
        char c = char(f.get() ^ 0x20);
        f.seekp(offset);
        f.put(c);
    };
    patch("05.tga", 18 + 4 * 5000);  // a texel
    patch("out.xm", 2000000);        // inside the sample data
    fs::copy_file(dir + "/03.tga", dir + "/04.tga", fs::copy_options::overwrite_existing);
    Outcome o = runIn(dir);
    EXPECT_EQ(o.status, 0) << o.errors;
    expectAllGood(dir, "after the damage");

    // The repaired directory is then taken as it is: no texture is rewritten.
    struct stat before, after;
    ASSERT_EQ(stat((dir + "/10.tga").c_str(), &before), 0);
    EXPECT_EQ(runIn(dir).status, 0);
    ASSERT_EQ(stat((dir + "/10.tga").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(CacheFaults, ACacheWithoutChecksumsIsMadeAgainOnceThenChecked) {
    // An earlier version's cache: the same files, each damaged in its data,
    // and no checksum list. None of the damage may be taken.
    std::string dir = makeScratchDir("cache-earlier");
    for (const auto& [name, bytes] : goodFiles()) {
        std::string damaged = bytes;
        damaged[damaged.size() - 1] ^= 1;
        std::ofstream(dir + "/" + name, std::ios::binary) << damaged;
    }
    EXPECT_EQ(runIn(dir).status, 0);
    expectAllGood(dir, "after the earlier version's cache");
}

// Each file of the directory: name, inode and modification time.
std::set<std::tuple<std::string, ino_t, long long>> fileStamps(const std::string& dir) {
    std::set<std::tuple<std::string, ino_t, long long>> stamps;
    for (const auto& entry : fs::directory_iterator(dir)) {
        struct stat s;
        if (lstat(entry.path().c_str(), &s) != 0) continue;
        stamps.emplace(entry.path().filename(), s.st_ino, (long long)s.st_mtim.tv_sec * 1000000000 + s.st_mtim.tv_nsec);
    }
    return stamps;
}

TEST(CacheFaults, AWarmCacheIsReadAndNothingIsWritten) {
    std::string dir = makeScratchDir("cache-warm");
    ASSERT_EQ(runIn(dir).status, 0);
    auto before = fileStamps(dir);
    Outcome o = runIn(dir);
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(fileStamps(dir), before) << "a file was rewritten or replaced";

    // A full disk under a complete cache: nothing is written, nothing said.
    o = runIn(dir, SpawnLimits{0});
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(o.errors, "");
    EXPECT_EQ(fileStamps(dir), before);
}

// The list holds exactly the files this program writes, each once: lines of
// other names (a damaged name, a foreign file) go, also when they fill the
// list up to its capacity and the entry of a file is missing; after that
// repair the next run rewrites nothing.
TEST(CacheFaults, TheListKeepsOnlyTheCacheFilesEachOnce) {
    std::string dir = makeScratchDir("cache-list");
    ASSERT_EQ(runIn(dir).status, 0);
    std::string path = dir + "/" + cacheManifestFileName;
    std::istringstream lines(readFile(path));
    std::string kept, line;
    int entries = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("07.tga ", 0) == 0) continue;
        kept += line + "\n";
        entries += line[0] != '#';
    }
    kept += "17.tea 262162 00000000\n";
    for (int i = 0; ++entries < cacheManifestCapacity; ++i) kept += "x" + std::to_string(i) + ".bin 1 00000000\n";
    std::ofstream(path, std::ios::trunc) << kept;
    ASSERT_EQ(runIn(dir).status, 0);
    CacheManifest list;
    std::string text = readFile(path);
    ASSERT_TRUE(parseCacheManifest(text.data(), text.size(), &list)) << text;
    std::set<std::string> listed, expected;
    for (int i = 0; i < list.count; ++i) listed.insert(list.entries[i].name);
    for (const std::string& name : cacheNames()) expected.insert(name);
    EXPECT_EQ(listed, expected) << text;
    EXPECT_EQ(list.count, int(expected.size())) << text;
    expectAllGood(dir, "after the stray lines");

    auto before = fileStamps(dir);
    EXPECT_EQ(runIn(dir).status, 0);
    EXPECT_EQ(fileStamps(dir), before) << "the repaired cache is taken as it is";
}

// A directory that holds a valid cache but takes no files (read-only; for
// root, immutable) is still read: one line says nothing new is saved, and
// the textures are the cache's. The cache's 10.tga is changed (its listed
// checksum with it), so the bank shows whether the file was read.
TEST(CacheFaults, AReadOnlyDirectoryWithAValidCacheIsRead) {
    std::string dir = makeScratchDir("cache-read-only");
    ASSERT_EQ(runIn(dir).status, 0);
    {
        std::fstream f(dir + "/10.tga", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(18 + 4 * 300);
        f.put(char(0x5a));
    }
    std::string tga = readFile(dir + "/10.tga");
    CacheManifest list;
    loadCacheManifest((dir + "/" + cacheManifestFileName).c_str(), &list);
    ASSERT_TRUE(setCacheManifestEntry(&list, "10.tga", uint32_t(tga.size()), crc32Update(0, tga.data(), tga.size())));
    ASSERT_TRUE(saveCacheManifest((dir + "/" + cacheManifestFileName).c_str(), list));
    std::string dumps = makeScratchDir("cache-read-only-dumps");
    auto dump = [&](const std::string& name, std::vector<std::string> options) {
        options.insert(options.end(), {"--dump-textures", dumps + "/" + name});
        SpawnedTool tool = spawnRenderTool(dir, options);
        Outcome o{waitForTool(tool, std::chrono::seconds(60)), readFile(tool.errorsPath)};
        return o;
    };
    ASSERT_EQ(dump("writable", {"--rate", "0"}).status, 0);
    ASSERT_EQ(dump("generated", {"--rate", "0", "--no-cache"}).status, 0);
    ASSERT_TRUE(readFile(dumps + "/writable/10.png") != readFile(dumps + "/generated/10.png")) << "the change shows";

    auto before = fileStamps(dir);
    bool immutable = getuid() == 0;
    if (immutable) ASSERT_EQ(std::system(("chattr +i " + dir).c_str()), 0) << "chattr is needed as root";
    else fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    Outcome o = dump("read-only", {"--rate", "0"});
    if (immutable) std::system(("chattr -i " + dir).c_str());
    else fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(o.status, 0) << o.errors;
    EXPECT_EQ(lineCount(o.errors), 1u) << o.errors;
    EXPECT_EQ(o.errors.rfind("kelvarin-render: the cache files are read, nothing new is saved: ", 0), 0u) << o.errors;
    EXPECT_TRUE(readFile(dumps + "/read-only/10.png") == readFile(dumps + "/writable/10.png")) << "the cache was not read";
    EXPECT_EQ(fileStamps(dir), before);
}

}  // namespace
