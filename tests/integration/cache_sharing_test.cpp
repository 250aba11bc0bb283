// Runs of kelvarin-render that share one cache directory, as every run of
// a user does: started together they neither remove nor rename each other's
// temporaries, say nothing, and leave a cache whose checksum list names
// every file with its true length and CRC-32; with a slow disk no file is
// ever seen half-written under its final name.
#include "../support/render_tool.h"
#include "../support/spawn_tool.h"
#include "cache/cache_files.h"
#include "cache/cache_manifest.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> firstMoment = {"--rate", "44100", "--until-ms", "1"};

std::vector<std::string> cacheNames() {
    std::vector<std::string> names = {"out.xm"};
    for (int i = 0; i < 28; ++i) names.push_back((i < 10 ? "0" : "") + std::to_string(i) + ".tga");
    return names;
}

// The complete directory: exactly the cache files and the list, each file
// as listed, and nothing else (no temporary left).
void expectValidCache(const std::string& dir, const std::string& what) {
    std::string text = readFile(dir + "/" + cacheManifestFileName);
    CacheManifest list;
    ASSERT_TRUE(parseCacheManifest(text.data(), text.size(), &list)) << what << ": " << text;
    std::set<std::string> listed, expected, found;
    for (int i = 0; i < list.count; ++i) {
        const CacheManifestEntry& e = list.entries[i];
        listed.insert(e.name);
        std::string bytes = readFile(dir + "/" + e.name);
        EXPECT_EQ(bytes.size(), e.byteCount) << what << ": " << e.name;
        EXPECT_EQ(crc32Update(0, bytes.data(), bytes.size()), e.crc) << what << ": " << e.name;
    }
    for (const std::string& name : cacheNames()) expected.insert(name);
    EXPECT_EQ(listed, expected) << what;
    expected.insert(cacheManifestFileName);
    for (const auto& entry : fs::directory_iterator(dir)) found.insert(entry.path().filename());
    EXPECT_EQ(found, expected) << what;
}

// Starts one run in dir with the environment words given (NAME=value).
pid_t startRun(const std::string& dir, const std::vector<std::string>& environment, const std::string& errors) {
    pid_t pid = fork();
    if (pid == 0) {
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(err, 2);
        setenv("HOME", (dir + "/home").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir + "/xdg-cache").c_str(), 1);
        for (const std::string& word : environment) putenv(const_cast<char*>(word.c_str()));
        std::vector<std::string> words = {KLV_RENDER_TOOL, "--quiet", "--dir", dir};
        words.insert(words.end(), firstMoment.begin(), firstMoment.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int reap(pid_t pid) {
    int raw;
    if (waitpid(pid, &raw, 0) != pid) return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

TEST(CacheSharing, RunsStartedTogetherLeaveAValidCacheAndSayNothing) {
    const int runs = 8;
    static const std::string errorsDir = makeScratchDir("sharing-errors");
    for (int round = 0; round < 3; ++round) {
        std::string dir = makeScratchDir("sharing");
        std::string what = "round " + std::to_string(round);
        std::vector<pid_t> pids;
        for (int i = 0; i < runs; ++i)
            pids.push_back(startRun(dir, {}, errorsDir + "/" + std::to_string(round) + "-" + std::to_string(i)));
        for (int i = 0; i < runs; ++i) {
            EXPECT_EQ(reap(pids[size_t(i)]), 0) << what << ", run " << i;
            EXPECT_EQ(readFile(errorsDir + "/" + std::to_string(round) + "-" + std::to_string(i)), "")
                << what << ", run " << i;
        }
        expectValidCache(dir, what);
    }
}

// What a run said on standard error, less the loader's notes that the
// shim cannot be preloaded into the programs of another word size that a
// cross build's wrapper runs first (its shell, env or the emulator): the
// shim is loaded into the render tool itself.
static std::string programErrors(const std::string& path) {
    std::istringstream lines(readFile(path));
    std::string kept, line;
    while (std::getline(lines, line))
        if (line.rfind("ERROR: ld.so: object '", 0) != 0 || line.find("from LD_PRELOAD cannot be preloaded") == std::string::npos)
            kept += line + "\n";
    return kept;
}

// Two runs 150 ms apart on a disk that writes 64 KiB every 3 ms: whenever a
// final name is there, it holds the whole file.
TEST(CacheSharing, SlowWritesNeverShowAPartialFileUnderAFinalName) {
    std::map<std::string, uintmax_t> sizes;
    {
        std::string dir = makeScratchDir("sharing-good");
        ASSERT_EQ(reap(startRun(dir, {}, dir + "/../sharing-good.err")), 0);
        for (const std::string& name : cacheNames()) sizes[name] = fs::file_size(dir + "/" + name);
    }
    const std::vector<std::string> slow = {std::string("LD_PRELOAD=") + KLV_SLOW_WRITES,
                                           "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    static const std::string errorsDir = makeScratchDir("sharing-slow-errors");
    for (int trial = 0; trial < 2; ++trial) {
        std::string dir = makeScratchDir("sharing-slow");
        std::string what = "trial " + std::to_string(trial);
        pid_t first = startRun(dir, slow, errorsDir + "/a" + std::to_string(trial));
        auto secondAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
        pid_t second = -1;
        int partial = 0, statuses[2] = {-1, -1};
        std::string seen;
        for (int running = 2; running > 0;) {
            if (second < 0 && std::chrono::steady_clock::now() >= secondAt)
                second = startRun(dir, slow, errorsDir + "/b" + std::to_string(trial));
            for (const auto& [name, size] : sizes) {
                struct stat s;
                if (stat((dir + "/" + name).c_str(), &s) == 0 && uintmax_t(s.st_size) != size) {
                    ++partial;
                    seen = name + " at " + std::to_string(s.st_size) + " of " + std::to_string(size) + " bytes";
                }
            }
            pid_t runs[2] = {first, second};
            for (int i = 0; i < 2; ++i) {
                int raw;
                if (runs[i] > 0 && statuses[i] < 0 && waitpid(runs[i], &raw, WNOHANG) == runs[i]) {
                    statuses[i] = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
                    --running;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        EXPECT_EQ(statuses[0], 0) << what;
        EXPECT_EQ(statuses[1], 0) << what;
        EXPECT_EQ(partial, 0) << what << ": " << seen;
        EXPECT_EQ(programErrors(errorsDir + "/a" + std::to_string(trial)), "") << what;
        EXPECT_EQ(programErrors(errorsDir + "/b" + std::to_string(trial)), "") << what;
        expectValidCache(dir, what);
    }
}

// A temporary is removed only when it is stale: of a process that is gone,
// or older than an hour. One of a running process is that run's to finish.
TEST(CacheSharing, OnlyStaleTemporariesAreRemoved) {
    std::string dir = makeScratchDir("sharing-stale");
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_EQ(reap(gone), 0);
    const std::string base = dir + "/out.xm";
    const std::string live = base + "." + std::to_string(getppid()) + ".tmp";
    const std::string dead = base + "." + std::to_string(gone) + ".tmp";
    const std::string old = base + ".1.tmp";  // a process that runs, but a file of two hours ago
    const std::string other = dir + "/05.tga." + std::to_string(gone) + ".tmp";
    for (const std::string& name : {live, dead, old, other}) std::ofstream(name) << "half";
    timeval then[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    ASSERT_EQ(utimes(old.c_str(), then), 0);
    removeStaleCacheTemporaries(base.c_str(), ".tmp");
    EXPECT_TRUE(fs::exists(live)) << "a running process's temporary";
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(other)) << "another file's temporaries are its own writer's to tidy";
}
