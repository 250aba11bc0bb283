// The score compiler: what the score's notation means, its errors, the
// padding that places the first sample, and the stored form. (The real
// score's round trip through the loader is in out_xm_test.cpp.)
#include <gtest/gtest.h>

#include "module_writer.h"
#include "score.h"
#include "xm_view.h"

namespace {

// Two channels, two instruments, one 16-row pattern; the lines under test
// are appended to the pattern.
const char* fixtureHead =
    "module\n"
    "  channels 2\n  tempo 3\n  bpm 141\n  restart 0\n"
    "  order 0\n"
    "instrument 1 kick length 64 bits 16 loop none 0 0 volume 64 finetune -28 relnote 29\n"
    "instrument 2 pad length 32 bits 8 loop forward 0 32 volume 40 finetune 0 relnote 0\n"
    "  envelope 0:64 4:32 8:0 sustain 1 fadeout 512\n"
    "pattern 0 rows 16\n";

bool compileFixture(const std::string& lines, Score& score, std::string& error) {
    return parseScore(std::string(fixtureHead) + lines, score, error);
}

struct CellCase {
    const char* lines;
    int row, channel;
    ScoreCell want;
};

TEST(ScoreCompiler, NotationGivesTheModuleCells) {
    const CellCase cases[] = {
        {"ch 1 0 C-4 kick v64", 0, 0, {49, 1, 0x50, 0, 0}},
        {"ch 2 3 c#0 pad v0", 3, 1, {2, 2, 0x10, 0, 0}},
        {"ch 1 5 B-7", 5, 0, {96, 0, 0, 0, 0}},
        {"ch 1 5 off", 5, 0, {97, 0, 0, 0, 0}},
        {"ch 1 5 --- v20 pan=255", 5, 0, {0, 0, 0x24, 8, 255}},
        {"ch 1 0 C-4 up=3", 0, 0, {49, 0, 0, 1, 3}},
        {"ch 1 0 C-4 down=4", 0, 0, {49, 0, 0, 2, 4}},
        {"ch 1 0 G-3 kick porta=16", 0, 0, {44, 1, 0, 3, 16}},
        {"ch 1 0 C-4 kick ofs=55", 0, 0, {49, 1, 0, 9, 55}},
        {"ch 1 0/4 C-4 kick # every 4th row\n", 12, 0, {49, 1, 0, 0, 0}},
        {"ch 1 0/4 C-4 kick", 13, 0, {}},
        {"ch 1 2..6/2,9 D-4", 6, 0, {51, 0, 0, 0, 0}},
        {"ch 1 2..6/2,9 D-4", 9, 0, {51, 0, 0, 0, 0}},
        {"ch 1 2..6/2,9 D-4", 8, 0, {}},
        {"ch 1 0..15 C-4 ; 3 off", 3, 0, {97, 0, 0, 0, 0}},     // a later event replaces the cell
        {"ch 1 0..15 C-4\nclear ch 1 rows 4..5", 5, 0, {}},
        {"ch 1 0..15 C-4\nclear ch 1 rows 4..5", 6, 0, {49, 0, 0, 0, 0}},
        {"ch 1 0 C-4 kick\npattern 1 rows 16 from 0", 0, 0, {49, 1, 0, 0, 0}},  // checked in pattern 1
        {"ch 1 7 E-4 pad\npattern 1 rows 16\nch 2 from 0 ch 1", 7, 1, {53, 2, 0, 0, 0}},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.lines);
        Score score;
        std::string error;
        ASSERT_TRUE(compileFixture(c.lines, score, error)) << error;
        int pattern = int(score.patterns.size()) - 1;
        EXPECT_EQ(scoreCell(score, pattern, c.row, c.channel), c.want);
    }
}

