// Running programs from a test: a command run through the shell from a
// fresh directory, with what it printed; and kelvarin-render started as a
// child process that a test can watch, kill or limit (its standard error
// goes to a file, and a run that does not end within a deadline is killed
// and reported as hung instead of hanging the test).
#pragma once

#include "render_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

// What a program run through the shell left: its exit status (-1 for a
// signal) and what it wrote on standard output and standard error.
struct ProgramOutcome {
    int status = -1;
    std::string out, err;
};

// A fresh scratch directory (makeScratchDir(stem)) with an empty `cwd`
// inside, where the program is started.
inline std::string freshProgramRoot(const std::string& stem) {
    std::string root = makeScratchDir(stem);
    std::filesystem::create_directory(root + "/cwd");
    return root;
}

// Runs the shell command from root/cwd; its standard output and error are
// kept in root, outside cwd, so that they are not among what it made there.
inline ProgramOutcome runProgramFrom(const std::string& root, const std::string& command) {
    std::string line = "cd " + root + "/cwd && " + command + " >" + root + "/stdout 2>" + root + "/stderr";
    ProgramOutcome o;
    o.status = commandStatus(std::system(line.c_str()));
    o.out = readFile(root + "/stdout");
    o.err = readFile(root + "/stderr");
    return o;
}

// The names in a directory (none when it cannot be read).
inline std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

struct SpawnedTool {
    pid_t pid = -1;
    std::string errorsPath;
};

// Limits a test may put on the child before it starts the tool.
struct SpawnLimits {
    long long fileSizeBytes = -1;  // RLIMIT_FSIZE, with SIGXFSZ ignored (writes fail with EFBIG)
};

// Starts KLV_RENDER_TOOL --quiet --dir dir arguments... inside dir, with
// HOME and XDG_CACHE_HOME pointing into dir, so that the cache files are
// kept in dir and no run writes into the real home.
inline SpawnedTool spawnRenderTool(const std::string& dir, const std::vector<std::string>& arguments,
                                   SpawnLimits limits = {}) {
    static int counter;
    static const std::string errorsDir = makeScratchDir("spawn");
    SpawnedTool tool;
    // Beside, not inside: the directory may be read-only or full.
    tool.errorsPath = errorsDir + "/run" + std::to_string(++counter) + ".err";
    std::vector<std::string> words = {KLV_RENDER_TOOL, "--quiet", "--dir", dir};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    tool.pid = fork();
    if (tool.pid == 0) {
        int errors = open(tool.errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int nothing = open("/dev/null", O_RDWR);
        if (errors < 0 || nothing < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(errors, 2);
        dup2(nothing, 1);
        dup2(nothing, 0);
        setenv("HOME", (dir + "/home").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir + "/xdg-cache").c_str(), 1);
        if (limits.fileSizeBytes >= 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit = {rlim_t(limits.fileSizeBytes), rlim_t(limits.fileSizeBytes)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return tool;
}

// Whether the child has ended; *status gets its exit status (-1 for a signal).
inline bool toolEnded(const SpawnedTool& tool, int* status) {
    int raw;
    if (waitpid(tool.pid, &raw, WNOHANG) != tool.pid) return false;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

// Waits for the child's end; a child still running after the deadline is
// killed and -2 returned ("hung").
inline int waitForTool(const SpawnedTool& tool, std::chrono::seconds deadline = std::chrono::seconds(120)) {
    auto until = std::chrono::steady_clock::now() + deadline;
    int status;
    while (!toolEnded(tool, &status)) {
        if (std::chrono::steady_clock::now() > until) {
            kill(tool.pid, SIGKILL);
            waitpid(tool.pid, nullptr, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}
