// The start-up's pool: whatever the number of threads, a cold start makes
// the same cache files (the song, every texture and the checksum list) and
// the show the same frames and sound. Under an emulator, where each cold
// start costs seconds, one thread is compared with four.
#include "../support/render_tool.h"

#include <filesystem>
#include <map>

namespace {

std::string scratchDir() {
    static std::string dir = makeScratchDir("thread-count-test");
    return dir;
}

struct ColdStart {
    ToolRun run;
    std::map<std::string, std::string> cacheFiles;  // by name
    std::string audio;
};

// A cold start into a cache directory of its own, the show played for a
// moment with sound; threads empty: the default.
ColdStart coldStart(const std::string& threads) {
    const std::string name = "threads-" + (threads.empty() ? std::string("default") : threads);
    const std::string cache = scratchDir() + "/" + name;
    const std::string wav = scratchDir() + "/" + name + ".wav";
    ColdStart start;
    start.run = runRenderTool(scratchDir(), "--dir " + cache + " --until-ms 400 --audio " + wav +
                                                (threads.empty() ? "" : " --threads " + threads));
    for (const auto& entry : std::filesystem::directory_iterator(cache))
        start.cacheFiles[entry.path().filename().string()] = readFile(entry.path().string());
    start.audio = readFile(wav);
    return start;
}

TEST(StartupThreads, EveryThreadCountMakesTheSameCacheFramesAndSound) {
#if KLV_UNDER_QEMU
    const std::vector<std::string> counts = {"1", "4"};
#else
    const std::vector<std::string> counts = {"1", "2", "4", ""};
#endif
    const ColdStart one = coldStart(counts[0]);
    ASSERT_EQ(one.run.status, 0) << one.run.errors;
    // out.xm, 00.tga ... 27.tga and the checksum list.
    EXPECT_EQ(one.cacheFiles.size(), 30u);
    ASSERT_FALSE(one.run.frames.empty());
    for (size_t k = 1; k < counts.size(); ++k) {
        const ColdStart other = coldStart(counts[k]);
        const std::string threads = counts[k].empty() ? "the default" : counts[k];
        ASSERT_EQ(other.run.status, 0) << other.run.errors;
        ASSERT_EQ(other.cacheFiles.size(), one.cacheFiles.size()) << threads;
        for (const auto& [name, bytes] : one.cacheFiles) {
            auto found = other.cacheFiles.find(name);
            ASSERT_NE(found, other.cacheFiles.end()) << name << " with " << threads << " threads";
            EXPECT_TRUE(found->second == bytes) << name << " differs with " << threads << " threads";
        }
        ASSERT_EQ(other.run.frames.size(), one.run.frames.size()) << threads;
        for (size_t i = 0; i < one.run.frames.size(); ++i) {
            EXPECT_EQ(other.run.frames[i].timeMs, one.run.frames[i].timeMs) << "frame " << i;
            EXPECT_EQ(other.run.frames[i].crc, one.run.frames[i].crc) << "frame " << i << ", " << threads;
        }
        EXPECT_TRUE(other.audio == one.audio) << "the sound differs with " << threads << " threads";
    }
}

// Escape while the textures are made reaches the jobs on every thread: the
// runs end alike, with status 0, and save no texture of the unfinished bank.
TEST(StartupThreads, EscapeDuringTheTexturesEndsEveryThreadCountAlike) {
    std::vector<ToolRun> runs;
    for (const char* threads : {"1", "4"}) {
        const std::string cache = scratchDir() + "/escape-" + threads;
        runs.push_back(runRenderTool(scratchDir(), std::string("--dir ") + cache + " --quit-at-ms 10 --threads " + threads));
        EXPECT_EQ(runs.back().status, 0) << threads << ": " << runs.back().errors;
        EXPECT_FALSE(std::filesystem::exists(cache + "/00.tga")) << threads;
    }
    ASSERT_EQ(runs[0].frames.size(), runs[1].frames.size());
    for (size_t i = 0; i < runs[0].frames.size(); ++i) EXPECT_EQ(runs[0].frames[i].crc, runs[1].frames[i].crc);
}

}  // namespace