TEST(ScoreCompiler, RejectsWhatTheModuleCannotHold) {
    const struct {
        const char* lines;
        const char* error;
    } cases[] = {
        {"ch 1 0 H-4", "line 11: expected a note"},
        {"ch 1 0 C-8", "expected a note"},
        {"ch 1 0 C-4 snare", "unknown instrument 'snare'"},
        {"ch 1 0 C-4 v65", "unknown instrument 'v65'"},
        {"ch 1 0 C-4 pan=256", "effect value 0..255"},
        {"ch 1 0 C-4 vibrato=4", "unknown effect"},
        {"ch 1 0 C-4 pan=1 up=2", "one effect"},
        {"ch 3 0 C-4", "expected: ch N"},
        {"ch 1 16 C-4", "bad row set"},
        {"ch 1 4..2 C-4", "bad row set"},
        {"ch 1 0 C-4\npattern 0 rows 16", "pattern 0 declared twice"},
        {"ch 1 from 5", "must be declared above"},
        {"pattern 2 rows 16", "pattern 1 is missing"},
        {"instrument 3 kick length 1", "name 'kick' used twice"},
    };
    for (const auto& c : cases) {
        Score score;
        std::string error;
        EXPECT_FALSE(compileFixture(c.lines, score, error)) << c.lines;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.lines << " gave: " << error;
    }
}

// The first sample must land exactly on samples-at: the packing grows by
// writing absent fields as zeros, up to 6 bytes a cell, and the cells read
// back unchanged.
TEST(ScoreCompiler, PaddingPlacesTheFirstSampleAndKeepsTheCells) {
    const std::string lines = "ch 1 0/4 C-4 kick v48 ; 2 off\nch 2 1 E-4 pad pan=40\n";
    Score score;
    std::string error;
    ASSERT_TRUE(compileFixture(lines, score, error)) << error;
    // 336 header, 9 pattern header, 303 instrument headers; 32 cells, the
    // shortest packing 4 x 4 + 1 x 2 + 1 x 5 + 26 x 1 = 49 bytes.
    const uint32_t shortest = 336 + 9 + 49 + 303;
    for (uint32_t extra : {0u, 1u, 50u, 32u * 6 - 49}) {
        score.firstSampleOffset = shortest + extra;
        ModuleLayout layout;
        ASSERT_TRUE(layOutModule(score, layout, error)) << extra << ": " << error;
        EXPECT_EQ(layout.sampleOffsets[0], shortest + extra);
        EXPECT_EQ(layout.paddingBytes, extra);
        XmView xm = viewModule(layout.file);
        ASSERT_EQ(xm.patterns.size(), 1u);
        EXPECT_EQ(xm.patterns[0].packedSize, 49 + extra);
        for (int row = 0; row < 16; row++)
            for (int ch = 0; ch < 2; ch++)
                EXPECT_EQ(xm.patterns[0].cells[row * 2 + ch], scoreCell(score, 0, row, ch)) << extra;
    }
    for (uint32_t wrong : {shortest - 1, shortest + 32 * 6 - 49 + 1}) {
        score.firstSampleOffset = wrong;
        ModuleLayout layout;
        EXPECT_FALSE(layOutModule(score, layout, error)) << wrong;
    }
}

TEST(ScoreCompiler, StoredFormKeepsOnlyTheChunks) {
    Score score;
    std::string error;
    ASSERT_TRUE(compileFixture("ch 1 0 C-4 kick\n", score, error)) << error;
    score.firstSampleOffset = 336 + 9 + 3 + 31 + 303;  // one note with its instrument, 31 empty cells
    ModuleLayout layout;
    std::vector<uint8_t> stored;
    // The second sample (64 bytes) is shorter than a 384-byte chunk.
    ASSERT_TRUE(layOutModule(score, layout, error)) << error;
    EXPECT_FALSE(storeModule(layout, stored, error));

    score.instruments[0].length = 400;
    ASSERT_TRUE(layOutModule(score, layout, error)) << error;
    ASSERT_TRUE(storeModule(layout, stored, error)) << error;
    EXPECT_EQ(le32(stored.data()), layout.sampleOffsets[0]);
    EXPECT_EQ(le32(stored.data() + 4), layout.sampleOffsets[1]);
    EXPECT_EQ(expandStoredModule(stored.data(), 2), layout.file);
    // offsets, size, {0, first offset, bytes}, {chunk, 384, bytes}, end
    EXPECT_EQ(stored.size(), 3 * 4 + 8 + layout.sampleOffsets[0] + 8 + 384 + 4);
}

}  // namespace
