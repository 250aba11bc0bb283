// The program runner shared by kelvarin-render and the tools: descriptors
// handed over land at 3, 4, ... in order even when their numbers cross the
// numbers they go to, and the input pipe carries what is written into it,
// its end closing the program's input.
#include "app/common/run_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh file opened at descriptor number at (which must be free).
int openAt(const std::string& path, int at) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || fd == at) return fd;
    int placed = fcntl(fd, F_DUPFD_CLOEXEC, at);
    close(fd);
    return placed;
}

}  // namespace

TEST(RunProgram, HandedOverDescriptorsArriveInOrder) {
    char pattern[] = "/tmp/kelvarin-runner-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // 40 goes to 3 and 8 to 4: a scratch place counted from the targets
    // alone (8 for two) would overwrite the second before it is placed.
    const struct {
        int first, second;
    } cases[] = {{40, 8}, {4, 3}, {3, 4}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.first) + ", " + std::to_string(c.second);
        // Descriptors this process already has there (from ctest) are put
        // aside for the case and put back after it.
        int stashed[2] = {-1, -1};
        const int wanted[2] = {c.first, c.second};
        for (int k = 0; k < 2; ++k)
            if (fcntl(wanted[k], F_GETFD) >= 0) {
                stashed[k] = fcntl(wanted[k], F_DUPFD_CLOEXEC, 200);
                close(wanted[k]);
            }
        int a = openAt(dir + "/a", c.first), b = openAt(dir + "/b", c.second);
        ASSERT_EQ(a, c.first);
        ASSERT_EQ(b, c.second);
        ProgramIo io;
        io.pipeInput = true;
        io.handOver = {a, b};
        int input = -1;
        pid_t pid = startProgram({"sh", "-c", "cat >&3; echo second >&4"}, io, &input);
        ASSERT_GT(pid, 0);
        ASSERT_GE(input, 0);
        ASSERT_EQ(write(input, "first\n", 6), 6);
        close(input);  // the end of cat's input
        EXPECT_EQ(waitForProgram(pid), 0) << what;
        close(a);
        close(b);
        for (int k = 0; k < 2; ++k)
            if (stashed[k] >= 0) {
                dup2(stashed[k], wanted[k]);
                close(stashed[k]);
            }
        EXPECT_EQ(contents(dir + "/a"), "first\n") << what;
        EXPECT_EQ(contents(dir + "/b"), "second\n") << what;
    }
    std::remove((dir + "/a").c_str());
    std::remove((dir + "/b").c_str());
    rmdir(dir.c_str());
}

TEST(RunProgram, StatusAndCollectedOutput) {
    std::string said;
    EXPECT_EQ(runProgram({"sh", "-c", "echo out; echo err >&2; exit 3"}, &said), 3);
    EXPECT_EQ(said, "out\nerr\n");
    EXPECT_EQ(runProgram({"kelvarin-no-such-program"}), -1);
    EXPECT_EQ(runProgram({"sh", "-c", "kill -9 $$"}), -1) << "killed, not exited";
}
