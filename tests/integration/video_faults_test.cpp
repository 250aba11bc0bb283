// kelvarin-render --video when the directory or the encoders work against
// it: links planted at the temporaries' names, directories in their way,
// an encoder that dies during the show, a run killed with SIGKILL, and
// PNG frames on a full disk. The tests skip when ffmpeg is missing.
#include "../support/render_tool.h"
#include "../support/spawn_tool.h"

#include <dirent.h>
#include <fcntl.h>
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

// A directory under a temporary's name of an older run (one without a
// process id), empty or not, is no run's temporary: it is left where it
// was, and the video is made beside it.
TEST(VideoFaults, ADirectoryAtATemporaryIsLeftAlone) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    for (bool empty : {true, false}) {
        std::string dir = makeScratchDir("video-dir");
        for (const char* suffix : temporarySuffixes) {
            std::string in = dir + "/out.mkv" + suffix;
            fs::create_directories(empty ? in : in + "/inside");
        }
        const char* what = empty ? "empty" : "not empty";
        ToolRun run = runRenderTool(dir, "--rate 22050 --until-ms 500 --no-cache --video out.mkv", false);
        EXPECT_EQ(run.status, 0) << what << ": " << run.errors;
        for (const char* suffix : temporarySuffixes)
            EXPECT_TRUE(fs::is_directory(dir + "/out.mkv" + suffix)) << suffix << ", " << what;
        EXPECT_TRUE(fs::is_regular_file(dir + "/out.mkv")) << what;
        EXPECT_EQ(leftovers(dir, "out.mkv").size(), 4u) << what;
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
    while (fs::file_size(dir + "/out.mkv." + std::to_string(tool.pid) + ".picture.tmp", ignored) == uintmax_t(0) ||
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

// Two runs writing the same video at the same time each write their own
// temporaries: both succeed, and the file is the later run's whole video.
TEST(VideoFaults, TwoRunsWritingOneVideoBothSucceed) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = makeScratchDir("video-two");
    SpawnedTool first =
        spawnRenderTool(dir, {"--no-cache", "--rate", "22050", "--until-ms", "3000", "--video-fps", "10", "--video", "v.mkv"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SpawnedTool second =
        spawnRenderTool(dir, {"--no-cache", "--rate", "22050", "--until-ms", "6000", "--video-fps", "10", "--video", "v.mkv"});
    EXPECT_EQ(waitForTool(first), 0) << readFile(first.errorsPath);
    EXPECT_EQ(waitForTool(second), 0) << readFile(second.errorsPath);
    EXPECT_EQ(leftovers(dir, "v.mkv"), std::vector<std::string>{});
    // The later rename wins: 6 s of video at 10 frames a second (3 s: the
    // earlier run's).
    std::string count = dir + "/frames.txt";
    std::system(("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                 dir + "/v.mkv > " + count)
                    .c_str());
    std::string frames = readFile(count);
    EXPECT_GE(std::atoi(frames.c_str()), 55) << "frames: " << frames;
}

// An encoder that exits with 0 and writes nothing makes no video: the run
// says so and ends with status 2, and no empty file is left.
TEST(VideoFaults, AnEmptyResultIsAFailure) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string bin = makeScratchDir("video-empty-standin");
    std::ofstream(bin + "/ffmpeg") << "#!/bin/sh\n"
                                      "case \" $* \" in *\" pipe:0 \"*) exec \"$KLV_FFMPEG\" \"$@\" ;; esac\n"
                                      "exit 0\n";
    fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
    std::string dir = makeScratchDir("video-empty");
    std::string command = renderToolCommand(dir, "KLV_FFMPEG=$(command -v ffmpeg) PATH=" + bin + ":$PATH") +
                          " --quiet --dir . --no-cache --rate 22050 --until-ms 500 --video out.mkv 2>run.err";
    EXPECT_EQ(commandStatus(std::system(command.c_str())), 2);
    EXPECT_EQ(firstLine(readFile(dir + "/run.err")), "kelvarin-render: ffmpeg made an empty file for " + dir + "/out.mkv");
    EXPECT_FALSE(fs::exists(dir + "/out.mkv"));
    EXPECT_EQ(leftovers(dir, "out.mkv"), std::vector<std::string>{});
}

// Ctrl-C during --video (SIGINT to the whole process group, as a terminal
// sends it): the run says that the capture was interrupted and nothing
// about the encoders, and leaves no file.
TEST(VideoFaults, AnInterruptedCaptureSaysSo) {
    if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = makeScratchDir("video-interrupted");
    std::string errors = dir + "/run.err";
    std::string tool = KLV_RENDER_TOOL;
    std::vector<std::string> words = {tool, "--quiet", "--dir", dir, "--no-cache", "--rate", "22050", "--video-fps", "10",
                                      "--video", dir + "/out.mkv"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own, as a shell gives a foreground job.
        setpgid(0, 0);
        int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    SpawnedTool spawned{pid, errors};
    // The picture's encoder has begun to write its temporary.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto pictureWritten = [&] {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(dir, ignored)) {
            std::string name = entry.path().filename();
            if (name.ends_with(".picture.tmp") && fs::file_size(entry.path(), ignored) > 0 && !ignored) return true;
        }
        return false;
    };
    while (!pictureWritten()) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the encoder never wrote";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(-pid, SIGINT);
    EXPECT_EQ(waitForTool(spawned), -1) << readFile(errors);
    std::string said = readFile(errors);
    EXPECT_NE(said.find("the capture of " + dir + "/out.mkv was interrupted"), std::string::npos) << said;
    EXPECT_EQ(said.find("ffmpeg"), std::string::npos) << said;
    EXPECT_EQ(leftovers(dir, "out.mkv"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir + "/out.mkv"));
}
