// How kelvarin-render's outputs meet a hostile or unlucky world: links
// planted at the names it makes up, standard descriptors closed at start,
// outputs named like another output's temporaries, inherited and default
// signal dispositions, a full disk, two runs writing one video, a pipe for
// the WAV, and temporaries left by killed runs.
#include "../support/render_tool.h"
#include "../support/spawn_tool.h"

#include <sys/stat.h>

#include <csignal>

namespace fs = std::filesystem;

namespace {

bool haveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// Names in dir that start with stem and are not exactly stem.
std::vector<std::string> leftovers(const std::string& dir, const std::string& stem) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename();
        if (name.rfind(stem, 0) == 0 && name != stem) names.push_back(name);
    }
    return names;
}

// Runs the tool inside dir with these arguments and what follows them on
// the shell's line; its status. The runs share one cache directory, which
// the first fills.
int runInDir(const std::string& dir, const std::string& toolArguments, const std::string& after = "") {
    static const std::string cache = makeScratchDir("outputs-cache");
    std::string command = renderToolCommand(dir) + " --dir " + cache + " " + toolArguments + " " + after;
    return commandStatus(std::system(command.c_str()));
}

// Waits until a file in dir whose name starts with stem holds more than
// minimum bytes (the output or its temporary, whichever is written);
// false after 60 s.
bool awaitBytes(const std::string& dir, const std::string& stem, uintmax_t minimum) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error)) {
            std::string name = entry.path().filename();
            uintmax_t size = fs::file_size(entry.path(), error);
            if (name.rfind(stem, 0) == 0 && !error && size > minimum) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

// A link at any name the program makes up for a temporary is removed, never
// written through: the file it points at keeps its bytes, and the output is
// made all the same.
TEST(Outputs, LinksPlantedAtMadeUpNamesAreNeverFollowed) {
    const struct {
        const char* arguments;
        const char* planted;  // the link, inside the run's directory
        const char* made;     // the output made all the same
    } cases[] = {
        {"--rate 0 --until-ms 200 --frames fr", "fr/000000.png.tmp", "fr/000000.png"},
        {"--rate 0 --dump-textures tx", "tx/01.png.tmp", "tx/01.png"},
        {"--rate 22050 --until-ms 200 --audio a.wav", "a.wav.tmp", "a.wav"},
        {"--rate 0 --until-ms 200 --index i.tsv", "i.tsv.tmp", "i.tsv"},
        {"--rate 0 --until-ms 200 --stats s.tsv", "s.tsv.tmp", "s.tsv"},
    };
    for (const auto& c : cases) {
        std::string dir = makeScratchDir("outputs-link");
        std::string victim = makeScratchDir("outputs-victim") + "/precious";
        std::ofstream(victim) << "precious\n";
        fs::create_directories(fs::path(dir + "/" + c.planted).parent_path());
        fs::create_symlink(victim, dir + "/" + c.planted);
        int status = runInDir(dir, std::string("--quiet ") + c.arguments, "2>run.err");
        EXPECT_EQ(status, 0) << c.planted << ": " << readFile(dir + "/run.err");
        EXPECT_TRUE(readFile(victim) == "precious\n") << c.planted << " was written through";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/" + c.made))) << c.made;
        EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir + "/" + c.planted))) << c.planted << " stays";
    }
}

// With descriptor 0, 1 or 2 closed at start, an output never receives the
// messages: each output is byte for byte the one of a run with all three
// open (the figures: their header and lines of figures only).
TEST(Outputs, ClosedStandardDescriptorsNeverReceiveMessages) {
    const char* const outputs = "--rate 22050 --until-ms 1500 --audio a.wav --index i.tsv --stats s.tsv";
    std::string reference = makeScratchDir("outputs-open");
    ASSERT_EQ(runInDir(reference, outputs, "2>/dev/null"), 0);
    const struct {
        const char* closing;
        const char* what;
    } closed[] = {{"<&-", "standard input"}, {">&-", "standard output"}, {"2>&-", "standard error"}};
    const char* const stable[] = {"a.wav", "i.tsv"};
    for (const auto& c : closed) {
        std::string dir = makeScratchDir("outputs-closed");
        // Without --quiet the progress lines and the cache's reports are said.
        EXPECT_EQ(runInDir(dir, outputs, std::string(c.closing) + (c.closing[0] == '2' ? "" : " 2>/dev/null")), 0)
            << c.what;
        for (const char* name : stable)
            EXPECT_TRUE(readFile(dir + "/" + name) == readFile(reference + "/" + name))
                << name << " differs with " << c.what << " closed";
        std::string stats = readFile(dir + "/s.tsv");
        EXPECT_EQ(stats.rfind("kind\tname\tcount\tmean_ms\tworst_ms\n", 0), 0u) << c.what << ": " << stats;
        EXPECT_EQ(stats.find("kelvarin"), std::string::npos) << c.what << ": " << stats;
    }
}

