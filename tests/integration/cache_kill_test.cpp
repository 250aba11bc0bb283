// kelvarin-render killed (SIGKILL) at 20 moments of its first cache-writing
// run, each picked by the run's own progress: the moment a given cache file
// or temporary file appears in the directory. After every kill each final
// cache file is either absent or byte-identical to a good run's, and the
// checksum list names only complete files with their true checksums; the
// run that follows repairs everything and leaves no temporary file behind.
#include "../support/render_tool.h"
#include "../support/spawn_tool.h"
#include "base/crc32.h"
#include "cache/cache_manifest.h"

#include <sys/stat.h>

#include <map>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> firstMoment = {"--rate", "44100", "--until-ms", "1"};

// The final names of a complete cache, the checksum list included.
std::vector<std::string> finalNames() {
    std::vector<std::string> names = {"out.xm", cacheManifestFileName};
    for (int i = 0; i < 28; ++i) names.push_back((i < 10 ? "0" : "") + std::to_string(i) + ".tga");
    return names;
}

bool present(const std::string& path) {
    struct stat s;
    return lstat(path.c_str(), &s) == 0;
}

// A final name is present as itself; a temporary ("out.xm.tmp") as the
// run's own name for it, "out.xm.PID.tmp".
bool appeared(const std::string& dir, const std::string& moment) {
    size_t dot = moment.find_last_of('.');
    std::string suffix = moment.substr(dot);
    if (suffix != ".tmp" && suffix != ".part") return present(dir + "/" + moment);
    std::string stem = moment.substr(0, dot) + ".";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) {
        std::string name = entry.path().filename();
        if (name.size() > stem.size() + suffix.size() && name.starts_with(stem) && name.ends_with(suffix)) return true;
    }
    return false;
}

// Every listed file is there, complete, with the listed length and CRC-32.
void expectListConsistent(const std::string& dir, const std::string& what) {
    std::string text = readFile(dir + "/" + cacheManifestFileName);
    if (!present(dir + "/" + cacheManifestFileName)) return;
    CacheManifest list;
    ASSERT_TRUE(parseCacheManifest(text.data(), text.size(), &list)) << what << ": the list is malformed";
    for (int i = 0; i < list.count; ++i) {
        const CacheManifestEntry& e = list.entries[i];
        std::string bytes = readFile(dir + "/" + e.name);
        EXPECT_EQ(bytes.size(), e.byteCount) << what << ": " << e.name;
        EXPECT_EQ(crc32Update(0, bytes.data(), bytes.size()), e.crc) << what << ": " << e.name;
    }
}

TEST(CacheKill, EveryKillLeavesWholeFilesOrNoneAndTheNextRunRepairs) {
    std::map<std::string, std::string> good;
    {
        std::string dir = makeScratchDir("kill-good");
        ASSERT_EQ(waitForTool(spawnRenderTool(dir, firstMoment)), 0);
        for (const std::string& name : finalNames()) {
            ASSERT_TRUE(present(dir + "/" + name)) << name;
            good[name] = readFile(dir + "/" + name);
        }
    }

    // The moments, in the order the run reaches them: the music cache's
    // temporary, file and list, then the textures' temporaries and files
    // spread over the 28 slots, then the list naming them.
    const char* moments[20] = {"out.xm.tmp",  "out.xm",      cacheManifestFileName, "00.tga.part", "00.tga",
                               "02.tga",      "04.tga.part", "05.tga",              "08.tga",      "10.tga.part",
                               "11.tga",      "14.tga",      "16.tga.part",         "17.tga",      "20.tga",
                               "22.tga.part", "23.tga",      "25.tga",              "27.tga.part", "27.tga"};
    int killedWhileRunning = 0;
    for (const char* moment : moments) {
        std::string dir = makeScratchDir("kill");
        SpawnedTool tool = spawnRenderTool(dir, firstMoment);
        int status;
        bool ended = false;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(ended = toolEnded(tool, &status)) && !appeared(dir, moment) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        const std::string what = std::string("killed when ") + moment + " appeared";
        if (!ended) {
            kill(tool.pid, SIGKILL);
            waitpid(tool.pid, nullptr, 0);
            ++killedWhileRunning;
        } else {
            // A temporary file lives for a millisecond or so and may be
            // missed on a busy machine; a final file stays, and the run goes
            // on long after the last one appears.
            const std::string name = moment;
            EXPECT_TRUE(name.ends_with(".tmp") || name.ends_with(".part")) << what << ": the run ended first";
        }
        for (const std::string& name : finalNames()) {
            if (name == cacheManifestFileName || !present(dir + "/" + name)) continue;
            EXPECT_TRUE(readFile(dir + "/" + name) == good[name]) << what << ": " << name << " is damaged";
        }
        expectListConsistent(dir, what);

        ASSERT_EQ(waitForTool(spawnRenderTool(dir, firstMoment)), 0) << what;
        for (const std::string& name : finalNames())
            EXPECT_TRUE(readFile(dir + "/" + name) == good[name]) << what << ": " << name << " not repaired";
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename();
            EXPECT_TRUE(good.count(name)) << what << ": " << name << " left behind";
        }
    }
    EXPECT_GE(killedWhileRunning, 14) << "the runs ended before most of the moments";
    RecordProperty("killed_while_running", killedWhileRunning);
}

}  // namespace
