// The command lines of both programs and of the tools, read one way: each
// program lists its options in a table of CommandLineOption rows, and
// readCommandLine walks argv over it. Options come in any order, as
// `--name VALUE` or `--name=VALUE`; a later one overrides an earlier one.
// `-h`/`--help` and `--version` stop the reading there, for the program to
// answer. `--` ends the options (what follows is an operand even if it
// starts with a dash); a lone `-` is an operand. An unknown option, a flag
// given a value, a missing, empty or refused value each stop the reading
// with one line in CommandLine::refusal, which the program frames with its
// name. No std::string here: the show's size build reads its options with
// this too.
#pragma once

#include "base/job_pool.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// One option. A flag (no value) calls take with a null value. An option
// with a value hands take the word after it or what follows its "=";
// take stores it in target and returns false for a value it refuses.
// An option without take offers a choice of words, each a row of its own
// named "NAME WORD": a flag, or an option that takes the next word as its
// value in turn (`--fail audio-at MS`).
struct CommandLineOption {
    const char* name;  // "--rate"
    // What the value is, for "missing value for --rate (VALUE)" and "bad
    // value for --rate: '7' (VALUE)"; null for a flag.
    const char* value;
    bool (*take)(const char* value, void* target);
    void* target;
};

struct CommandLine {
    const CommandLineOption* options;
    int optionCount;
    // Takes each word that is not an option, in order; null: the program
    // takes none, and such a word is refused as an unknown option.
    void (*operand)(const char* word, void* operands);
    void* operands;
    char refusal[256];  // one line, without the program's name or a newline
};

enum class CommandLineVerdict { run, help, version, refused };

// Takes for the commonest targets: a bool set true, a bool set false (an
// option that undoes another: --fullscreen after --window), the word itself
// (argv outlives the reading).
inline bool setCommandLineFlag(const char*, void* flag) { return *static_cast<bool*>(flag) = true; }
inline bool clearCommandLineFlag(const char*, void* flag) { return !(*static_cast<bool*>(flag) = false); }
inline bool takeCommandLineWord(const char* value, void* word) {
    *static_cast<const char**>(word) = value;
    return true;
}

// --threads N, the threads of the start-up's pool (base/job_pool.h), in
// both programs: a whole number from 1 to maxPoolThreads into an int32_t.
constexpr const char* threadCountValues = "a whole number from 1 to 16";
inline bool takeThreadCount(const char* value, void* count) {
    int32_t n = 0;
    for (const char* c = value; *c; ++c) {
        if (*c < '0' || *c > '9' || n > maxPoolThreads) return false;
        n = n * 10 + (*c - '0');
    }
    if (n < 1 || n > maxPoolThreads) return false;
    *static_cast<int32_t*>(count) = n;
    return true;
}
static_assert(maxPoolThreads == 16, "threadCountValues names the largest count");

// A word that is an option, not a value: it starts with a dash and is not
// a lone "-" or a negative number ("-1", "-.5"), which the option's own
// check then judges.
inline bool looksLikeOption(const char* word) {
    if (word[0] != '-' || word[1] == '\0') return false;
    return !((word[1] >= '0' && word[1] <= '9') || word[1] == '.');
}

[[gnu::format(printf, 2, 3)]] inline CommandLineVerdict refuseCommandLine(CommandLine& line, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line.refusal, sizeof line.refusal, format, arguments);
    va_end(arguments);
    return CommandLineVerdict::refused;
}

// Whether the first `length` characters of word are all of name.
inline bool namedExactly(const char* word, size_t length, const char* name) {
    return std::strncmp(word, name, length) == 0 && name[length] == '\0';
}

// The row named by the first `length` characters of name, or null.
inline const CommandLineOption* findCommandLineOption(const CommandLine& line, const char* name, size_t length) {
    for (int k = 0; k < line.optionCount; ++k) {
        if (namedExactly(name, length, line.options[k].name)) return &line.options[k];
    }
    return nullptr;
}

// Reads argv[1..argc-1] over line's table, as the top of this file says.
inline CommandLineVerdict readCommandLine(int argc, char** argv, CommandLine& line) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (optionsEnded || word[0] != '-' || word[1] == '\0') {
            if (!line.operand) return refuseCommandLine(line, "unknown option %s", word);
            line.operand(word, line.operands);
            continue;
        }
        // --name=VALUE is --name VALUE.
        const char* equals = word[1] == '-' ? std::strchr(word, '=') : nullptr;
        size_t length = equals ? size_t(equals - word) : std::strlen(word);
        const char* value = equals ? equals + 1 : nullptr;
        if (length == 2 && word[1] == '-' && !value) {
            optionsEnded = true;
            continue;
        }
        if (!std::strcmp(word, "-h") || !std::strcmp(word, "--help")) return CommandLineVerdict::help;
        if (!std::strcmp(word, "--version")) return CommandLineVerdict::version;
        const CommandLineOption* option = findCommandLineOption(line, word, length);
        if (!option) return refuseCommandLine(line, "unknown option %.*s", int(length), word);
        // An option with a choice of words goes on as the row its value names.
        for (char choice[64];;) {
            const char* name = option->name;
            if (!option->value) {
                if (value) return refuseCommandLine(line, "option %s takes no value", name);
                option->take(nullptr, option->target);
                break;
            }
            if (!value) {
                // A following option is not taken as the value: `--rate
                // --seconds 2` is a missing rate, not a rate of "--seconds".
                if (i + 1 >= argc || looksLikeOption(argv[i + 1]))
                    return refuseCommandLine(line, "missing value for %s (%s)", name, option->value);
                value = argv[++i];
            }
            if (!*value) return refuseCommandLine(line, "empty value for %s", name);
            const CommandLineOption* chosen = nullptr;
            if (option->take) {
                if (option->take(value, option->target)) break;
            } else {
                size_t chosenLength = size_t(std::snprintf(choice, sizeof choice, "%s %s", name, value));
                if (chosenLength < sizeof choice) chosen = findCommandLineOption(line, choice, chosenLength);
            }
            if (!chosen) return refuseCommandLine(line, "bad value for %s: '%s' (%s)", name, value, option->value);
            option = chosen;
            value = nullptr;
        }
    }
    return CommandLineVerdict::run;
}