// An output named like a name another output of the run makes up (a
// temporary, a frame, a texture) is refused before the show, and nothing
// is written.
TEST(Outputs, OutputsNamedLikeMadeUpNamesAreRefused) {
    const struct {
        const char* arguments;
        const char* refused;  // the output named like a made-up name
    } cases[] = {
        {"--video V.mp4 --audio V.mp4.sound.tmp", "--audio"},
        {"--video V.mp4 --index V.mp4.part", "--index"},
        {"--video V.mp4 --stats V.mp4.chapters.tmp", "--stats"},
        {"--video V.mkv --audio V.mkv.4242.picture.tmp", "--audio"},
        {"--audio a.wav --index a.wav.tmp", "--index"},
        {"--index i.tsv --stats i.tsv.77.tmp", "--stats"},
        {"--frames . --audio 000001.png", "--audio"},
        {"--dump-textures . --index 03_alpha.png", "--index"},
    };
    for (const auto& c : cases) {
        std::string dir = makeScratchDir("outputs-names");
        int status = runInDir(dir, std::string("--quiet --rate 22050 --until-ms 500 ") + c.arguments, "2>run.err");
        std::string said = readFile(dir + "/run.err");
        EXPECT_EQ(status, 2) << c.arguments;
        EXPECT_EQ(said.rfind(std::string("kelvarin-render: ") + c.refused + " " + dir + "/", 0), 0u)
            << c.arguments << ": " << said;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename() != "run.err") left.push_back(entry.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{}) << c.arguments;
    }
}

// A signal whose disposition the run inherited as ignored stays ignored
// (the run ends with every output whole); one left at its default ends
// the run, and every output keeps its earlier file with no temporary left.
TEST(Outputs, SignalsKeepTheDispositionTheRunInherited) {
    bool video = haveFfmpeg();
    const char* const names[] = {"a.wav", "i.tsv", "s.tsv", "v.mkv"};
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        for (bool ignored : {true, false}) {
            std::string what = std::string(strsignal(signal)) + (ignored ? ", ignored" : ", default");
            std::string dir = makeScratchDir("outputs-signal");
            for (const char* name : names) std::ofstream(dir + "/" + name) << "earlier\n";
            std::vector<std::string> arguments = {"--no-cache", "--rate", "22050", "--until-ms", "3000",
                                                  "--audio", "a.wav", "--index", "i.tsv", "--stats", "s.tsv"};
            if (video) arguments.insert(arguments.end(), {"--video-fps", "10", "--video", "v.mkv"});
            // The disposition goes to the child through fork and exec.
            std::signal(signal, ignored ? SIG_IGN : SIG_DFL);
            SpawnedTool tool = spawnRenderTool(dir, arguments);
            std::signal(signal, SIG_DFL);
            ASSERT_TRUE(awaitBytes(dir, "a.wav", 20000)) << what << ": the sound never came";
            kill(tool.pid, signal);
            int status = waitForTool(tool);
            for (size_t i = 0; i < (video ? 4u : 3u); ++i) {
                std::string name = names[i], bytes = readFile(dir + "/" + name);
                EXPECT_EQ(leftovers(dir, name), std::vector<std::string>{}) << what << ": " << name;
                if (ignored)
                    EXPECT_TRUE(bytes.size() > 40 && bytes != "earlier\n") << what << ": " << name << " not made";
                else
                    EXPECT_EQ(bytes, "earlier\n") << what << ": " << name;
            }
            if (ignored)
                EXPECT_EQ(status, 0) << what << ": " << readFile(tool.errorsPath);
            else
                EXPECT_EQ(status, -1) << what << ": the run did not end by the signal";
        }
}

