// kelvarin-render --video when the directory or the encoders work against
// it: links planted at the temporaries' names, directories in their way,
// an encoder that dies during the show, a run killed with SIGKILL, and
// PNG frames on a full disk. The tests skip when ffmpeg is missing.
#include "../support/render_tool.h"
#include "../support/spawn_tool.h"

#include <dirent.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

bool haveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

const char* const temporarySuffixes[] = {".chapters.tmp", ".picture.tmp", ".sound.tmp", ".part"};

// Names in dir that start with stem and are not exactly stem.
std::vector<std::string> leftovers(const std::string& dir, const std::string& stem) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename();
        if (name.rfind(stem, 0) == 0 && name != stem) names.push_back(name);
    }
    return names;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

// A link at any temporary's name is never written through: the file it
// points at keeps its bytes, and the video is made all the same.
TEST(VideoFaults, LinksAtTheTemporariesAreNeverWrittenThrough) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    for (const char* container : {"mp4", "mkv"})
        for (const char* suffix : temporarySuffixes) {
            std::string dir = makeScratchDir("video-link");
            std::string victim = makeScratchDir("video-victim") + "/victim";
            std::ofstream(victim) << "v\n";
            std::string out = std::string("out.") + container;
            fs::create_symlink(victim, dir + "/" + out + suffix);
            std::string what = out + suffix;
            ToolRun run = runRenderTool(dir, "--rate 22050 --until-ms 2000 --no-cache --video " + out, false);
            EXPECT_EQ(readFile(victim), "v\n") << what << " was written through";
            EXPECT_EQ(run.status, 0) << what << ": " << run.errors;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir + "/" + out))) << what;
            EXPECT_EQ(leftovers(dir, out), std::vector<std::string>{}) << what;
        }
}

// A directory at a temporary's name, empty or not, is refused before the
// show with one line that names the output and what is in its way, and is
// left where it was.
TEST(VideoFaults, ADirectoryAtATemporaryIsNamedAndLeftAlone) {
    for (const char* suffix : temporarySuffixes)
        for (bool empty : {true, false}) {
            std::string dir = makeScratchDir("video-dir");
            std::string in = dir + "/out.mkv" + suffix;
            fs::create_directories(empty ? in : in + "/inside");
            std::string what = std::string(suffix) + (empty ? " (empty)" : "");
            ToolRun run = runRenderTool(dir, "--rate 22050 --until-ms 500 --no-cache --video out.mkv", false);
            EXPECT_EQ(run.status, 2) << what;
            EXPECT_EQ(firstLine(run.errors),
                      "kelvarin-render: cannot write " + dir + "/out.mkv: " + in + " is a directory in the way")
                << what;
            EXPECT_TRUE(fs::is_directory(in)) << what;
            EXPECT_EQ(leftovers(dir, "out.mkv").size(), 1u) << what;
        }
}

// An encoder that dies during the show (a stand-in that takes 100 kB and
// exits) stops the run at once, and the message names the stream whose
// encoder died.
TEST(VideoFaults, AnEncoderThatDiesStopsTheShowAndIsNamed) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string bin = makeScratchDir("video-standin");
    std::ofstream(bin + "/ffmpeg") << "#!/bin/sh\n"
                                      "case \" $* \" in *\" s16le \"*) kind=sound ;; *\" pipe:0 \"*) kind=picture ;; "
                                      "*) kind=mux ;; esac\n"
                                      "if [ \"$kind\" = \"$KLV_DYING\" ]; then head -c 100000 >/dev/null; exit 1; fi\n"
                                      "exec \"$KLV_FFMPEG\" \"$@\"\n";
    fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
    for (const char* stream : {"picture", "sound"}) {
        std::string dir = makeScratchDir("video-dying");
        std::string environment = std::string("KLV_DYING=") + stream + " KLV_FFMPEG=$(command -v ffmpeg) PATH=" + bin +
                                  ":$PATH";
        std::string command = renderToolCommand(dir, environment) +
                              " --quiet --dir . --no-cache --rate 22050 --until-ms 60000 --video-fps 10 "
                              "--video out.mkv --index run.tsv 2>run.err";
        int raw = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2) << stream;
        std::string said = readFile(dir + "/run.err");
        EXPECT_EQ(firstLine(said), std::string("kelvarin-render: ffmpeg could not encode the ") + stream + " for " +
                                       dir + "/out.mkv; the show is stopped")
            << said;
        std::vector<IndexFrame> frames = readIndex(dir + "/run.tsv");
        ASSERT_FALSE(frames.empty()) << stream;
        EXPECT_LT(frames.back().clockMs, 15000u) << stream << ": the show ran on";
        EXPECT_EQ(leftovers(dir, "out.mkv"), std::vector<std::string>{}) << stream;
        EXPECT_FALSE(fs::exists(dir + "/out.mkv")) << stream;
    }
}

// Killed with SIGKILL during --video: the encoders see their input end and
// stop, and the next run for the same output clears what the killed one
// left.
TEST(VideoFaults, AKilledRunsEncodersEndAndTheNextRunClearsItsTemporaries) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = makeScratchDir("video-killed");
    SpawnedTool tool = spawnRenderTool(dir, {"--no-cache", "--rate", "22050", "--video", "out.mkv"});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ignored;
    while (fs::file_size(dir + "/out.mkv.picture.tmp", ignored) == uintmax_t(0) ||
           ignored)  // the encoder has begun to write
    {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the encoder never wrote";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ignored.clear();
    }
    kill(tool.pid, SIGKILL);
    waitpid(tool.pid, nullptr, 0);
    // The encoders ran in dir: none may be left there after a while.
    auto inDir = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
            std::error_code e;
            fs::path cwd = fs::read_symlink(entry.path() / "cwd", e);
            if (!e && cwd == dir) ++count;
        }
        return count;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (inDir() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(inDir(), 0) << "an encoder ran on after its parent was killed";
    EXPECT_FALSE(leftovers(dir, "out.mkv").empty()) << "SIGKILL leaves the temporaries";

    ToolRun next = runRenderTool(dir, "--no-cache --rate 0 --until-ms 300 --video out.mkv", false);
    EXPECT_EQ(next.status, 0) << next.errors;
    EXPECT_EQ(leftovers(dir, "out.mkv"), std::vector<std::string>{});
}

// PNG frames on a full disk (a file-size limit): the run stops with the
// frame named, and no cut picture is left under a frame's name.
TEST(VideoFaults, FramesOnAFullDiskLeaveNoCutPicture) {
    std::string dir = makeScratchDir("frames-full");
    SpawnedTool tool = spawnRenderTool(dir, {"--no-cache", "--rate", "0", "--until-ms", "3000", "--frames", "f"},
                                       SpawnLimits{20000});
    EXPECT_EQ(waitForTool(tool), 2);
    std::string said = readFile(tool.errorsPath);
    EXPECT_NE(said.find("cannot write " + dir + "/f/"), std::string::npos) << said;
    for (const auto& entry : fs::directory_iterator(dir + "/f")) {
        std::string name = entry.path().filename();
        EXPECT_TRUE(name.ends_with(".png")) << name << " left behind";
        // A whole PNG ends with its IEND chunk.
        std::string bytes = readFile(entry.path());
        EXPECT_TRUE(bytes.size() >= 12 && bytes.compare(bytes.size() - 8, 4, "IEND") == 0) << name << " is cut";
    }
}
