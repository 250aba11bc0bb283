// The tools' command lines, read as the programs' are (command_line.h):
// options in any order, before or after the operands; `-h`/`--help`
// prints the usage on standard output and ends with status 0; `--version`
// prints "TOOL 1.0.0"; a refused option is one line on standard error
// naming it, and status 2. Each tool lists its options in a table of
// CommandLineOption rows. Also what the tools and kelvarin-render share
// about values: a value kept as a std::string, and two paths to one file.
#pragma once

#include "app/common/command_line.h"
#include "kelvarin_version.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// The take for a value kept in a std::string.
inline bool takeCommandLineString(const char* value, void* text) {
    *static_cast<std::string*>(text) = value;
    return true;
}

struct ToolCommandLine {
    const char* tool;   // "xmrender": the first word of every message
    const char* usage;  // the lines after "usage: ", ending with a newline
    const CommandLineOption* options;
    size_t optionCount;
    std::vector<std::string> operands;  // what is not an option, in order
};

// Says on standard error why the command line is refused, with the usage
// hint ("xmrender: WHY; try xmrender --help"), and gives the status for it.
inline int sayRefusedCommandLine(const char* program, const char* why) {
    std::fprintf(stderr, "%s: %s; try %s --help\n", program, why, program);
    return 2;
}

inline int refuseToolArguments(const ToolCommandLine& line, const std::string& why) {
    return sayRefusedCommandLine(line.tool, why.c_str());
}

// Whether two paths name the same file: the same device and inode where
// both exist; where neither exists yet, the same name in the same directory.
inline bool namesSameFile(const std::string& a, const std::string& b) {
#ifdef _WIN32
    // Windows has no inode numbers in stat: the file system's own identity
    // of the two files, or the two names made whole.
    // The names are UTF-8: read as such whatever the system's code page.
    std::error_code ea, eb, same;
    const std::filesystem::path pa(std::u8string(a.begin(), a.end())), pb(std::u8string(b.begin(), b.end()));
    bool hasA = std::filesystem::exists(pa, ea), hasB = std::filesystem::exists(pb, eb);
    if (hasA && hasB) return std::filesystem::equivalent(pa, pb, same);
    if (hasA || hasB) return false;
    return std::filesystem::weakly_canonical(pa, ea) == std::filesystem::weakly_canonical(pb, eb);
#else
    struct stat sa, sb;
    bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
    if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (hasA || hasB) return false;
    auto resolved = [](const std::string& path) {
        size_t slash = path.find_last_of('/');
        std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        char* real = realpath(directory.c_str(), nullptr);
        std::string name = real ? std::string(real) : directory;
        std::free(real);
        return name + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
    };
    return resolved(a) == resolved(b);
#endif
}

// Reads argv into the table's targets and line.operands. Returns -1 when
// the tool should go on, or the status to end with at once: 0 after
// --help or --version, 2 after a refused command line.
inline int parseToolArguments(int argc, char** argv, ToolCommandLine& line) {
    auto keepOperand = [](const char* word, void* operands) {
        static_cast<std::vector<std::string>*>(operands)->push_back(word);
    };
    CommandLine reading = {line.options, int(line.optionCount), keepOperand, &line.operands, {}};
    switch (readCommandLine(argc, argv, reading)) {
    case CommandLineVerdict::run: return -1;
    case CommandLineVerdict::help: std::printf("usage: %s", line.usage); return 0;
    case CommandLineVerdict::version: std::printf("%s %s\n", line.tool, KELVARIN_VERSION); return 0;
    case CommandLineVerdict::refused: break;
    }
    return refuseToolArguments(line, reading.refusal);
}