// An output that cannot be written to its end (a file-size limit) keeps
// the complete earlier file of its name, and leaves no temporary.
TEST(Outputs, AFailedOutputKeepsTheEarlierFile) {
    const struct {
        const char* option;
        const char* name;
        long long limit;  // bytes a file may hold
    } cases[] = {
        {"--audio", "a.wav", 60000},
        {"--index", "i.tsv", 2000},
        {"--stats", "s.tsv", 100},
    };
    for (const auto& c : cases) {
        std::string dir = makeScratchDir("outputs-full");
        std::ofstream(dir + "/" + c.name) << "earlier\n";
        SpawnedTool tool = spawnRenderTool(dir, {"--no-cache", "--rate", "22050", "--until-ms", "3000", c.option, c.name},
                                           SpawnLimits{c.limit});
        EXPECT_EQ(waitForTool(tool), 2) << c.name;
        EXPECT_NE(readFile(tool.errorsPath).find("cannot write " + dir + "/" + c.name), std::string::npos)
            << readFile(tool.errorsPath);
        EXPECT_EQ(readFile(dir + "/" + c.name), "earlier\n") << c.name;
        EXPECT_EQ(leftovers(dir, c.name), std::vector<std::string>{}) << c.name;
    }
}

// Into a pipe the WAV goes with a streaming header, and what a decoder
// reads from it are the samples of the file written to a disk.
TEST(Outputs, APipeReceivesAStreamingWav) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    std::string dir = makeScratchDir("outputs-pipe");
    ASSERT_EQ(runInDir(dir, "--quiet --rate 22050 --until-ms 2000 --audio file.wav", "2>file.err"), 0)
        << readFile(dir + "/file.err");
    std::string piping = "{ " + renderToolCommand(dir) +
                         " --quiet --dir . --no-cache --rate 22050 --until-ms 2000 --audio /dev/stdout 2>pipe.err; "
                         "echo $? > status; } | cat > " + dir + "/piped.wav";
    ASSERT_EQ(commandStatus(std::system(piping.c_str())), 0);
    EXPECT_EQ(readFile(dir + "/status"), "0\n") << readFile(dir + "/pipe.err");
    EXPECT_EQ(readFile(dir + "/pipe.err"), "");
    ASSERT_EQ(std::system(("cd " + dir + " && sox -t wav piped.wav -t raw -e signed -b 16 piped.raw 2>sox.err").c_str()),
              0)
        << readFile(dir + "/sox.err");
    std::string file = readFile(dir + "/file.wav"), piped = readFile(dir + "/piped.raw");
    ASSERT_GT(file.size(), 44u);
    EXPECT_GT(piped.size(), 40000u);
    EXPECT_TRUE(piped == file.substr(44)) << "decoded " << piped.size() << " bytes, data chunk " << file.size() - 44;
}

// Temporaries left by killed runs (a run that is gone, or the name no run
// writes) are removed by the next run that writes the same outputs.
TEST(Outputs, StaleTemporariesOfKilledRunsAreRemoved) {
    const struct {
        const char* arguments;
        const char* stale;
    } cases[] = {
        {"--until-ms 200 --frames fr", "fr/000000.png.tmp"},
        {"--until-ms 200 --frames fr", "fr/000007.png.99999999.tmp"},
        {"--until-ms 200 --index i.tsv", "i.tsv.99999999.tmp"},
        {"--until-ms 200 --audio a.wav", "a.wav.tmp"},
    };
    for (const auto& c : cases) {
        std::string dir = makeScratchDir("outputs-stale");
        fs::create_directories(fs::path(dir + "/" + c.stale).parent_path());
        std::ofstream(dir + "/" + c.stale) << "left by a killed run\n";
        EXPECT_EQ(runInDir(dir, std::string("--quiet --rate 22050 ") + c.arguments, "2>run.err"), 0)
            << readFile(dir + "/run.err");
        EXPECT_FALSE(fs::exists(dir + "/" + c.stale)) << c.stale << " left";
    }
}
