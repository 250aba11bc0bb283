// kelvarin-render's command line as a user meets it: where the cache files
// go (the per-user cache directory, or --dir), a cache directory that
// cannot be used, --help and --version, outputs checked before the show,
// "-" as standard output and a write failure during the show.
#include "../support/spawn_tool.h"
#include "kelvarin_version.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

using Outcome = ProgramOutcome;

std::string freshRoot() { return freshProgramRoot("cli"); }

// Runs `environment kelvarin-render arguments` from root/cwd.
Outcome runFrom(const std::string& root, const std::string& environment, const std::string& arguments) {
    return runProgramFrom(root, environment + " " + KLV_RENDER_TOOL + " " + arguments);
}

// The cache files a run with the cache on leaves: the module and the 28
// generated textures.
std::vector<std::string> cacheFileNames() {
    std::vector<std::string> names = {"out.xm"};
    for (int i = 0; i < 28; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.tga", i);
        names.push_back(name);
    }
    return names;
}

const char* const shortShow = "--rate 44100 --until-ms 1 --quiet";

}  // namespace

TEST(RenderCommandLine, CacheFilesGoToThePerUserCacheDirectoryOrToDir) {
    const struct {
        const char* what;
        const char* environment;  // ROOT stands for the scratch directory
        const char* arguments;
        const char* cacheDir;  // relative to ROOT
    } cases[] = {
        {"HOME only", "env -u XDG_CACHE_HOME HOME=ROOT/home", "", "home/.cache/kelvarin"},
        {"XDG_CACHE_HOME", "HOME=ROOT/home XDG_CACHE_HOME=ROOT/xdg", "", "xdg/kelvarin"},
        {"a relative XDG_CACHE_HOME is ignored", "HOME=ROOT/home XDG_CACHE_HOME=xdg", "", "home/.cache/kelvarin"},
        {"--dir .", "HOME=ROOT/home XDG_CACHE_HOME=ROOT/xdg", "--dir .", "cwd"},
        {"--dir made with its parents", "HOME=ROOT/home XDG_CACHE_HOME=ROOT/xdg", "--dir new/a/b", "cwd/new/a/b"},
    };
    for (const auto& c : cases) {
        std::string root = freshRoot();
        std::string environment = c.environment;
        for (size_t at; (at = environment.find("ROOT")) != std::string::npos;) environment.replace(at, 4, root);
        Outcome run = runFrom(root, environment, std::string(shortShow) + " " + c.arguments);
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
        EXPECT_EQ(run.err, "") << c.what;
        std::string cacheDir = root + "/" + c.cacheDir;
        std::set<std::string> there = namesIn(cacheDir);
        for (const std::string& name : cacheFileNames()) EXPECT_TRUE(there.count(name)) << c.what << ": " << name;
        if (std::string(c.cacheDir).rfind("cwd", 0) != 0) {
            EXPECT_TRUE(namesIn(root + "/cwd").empty()) << c.what << ": nothing in the current directory";
            struct stat st;
            ASSERT_EQ(stat(cacheDir.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what << ": the cache is the user's own";
        }
        // The second run finds them there and reads them back.
        Outcome again = runFrom(root, environment, std::string(shortShow) + " " + c.arguments);
        EXPECT_EQ(again.status, 0) << c.what << ": " << again.err;
    }
}

TEST(RenderCommandLine, AnUnusableCacheDirectoryRunsTheShowWithoutTheCacheAndSaysWhy) {
    const struct {
        const char* what;
        const char* environment;
        const char* arguments;
    } cases[] = {
        {"--dir inside a file", "HOME=ROOT/home", "--dir afile/cache"},
        {"--dir is a file", "HOME=ROOT/home", "--dir afile"},
        {"no home at all", "env -u XDG_CACHE_HOME -u HOME", ""},
        {"a relative home", "env -u XDG_CACHE_HOME HOME=home", ""},
    };
    for (const auto& c : cases) {
        std::string root = freshRoot();
        std::ofstream(root + "/cwd/afile") << "not a directory";
        std::string environment = c.environment;
        for (size_t at; (at = environment.find("ROOT")) != std::string::npos;) environment.replace(at, 4, root);
        Outcome run = runFrom(root, environment, std::string(shortShow) + " " + c.arguments);
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.what << ": one line, " << run.err;
        EXPECT_EQ(run.err.rfind("kelvarin-render: the cache files are neither read nor saved: ", 0), 0u)
            << c.what << ": " << run.err;
        EXPECT_EQ(namesIn(root + "/cwd"), std::set<std::string>{"afile"}) << c.what << ": nothing saved";
        EXPECT_FALSE(fs::exists(root + "/home")) << c.what;
    }
}

TEST(RenderCommandLine, HelpAndVersionAnswerOnStandardOutput) {
    std::string root = freshRoot();
    for (const char* option : {"--help", "-h", "--rate 0 --help"}) {
        Outcome help = runFrom(root, "", option);
        EXPECT_EQ(help.status, 0) << option;
        EXPECT_EQ(help.err, "") << option;
        EXPECT_EQ(help.out.rfind("usage: kelvarin-render", 0), 0u) << help.out;
        EXPECT_NE(help.out.find("~/.cache/kelvarin/"), std::string::npos) << "says where the cache files go";
        EXPECT_NE(help.out.find("Exit status"), std::string::npos);
    }
    Outcome version = runFrom(root, "", "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("kelvarin-render ") + KELVARIN_VERSION + "\n");
    EXPECT_TRUE(namesIn(root + "/cwd").empty());
}

// A refused command line is one line naming the option, status 2, before
// anything is made (--dir . would have put the cache files in cwd).
TEST(RenderCommandLine, ABadOptionIsOneLineAndStatusTwo) {
    const struct {
        const char* arguments;
        const char* said;
    } cases[] = {
        {"--frobnicate", "kelvarin-render: unknown option --frobnicate; try kelvarin-render --help\n"},
        {"--rate 48000", "kelvarin-render: bad value for --rate: '48000' (44100, 22050, 11025 or 0); try "
                         "kelvarin-render --help\n"},
        {"--index", "kelvarin-render: missing value for --index (FILE); try kelvarin-render --help\n"},
        {"--every 2", "kelvarin-render: option --every needs --frames DIR: it chooses which frames are written; "
                      "try kelvarin-render --help\n"},
    };
    for (const auto& c : cases) {
        std::string root = freshRoot();
        Outcome run = runFrom(root, "HOME=" + root, std::string("--quiet --dir . ") + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.err, c.said);
        EXPECT_EQ(run.out, "") << c.arguments;
        EXPECT_TRUE(namesIn(root + "/cwd").empty()) << c.arguments;
    }
}

// Each bad output ends the run with one line naming it before the show
// starts: the show would have saved its cache files into the current
// directory (--dir .) at once.
TEST(RenderCommandLine, OutputsThatCannotBeWrittenAreRefusedBeforeTheShow) {
    const bool haveFfmpeg = std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
    const struct {
        const char* arguments;
        const char* named;    // in the message
        const char* notSaid;  // never in the message
        bool needsFfmpeg;
    } cases[] = {
        {"--index /dev/full", "/dev/full", "", false},
        {"--audio /dev/full", "/dev/full", "", false},
        {"--stats /nonexistent/x.tsv", "/nonexistent/x.tsv", "", false},
        {"--index /nonexistent/x.tsv", "/nonexistent/x.tsv", "", false},
        {"--frames /etc/passwd", "/etc/passwd", "Success", false},
        {"--frames afile/frames", "afile", "Success", false},
        {"--dump-textures afile", "afile", "Success", false},
        {"--video /nonexistent/x.mp4", "/nonexistent/x.mp4", ".part", true},
        {"--video adir", "adir", ".part", true},
        {"--index - --stats -", "standard output", "", false},
    };
    for (const auto& c : cases) {
        if (c.needsFfmpeg && !haveFfmpeg) continue;
        std::string root = freshRoot();
        std::ofstream(root + "/cwd/afile") << "not a directory";
        fs::create_directory(root + "/cwd/adir");
        Outcome run = runFrom(root, "HOME=" + root, std::string("--quiet --rate 44100 --dir . ") + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.arguments << ": one line, " << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.arguments << ": " << run.err;
        if (*c.notSaid) {
            EXPECT_EQ(run.err.find(c.notSaid), std::string::npos) << c.arguments << ": " << run.err;
        }
        EXPECT_EQ(namesIn(root + "/cwd"), (std::set<std::string>{"afile", "adir"})) << c.arguments;
        EXPECT_TRUE(namesIn(root + "/cwd/adir").empty()) << c.arguments;
    }
}

// Two outputs that are one file (the same name, or two names of one file)
// are refused before anything is written, and the file keeps its bytes;
// every option also takes its value as --name=VALUE.
TEST(RenderCommandLine, OutputsThatAreOneFileAreRefusedAndValuesMayBeAttached) {
    const struct {
        const char* arguments;
        const char* said;
    } cases[] = {
        {"--audio x.wav --index x.wav", "--index and --audio name the same file"},
        {"--index x --stats ./x", "--index and --stats name the same file"},
        {"--stats x --audio linked", "--stats and --audio name the same file"},
        {"--index=new.tsv --stats=../cwd/new.tsv", "--index and --stats name the same file"},
        {"--quiet=yes", "option --quiet takes no value"},
    };
    for (const auto& c : cases) {
        std::string root = freshRoot();
        std::ofstream(root + "/cwd/x.wav") << "wav";
        std::ofstream(root + "/cwd/x") << "index";
        fs::create_hard_link(root + "/cwd/x", root + "/cwd/linked");
        Outcome run = runFrom(root, "HOME=" + root, std::string("--quiet --rate 0 --until-ms 100 --dir . ") + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_EQ(readFile(root + "/cwd/x.wav"), "wav") << c.arguments;
        EXPECT_EQ(readFile(root + "/cwd/x"), "index") << c.arguments;
        EXPECT_EQ(namesIn(root + "/cwd"), (std::set<std::string>{"x.wav", "x", "linked"})) << c.arguments;
    }
    std::string root = freshRoot();
    Outcome run = runFrom(root, "HOME=" + root,
                          "--quiet --rate=0 --mode=640x480 --until-ms=100 --dir=. --index=run.tsv --fail=audio-at 50");
    EXPECT_EQ(run.status, 0) << run.err;
    std::string index = readFile(root + "/cwd/run.tsv");
    EXPECT_NE(index.find("\n0\t"), std::string::npos) << index;
}

TEST(RenderCommandLine, DashIsStandardOutputAndMissingDirectoriesAreMade) {
    std::string root = freshRoot();
    Outcome index = runFrom(root, "HOME=" + root, "--quiet --rate 0 --until-ms 300 --index - --frames f/a/b --every 8");
    ASSERT_EQ(index.status, 0) << index.err;
    EXPECT_EQ(index.out.rfind("frame\ttime_ms\tclock_ms\torder\trow\tscene\tcrc32\n", 0), 0u) << index.out;
    EXPECT_GT(std::count(index.out.begin(), index.out.end(), '\n'), 8);
    EXPECT_TRUE(fs::exists(root + "/cwd/f/a/b/000008.png"));

    Outcome stats = runFrom(root, "HOME=" + root, "--quiet --rate 0 --until-ms 300 --stats -");
    ASSERT_EQ(stats.status, 0) << stats.err;
    EXPECT_EQ(stats.out.rfind("kind\tname\tcount\tmean_ms\tworst_ms\n", 0), 0u) << stats.out;
    EXPECT_NE(stats.out.find("\nscene\t0\t"), std::string::npos) << stats.out;
    EXPECT_FALSE(fs::exists(root + "/cwd/-"));
}

// The figures keep the time spent writing outputs apart, in their own line.
TEST(RenderCommandLine, StatsCarryTheExportPhase) {
    std::string root = freshRoot();
    Outcome run = runFrom(root, "HOME=" + root,
                          "--quiet --rate 22050 --until-ms 2000 --frames f --every 4 --audio a.wav --stats s.tsv");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(readFile(root + "/cwd/s.tsv"));
    std::string line;
    double exportMs = -1;
    int scenes = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("phase\texport\t1\t", 0) == 0) exportMs = std::stod(line.substr(15));
        scenes += line.rfind("scene\t", 0) == 0;
    }
    EXPECT_GT(exportMs, 0.0) << "PNG frames and sound were written";
    EXPECT_EQ(scenes, 9);
}

// A file that stops taking bytes during the show (here: past a file size
// limit, as on a full disk) is named at once and the show is stopped.
TEST(RenderCommandLine, AWriteFailureDuringTheShowIsNamedAndStopsTheShow) {
    std::string root = freshRoot();
    // An ignored SIGXFSZ stays ignored through exec: writes past the limit
    // then fail with EFBIG instead of ending the process.
    std::string command = "cd " + root + "/cwd && trap '' XFSZ && ulimit -f 256 && HOME=" + root + " " +
                          KLV_RENDER_TOOL + " --quiet --no-cache --rate 44100 --until-ms 20000 --audio heard.wav" +
                          " --index " + root + "/index.tsv 2>" + root + "/stderr";
    int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    std::string errors = readFile(root + "/stderr");
    EXPECT_NE(errors.find("cannot write " + root + "/cwd/heard.wav"), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "said once: " << errors;
    std::vector<IndexFrame> frames = readIndex(root + "/index.tsv");
    ASSERT_FALSE(frames.empty());
    EXPECT_LT(frames.back().clockMs, 10000u) << "the show went on after the failure";
}
