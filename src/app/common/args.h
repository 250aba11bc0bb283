// The tools' command lines, read one way: options in any order, before or
// after the operands, as `--name VALUE` or `--name=VALUE`; `-h`/`--help`
// prints the usage on standard output and ends with status 0; `--version`
// prints "TOOL 1.0.0"; an unknown option or an option without its value is
// one line on standard error naming it, and status 2. `--` ends the options
// (what follows is an operand even if it starts with a dash), and a lone `-`
// is an operand. Each tool lists its options in a table of ToolOption rows.
#pragma once

#include "kelvarin_version.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// One option: its name with the dashes, and either where its value goes
// (value set, valueName says what it is in messages) or the flag it sets.
struct ToolOption {
    const char* name;       // "--rate"
    const char* valueName;  // "HZ"; null for a flag
    std::string* value;     // set to the value, for options with a value
    bool* flag;             // set to true, for flags
};

struct ToolCommandLine {
    const char* tool;   // "xmrender": the first word of every message
    const char* usage;  // the lines after "usage: ", ending with a newline
    const ToolOption* options;
    size_t optionCount;
    std::vector<std::string> operands;  // what is not an option, in order
};

// Says why the command line is refused, with the usage hint, and gives the
// status for it.
inline int refuseToolArguments(const ToolCommandLine& line, const std::string& why) {
    std::fprintf(stderr, "%s: %s; try %s --help\n", line.tool, why.c_str(), line.tool);
    return 2;
}

// A word that is an option, not a value: it starts with a dash and is not
// a lone "-" or a negative number ("-1", "-.5"), which the option's own
// check then judges.
inline bool looksLikeOption(const char* word) {
    if (word[0] != '-' || word[1] == '\0') return false;
    return !((word[1] >= '0' && word[1] <= '9') || word[1] == '.');
}

// Whether two paths name the same file: the same device and inode where
// both exist; where neither exists yet, the same name in the same directory.
inline bool namesSameFile(const std::string& a, const std::string& b) {
#ifdef _WIN32
    // Windows has no inode numbers in stat: the file system's own identity
    // of the two files, or the two names made whole.
    std::error_code ea, eb, same;
    bool hasA = std::filesystem::exists(a, ea), hasB = std::filesystem::exists(b, eb);
    if (hasA && hasB) return std::filesystem::equivalent(a, b, same);
    if (hasA || hasB) return false;
    return std::filesystem::weakly_canonical(a, ea) == std::filesystem::weakly_canonical(b, eb);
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
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            line.operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "-h" || word == "--help") {
            std::printf("usage: %s", line.usage);
            return 0;
        }
        if (word == "--version") {
            std::printf("%s %s\n", line.tool, KELVARIN_VERSION);
            return 0;
        }
        std::string name = word, attached;
        bool hasAttached = false;
        if (size_t equals = word.find('='); equals != std::string::npos) {
            name = word.substr(0, equals);
            attached = word.substr(equals + 1);
            hasAttached = true;
        }
        const ToolOption* option = nullptr;
        for (size_t k = 0; k < line.optionCount; ++k)
            if (name == line.options[k].name) option = &line.options[k];
        if (!option) return refuseToolArguments(line, "unknown option " + name);
        if (!option->valueName) {
            if (hasAttached) return refuseToolArguments(line, "option " + name + " takes no value");
            *option->flag = true;
            continue;
        }
        if (hasAttached) {
            *option->value = attached;
        } else if (i + 1 < argc && !looksLikeOption(argv[i + 1])) {
            // A following option is not taken as the value: `--rate --seconds 2`
            // is a missing rate, not a rate of "--seconds".
            *option->value = argv[++i];
        } else {
            return refuseToolArguments(line, "missing value for " + name + " (" + option->valueName + ")");
        }
        if (option->value->empty()) return refuseToolArguments(line, "empty value for " + name);
    }
    return -1;
}
