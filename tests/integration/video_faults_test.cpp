// kelvarin-render's outputs when the world works against them: links
// planted at the names it makes up (the video's temporaries, the frames',
// the textures', the other outputs'), directories in their way, standard
// descriptors closed at start, outputs named like another output's
// temporaries, inherited and default signal dispositions, an encoder that
// dies or writes nothing, a run killed with SIGKILL, two runs writing one
// video, a full disk, a pipe for the WAV, and temporaries left by killed
// runs. The video's tests skip when ffmpeg is missing.
#include "../support/render_tool.h"
#include "../support/spawn_tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>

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

// One cache directory for the runs of a test program that need no cache
// of their own: the first run fills it, the others read it.
const std::string& sharedCache() {
    static const std::string cache = makeScratchDir("outputs-cache");
    return cache;
}

// Runs the tool inside dir with these arguments and what follows them on
// the shell's line; its status.
int runInDir(const std::string& dir, const std::string& toolArguments, const std::string& after = "") {
    std::string command = renderToolCommand(dir) + " --dir " + sharedCache() + " " + toolArguments + " " + after;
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
// temporaries: both succeed, and the file is the whole video of the run
// that renamed last.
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
    // The later rename wins, whichever run made it: the file is one run's
    // whole video, 3 s or 6 s at 10 frames a second (the first and the
    // last frame at their ends), never a mix.
    std::string count = dir + "/frames.txt";
    std::system(("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                 dir + "/v.mkv > " + count)
                    .c_str());
    std::string frames = readFile(count);
    int n = std::atoi(frames.c_str());
    EXPECT_TRUE((n >= 28 && n <= 36) || (n >= 58 && n <= 66)) << "frames: " << frames;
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
            std::vector<std::string> arguments = {"--dir", sharedCache(), "--rate", "22050", "--until-ms", "2000",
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
