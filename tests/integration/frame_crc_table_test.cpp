// The reviewed frame-CRC tables (tests/support/render_tool.h): a run that
// matches passes, a mismatch fails and saves the actual table, and asking
// for a rewrite rewrites the table but still fails, saying so, so that a
// stray KLV_UPDATE_FRAME_CRCS never re-baselines the goldens silently.
#include "../support/render_tool.h"

#include <gtest/gtest-spi.h>

namespace {

const std::vector<IndexFrame> frames = {
    {0, 0, 0, 0, 0, -1, "00000000"},     // before the first scene: never compared
    {1, 16, 100, 0, 1, 0, "1111aaaa"},
    {2, 33, 250, 0, 2, 0, "2222bbbb"},
};
const char* const matchingTable = "# clock_ms\tcrc32\tframe shown\n100\t1111aaaa\tfirst\n200\t2222bbbb\tsecond\n";

std::string tableWith(const char* text) {
    std::string path = makeScratchDir("crc-table") + "/table.tsv";
    std::ofstream(path) << text;
    return path;
}

// The failures expectFrameCrcTable reports, one message each, caught.
std::vector<std::string> failuresOf(const std::string& tablePath) {
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter catcher(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        expectFrameCrcTable(frames, tablePath);
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

bool anySays(const std::vector<std::string>& messages, const std::string& text) {
    for (const std::string& m : messages)
        if (m.find(text) != std::string::npos) return true;
    return false;
}

TEST(FrameCrcTable, MatchesPassAndMismatchesFailNamingTheTime) {
    EXPECT_TRUE(failuresOf(tableWith(matchingTable)).empty());
    std::string changed = tableWith("200\t2222cccc\tsecond\n");
    std::vector<std::string> said = failuresOf(changed);
    EXPECT_TRUE(anySays(said, "at 200 ms (second): 2222bbbb, table 2222cccc")) << testing::PrintToString(said);
    EXPECT_EQ(readFile(changed), "200\t2222cccc\tsecond\n") << "the reviewed table is left alone";
}

TEST(FrameCrcTable, RewritingTheTableFailsAndSaysSo) {
    std::string path = tableWith("100\t1111aaaa\tfirst\n200\t2222cccc\tsecond\n");
    setenv("KLV_UPDATE_FRAME_CRCS", "1", 1);
    std::vector<std::string> said = failuresOf(path);
    unsetenv("KLV_UPDATE_FRAME_CRCS");
    EXPECT_TRUE(anySays(said, path + " was rewritten")) << testing::PrintToString(said);
    std::string rewritten = readFile(path);
    EXPECT_NE(rewritten.find("200\t2222bbbb\tsecond\n"), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("100\t1111aaaa\tfirst\n"), std::string::npos) << rewritten;

    // Even an unchanged table is not passed over quietly.
    setenv("KLV_UPDATE_FRAME_CRCS", "1", 1);
    said = failuresOf(path);
    unsetenv("KLV_UPDATE_FRAME_CRCS");
    EXPECT_TRUE(anySays(said, "was rewritten")) << testing::PrintToString(said);
}

}  // namespace
