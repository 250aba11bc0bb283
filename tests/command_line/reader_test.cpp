// The one option reader, on a small table that has each kind of row: a
// flag, a checked value, a word, a choice whose words are a flag and an
// option with a value of its own; and operands.
#include "app/common/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Holds the targets the option rows write to. The numbers start at -1, a value takeNumber refuses,
// so an option that was not given stays distinct from one given as 0.
struct Read {
    bool quiet = false, display = false;
    int rate = -1, at = -1;
    const char* out = nullptr;
    std::vector<std::string> operands;
};

// Takes a whole number of 0 or more and leaves the target alone otherwise. For "fast" strtol stops
// at the f, so *end is not the closing NUL; "-5" is read to its end and fails on the sign. Empty
// text would pass as 0, so this relies on the reader refusing empty values beforehand.
bool takeNumber(const char* text, void* number) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (*end || v < 0) return false;
    *static_cast<int*>(number) = int(v);
    return true;
}

// Carries the result out of readWords; refusal stays empty unless the verdict is refused.
struct Outcome {
    CommandLineVerdict verdict;
    std::string refusal;
    Read read;
};

// Runs one command line against a fresh table whose targets lie inside the Outcome returned, so no
// case sees values left by another.
Outcome readWords(std::vector<const char*> words, bool takesOperands) {
    Outcome o;
    // The --fail row has no function or target: its words are rows of their own, named by both
    // words together. So "--fail at 7" ends in takeNumber with "7", and a refusal there names
    // "--fail at".
    const CommandLineOption options[] = {
        {"--quiet", nullptr, setCommandLineFlag, &o.read.quiet},
        {"--rate", "a number", takeNumber, &o.read.rate},
        {"--out", "FILE", takeCommandLineWord, &o.read.out},
        {"--fail", "display or at N", nullptr, nullptr},
        {"--fail display", nullptr, setCommandLineFlag, &o.read.display},
        {"--fail at", "a number", takeNumber, &o.read.at},
    };
    auto keep = [](const char* word, void* operands) {
        static_cast<std::vector<std::string>*>(operands)->push_back(word);
    };
    // The 6 must match the number of rows above. The unary plus turns the captureless lambda into
    // a plain function pointer, which can share the conditional with nullptr; a null function
    // means the program takes no operands.
    CommandLine line = {options, 6, takesOperands ? +keep : nullptr, &o.read.operands, {}};
    // The words are laid out as main receives them, with the program's name first; without it the
    // first real word would stand in that place.
    words.insert(words.begin(), "program");
    o.verdict = readCommandLine(int(words.size()), const_cast<char**>(words.data()), line);
    if (o.verdict == CommandLineVerdict::refused) o.refusal = line.refusal;
    return o;
}

}  // namespace

TEST(CommandLineReader, RefusesEachKindOfBadWordInOneLineNamingIt) {
    // A word such as --quiet after --rate is taken as the next option, leaving the value missing,
    // while -5 reaches takeNumber and is refused as a bad value.
    const struct {
        std::vector<const char*> words;
        const char* refusal;
    } cases[] = {
        {{"--nope"}, "unknown option --nope"},
        {{"--nope=1"}, "unknown option --nope"},
        {{"-q"}, "unknown option -q"},
        {{"--quiet=yes"}, "option --quiet takes no value"},
        {{"--help=me"}, "unknown option --help"},
        {{"--rate"}, "missing value for --rate (a number)"},
        {{"--rate", "--quiet"}, "missing value for --rate (a number)"},
        {{"--rate="}, "empty value for --rate"},
        {{"--out", ""}, "empty value for --out"},
        {{"--rate", "fast"}, "bad value for --rate: 'fast' (a number)"},
        {{"--rate", "-5"}, "bad value for --rate: '-5' (a number)"},  // a negative number is a value
        {{"--fail", "later"}, "bad value for --fail: 'later' (display or at N)"},
        {{"--fail", "at"}, "missing value for --fail at (a number)"},
        {{"--fail=at", "soon"}, "bad value for --fail at: 'soon' (a number)"},
        {{"--fail", "display=1"}, "bad value for --fail: 'display=1' (display or at N)"},
        {{"--quiet", "--rate", "1", "--nope", "--rate", "x"}, "unknown option --nope"},  // the first one found
    };
    for (const auto& c : cases) {
        Outcome o = readWords(c.words, true);
        EXPECT_EQ(o.verdict, CommandLineVerdict::refused) << c.refusal;
        EXPECT_EQ(o.refusal, c.refusal);
    }
    Outcome operand = readWords({"--quiet", "stray"}, false);
    EXPECT_EQ(operand.refusal, "unknown option stray") << "a program without operands";
}

TEST(CommandLineReader, TakesBothSpellingsTheLastOfARepeatAndOperandsAnywhere) {
    Outcome o =
        readWords({"in", "--rate=5", "--out", "x.wav", "--fail", "at", "7", "--rate", "6", "-", "--quiet"}, true);
    // Options and operands may be mixed: --rate=5 is replaced by the later --rate 6, while "in"
    // and the lone dash are kept in the order they came.
    ASSERT_EQ(o.verdict, CommandLineVerdict::run) << o.refusal;
    EXPECT_EQ(o.read.rate, 6);
    EXPECT_STREQ(o.read.out, "x.wav");
    EXPECT_EQ(o.read.at, 7);
    EXPECT_TRUE(o.read.quiet);
    EXPECT_FALSE(o.read.display);
    EXPECT_EQ(o.read.operands, (std::vector<std::string>{"in", "-"}));

    // The two --fail words write to separate targets, so the second adds to the first instead of
    // undoing it.
    Outcome choice = readWords({"--fail=display", "--fail=at", "8", "--out=a=b"}, true);
    ASSERT_EQ(choice.verdict, CommandLineVerdict::run) << choice.refusal;
    EXPECT_TRUE(choice.read.display);
    EXPECT_EQ(choice.read.at, 8);
    EXPECT_STREQ(choice.read.out, "a=b") << "only the first = splits";

    Outcome ended = readWords({"--quiet", "--", "--rate", "-"}, true);
    ASSERT_EQ(ended.verdict, CommandLineVerdict::run);
    EXPECT_EQ(ended.read.operands, (std::vector<std::string>{"--rate", "-"})) << "-- ends the options";
    EXPECT_EQ(ended.read.rate, -1);
}

// --help and --version end the reading where they stand: what follows is
// not looked at, what came before must have been good.
TEST(CommandLineReader, HelpAndVersionStopTheReading) {
    // The refused rows show that a bad word before --help wins, and that neither a shortened nor a
    // lengthened --help is accepted in its place.
    const struct {
        std::vector<const char*> words;
        CommandLineVerdict verdict;
    } cases[] = {
        {{"--help"}, CommandLineVerdict::help},
        {{"-h"}, CommandLineVerdict::help},
        {{"--rate", "1", "--help", "--nope"}, CommandLineVerdict::help},
        {{"in", "--version", "--rate"}, CommandLineVerdict::version},
        {{"--nope", "--help"}, CommandLineVerdict::refused},
        {{"--he"}, CommandLineVerdict::refused},
        {{"--helpful"}, CommandLineVerdict::refused},
    };
    for (const auto& c : cases) EXPECT_EQ(readWords(c.words, true).verdict, c.verdict) << c.words.front();
}
