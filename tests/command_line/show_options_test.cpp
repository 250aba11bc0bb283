// kelvarin's options as its reader takes them: each option, both
// spellings, a repeat, and each kind of refusal in the one line said.
#include "app/show/show_options.h"
#include "kelvarin_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the lines the reader reports. It lives outside the tests because keep is a plain
// function with no argument through which a target could be passed; readShow empties it before
// each reading.
std::vector<std::string> said;
void keep(const char* line) { said.push_back(line); }

// Keeps the status, the options and the text from standard output; refusals arrive in said
// instead.
struct Outcome {
    int status;
    ShowOptions options;
    std::string out;
};

// Reads one command line with "TAIL\n" in place of the system's closing help lines. The words are
// string literals, so a pointer to one held in the options stays valid after the vector is gone.
Outcome readShow(std::vector<const char*> words) {
    said.clear();
    words.insert(words.begin(), "kelvarin");
    Outcome o;
    testing::internal::CaptureStdout();
    o.status = readShowCommandLine(int(words.size()), const_cast<char**>(words.data()), o.options, "TAIL\n", keep);
    o.out = testing::internal::GetCapturedStdout();
    return o;
}

}  // namespace

TEST(ShowCommandLine, EachOptionSetsWhatItSays) {
    // With no options the reading succeeds and leaves the defaults; a null cacheDirectory means
    // that none was chosen.
    Outcome d = readShow({});
    ASSERT_EQ(d.status, -1);
    EXPECT_FALSE(d.options.windowed);
    EXPECT_FALSE(d.options.integerScale);
    EXPECT_EQ(d.options.cacheDirectory, nullptr);

    Outcome o = readShow({"--window", "--scale", "integer", "--mode", "640x480x16", "--rate=0", "--interlaced",
                          "--no-cache", "--no-dialog", "--cache-dir", "some dir"});
    // The check for an empty list comes first because said[0] does not exist when the reader
    // reported nothing.
    ASSERT_EQ(o.status, -1) << (said.empty() ? "" : said[0]);
    EXPECT_TRUE(o.options.windowed);
    EXPECT_TRUE(o.options.integerScale);
    EXPECT_EQ(o.options.choices.width, 640);
    EXPECT_EQ(o.options.choices.height, 480);
    EXPECT_EQ(o.options.choices.bitsPerPixel, 16);
    // 0 is a real choice for the rate, so it must arrive as given.
    EXPECT_EQ(o.options.choices.mixRate, 0);
    EXPECT_TRUE(o.options.choices.interlaced);
    EXPECT_TRUE(o.options.choices.noCache);
    EXPECT_TRUE(o.options.skipDialog);
    EXPECT_STREQ(o.options.cacheDirectory, "some dir");
    EXPECT_TRUE(said.empty());

    // A later option overrides an earlier one.
    Outcome again = readShow({"--window", "--fullscreen", "--scale=integer", "--scale=fit", "--mode", "800x600",
                              "--mode=320x240", "--rate", "11025", "--rate", "22050"});
    ASSERT_EQ(again.status, -1);
    // --window and --fullscreen write the same setting, so the later one wins just as a repeated
    // --scale does.
    EXPECT_FALSE(again.options.windowed);
    EXPECT_FALSE(again.options.integerScale);
    EXPECT_EQ(again.options.choices.height, 240);
    // The mode given last has no depth and so means 32 bits.
    EXPECT_EQ(again.options.choices.bitsPerPixel, 32);
    EXPECT_EQ(again.options.choices.mixRate, 22050);
}

TEST(ShowCommandLine, ARefusedOptionIsOneLineAndStatusTwo) {
    // --window takes no value, so "full" after it is read as a word of its own and refused, as
    // this program has no operands.
    const struct {
        std::vector<const char*> words;
        const char* line;
    } cases[] = {
        {{"--frobnicate"}, "kelvarin: unknown option --frobnicate (try --help)"},
        {{"--window", "full"}, "kelvarin: unknown option full (try --help)"},
        {{"--scale", "round"}, "kelvarin: bad value for --scale: 'round' (fit or integer) (try --help)"},
        {{"--mode=1x1"},
         "kelvarin: bad value for --mode: '1x1' (320x200, 320x240, 640x480 or 800x600, optionally x32, x24 or x16) "
         "(try --help)"},
        {{"--rate", "48000"}, "kelvarin: bad value for --rate: '48000' (44100, 22050, 11025 or 0) (try --help)"},
        {{"--rate"}, "kelvarin: missing value for --rate (44100, 22050, 11025 or 0) (try --help)"},
        {{"--scale", "--window"}, "kelvarin: missing value for --scale (fit or integer) (try --help)"},
        {{"--cache-dir="}, "kelvarin: empty value for --cache-dir (try --help)"},
        {{"--no-dialog=yes"}, "kelvarin: option --no-dialog takes no value (try --help)"},
    };
    for (const auto& c : cases) {
        Outcome o = readShow(c.words);
        EXPECT_EQ(o.status, 2) << c.line;
        // Comparing with a list of one line also fails if the reader reports a second one.
        // Standard output must stay empty, so a refusal does not print the help.
        EXPECT_EQ(said, std::vector<std::string>{c.line});
        EXPECT_EQ(o.out, "");
    }
}

TEST(ShowCommandLine, HelpAndVersionAnswerOnStandardOutput) {
    for (const char* help : {"--help", "-h"}) {
        // The unknown option after the help word must go unnoticed, or the status would be 2 and
        // said would hold a line.
        Outcome o = readShow({"--window", help, "--frobnicate"});
        EXPECT_EQ(o.status, 0);
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the help opens with this usage line.
        EXPECT_EQ(o.out.rfind("usage: kelvarin [--window | --fullscreen]", 0), 0u) << o.out;
        EXPECT_EQ(o.out.substr(o.out.size() - 5), "TAIL\n") << "the system's lines close the help";
        EXPECT_TRUE(said.empty());
    }
    Outcome version = readShow({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version is the whole output, without the closing lines that follow the help.
    EXPECT_EQ(version.out, std::string("kelvarin ") + KELVARIN_VERSION + "\n");
}
