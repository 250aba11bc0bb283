// Starting another program with an argument vector, for kelvarin-render and
// the tools alike: the program is looked up on PATH and given its
// arguments as they are, with no shell between, so a path holding a quote,
// a space or a `$` is just a path. It is started with posix_spawnp, which
// does nothing between fork and exec that a program with several threads
// may not do.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// Where a started program's standard output and error go.
constexpr int programOutputQuiet = -1;      // /dev/null
constexpr int programOutputInherited = -2;  // this program's own
// (any other value: that open descriptor, for both)

struct ProgramIo {
    // Standard input: with pipeInput a pipe, whose writing end (close on
    // exec, so that no later program holds it open) comes back from
    // startProgram; otherwise /dev/null. When this program ends the pipe
    // closes, and a program that reads it sees the end of its input.
    bool pipeInput = false;
    int output = programOutputQuiet;
    // Open descriptors handed to the program as 3, 4, ... in this order
    // (it may open them again as /proc/self/fd/3 and so on).
    std::vector<int> handOver;
    // In a process group of its own: a Ctrl-C at the terminal (a signal to
    // the foreground group) then reaches only this program, which decides
    // what becomes of the started one.
    bool ownGroup = false;
};

// The name under which a program reaches the n-th handed-over descriptor.
inline std::string handedOverPath(size_t n) { return "/proc/self/fd/" + std::to_string(3 + n); }

// True when PATH holds an executable file of that name.
inline bool programOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all = path;
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Starts arguments[0] with these arguments; returns its pid, or -1 when it
// could not be started. With io.pipeInput, *input gets the pipe's writing
// end (-1 on failure).
inline pid_t startProgram(const std::vector<std::string>& arguments, const ProgramIo& io, int* input = nullptr) {
    if (input) *input = -1;
    if (arguments.empty()) return -1;
    int fds[2] = {-1, -1};
    if (io.pipeInput && pipe2(fds, O_CLOEXEC) != 0) return -1;
    // A pipe of a megabyte (where the system allows it) holds a few frames,
    // so that the caller works on while the program digests the last ones.
    if (io.pipeInput) fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The handed-over descriptors first go above every descriptor named
    // here, so that placing one never overwrites another that is still to
    // be placed.
    int top = 3 + int(io.handOver.size());
    for (int fd : io.handOver) top = fd >= top ? fd + 1 : top;
    for (int fd : {fds[0], io.output}) top = fd >= top ? fd + 1 : top;
    for (size_t i = 0; i < io.handOver.size(); ++i)
        posix_spawn_file_actions_adddup2(&actions, io.handOver[i], top + int(i));
    if (io.pipeInput) posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (io.output == programOutputQuiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else if (io.output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, io.output, 1);
        posix_spawn_file_actions_adddup2(&actions, io.output, 2);
    }
    for (size_t i = 0; i < io.handOver.size(); ++i) {
        posix_spawn_file_actions_adddup2(&actions, top + int(i), 3 + int(i));
        posix_spawn_file_actions_addclose(&actions, top + int(i));
    }
    // The program starts with the default signal dispositions (this one
    // ignores SIGPIPE) and with no signal blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (io.ownGroup) posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, short(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                (io.ownGroup ? POSIX_SPAWN_SETPGROUP : 0)));
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
#if defined(__EMSCRIPTEN__)
    int started = ENOSYS;  // the web build starts no other program
#else
    // A program that is not there is found out here, not from the child:
    // where the spawn cannot report a failed exec (under an emulator of
    // another processor) the child would only exit with status 127.
    bool there = std::strchr(argv[0], '/') ? access(argv[0], X_OK) == 0 : programOnPath(argv[0]);
    int started = !there ? ENOENT : posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
#endif
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (io.pipeInput) {
        close(fds[0]);
        if (started != 0) close(fds[1]);
        else if (input) *input = fds[1];
        else close(fds[1]);
    }
    return started == 0 ? pid : -1;
}

// Whether the program has ended, without reaping it: its pid stays taken
// until waitForProgram, so that nothing else can be started under it.
inline bool programEnded(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits for the program's end (without reaping it, see programEnded).
inline void awaitProgramEnd(pid_t pid) {
    siginfo_t info;
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

// Waits for the program and reaps it; its exit status, or -1 when it did
// not exit normally (or was no child of this program).
inline int waitForProgram(pid_t pid) {
    int status = 0;
    pid_t done;
    do done = waitpid(pid, &status, 0);
    while (done < 0 && errno == EINTR);
    if (done != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs arguments[0] with these arguments, waits for it and returns its exit
// status, or -1 when it could not be started or did not exit normally. Its
// standard input is /dev/null; its standard output and error go to /dev/null,
// or with output set are collected there together.
inline int runProgram(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    int fds[2] = {-1, -1};
    if (output && pipe2(fds, O_CLOEXEC) != 0) return -1;
    ProgramIo io;
    if (output) io.output = fds[1];
    pid_t pid = startProgram(arguments, io);
    if (output) {
        close(fds[1]);
        char chunk[4096];
        ssize_t n;
        while (pid > 0 && ((n = read(fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)))
            if (n > 0) output->append(chunk, size_t(n));
        close(fds[0]);
    }
    return pid > 0 ? waitForProgram(pid) : -1;
}

