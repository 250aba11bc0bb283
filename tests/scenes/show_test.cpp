// Scenes 0 and 1 in the running show: kelvarin-render over orders 0 to 8 on
// the mute clock, its frame index checked for the scene timing, and the
// CRC-32 of frames at fixed clock times against the reviewed table in
// tests/scenes/frame_crcs.tsv.
//
// To retake the table after a change that is meant to alter the pictures
// (look at the frames first: kelvarin-render --rate 0 --until-ms 50500
// --frames DIR --every 16), run this test with KLV_UPDATE_FRAME_CRCS=1 and
// review the difference with git diff.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct IndexFrame {
    uint32_t frame, clockMs, order, row;
    int scene;
    std::string crc;
};

const std::string crcTablePath = std::string(KLV_SOURCE_DIR) + "/tests/scenes/frame_crcs.tsv";

// One run of the first eight orders and a little of the ninth, shared by
// the tests of this file.
const std::vector<IndexFrame>& showIndex() {
    static std::vector<IndexFrame> frames;
    static bool done = false;
    if (done) return frames;
    done = true;
    char dir[] = "/tmp/kelvarin-scenes-XXXXXX";
    if (!mkdtemp(dir)) return frames;
    std::string index = std::string(dir) + "/index.tsv";
    std::string command = std::string("cd ") + dir + " && " + KLV_RENDER_TOOL +
                          " --quiet --no-cache --rate 0 --until-ms 50500 --index " + index;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(index);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            IndexFrame f;
            uint64_t timeMs;
            fields >> f.frame >> timeMs >> f.clockMs >> f.order >> f.row >> f.scene >> f.crc;
            if (fields) frames.push_back(f);
        }
    }
    std::filesystem::remove_all(dir);
    return frames;
}

}  // namespace

TEST(Show, SceneZeroPlaysOrdersZeroToThreeAndSceneOneOrdersFourToSeven) {
    const std::vector<IndexFrame>& frames = showIndex();
    ASSERT_FALSE(frames.empty());
    int lastScene = -1;
    int framesAtEndOrder[3] = {};
    for (const IndexFrame& f : frames) {
        if (f.scene < 0) continue;
        ASSERT_GE(f.scene, lastScene) << "frame " << f.frame;
        ASSERT_LE(f.scene, 2) << "frame " << f.frame;
        uint32_t firstOrder = 4 * f.scene;
        // A scene renders its orders and, at most once, the first frame
        // after its end order has come.
        ASSERT_GE(f.order, firstOrder) << "frame " << f.frame;
        ASSERT_LE(f.order, firstOrder + 4) << "frame " << f.frame;
        if (f.order == firstOrder + 4) ++framesAtEndOrder[f.scene];
        lastScene = f.scene;
    }
    EXPECT_EQ(lastScene, 2);
    EXPECT_LE(framesAtEndOrder[0], 1);
    EXPECT_LE(framesAtEndOrder[1], 1);
    // Each order lasts 6272 ms: 196 ticks, and the virtual machine renders one
    // frame per tick.
    int sceneFrames[2] = {};
    for (const IndexFrame& f : frames)
        if (f.scene == 0 || f.scene == 1) ++sceneFrames[f.scene];
    EXPECT_NEAR(sceneFrames[0], 4 * 196, 2);
    EXPECT_NEAR(sceneFrames[1], 4 * 196, 2);
}

TEST(Show, FramesAtFixedTimesMatchTheReviewedTable) {
    const std::vector<IndexFrame>& frames = showIndex();
    ASSERT_FALSE(frames.empty());
    // The table: clock time, CRC-32 of the first frame shown at or after it,
    // and what the frame shows.
    struct Row {
        uint32_t clockMs;
        std::string crc, what;
    };
    std::vector<Row> rows;
    std::ifstream in(crcTablePath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Row r;
        fields >> r.clockMs >> r.crc;
        std::getline(fields >> std::ws, r.what);
        rows.push_back(r);
    }
    ASSERT_FALSE(rows.empty()) << crcTablePath;

    std::ostringstream actual;
    actual << "# clock_ms\tcrc32\tframe shown (first frame at or after the time)\n";
    bool same = true;
    std::vector<std::string> mismatches;
    for (const Row& r : rows) {
        std::string crc = "missing";
        for (const IndexFrame& f : frames)
            if (f.scene >= 0 && f.clockMs >= r.clockMs) {
                crc = f.crc;
                break;
            }
        actual << r.clockMs << '\t' << crc << '\t' << r.what << '\n';
        if (crc != r.crc) {
            same = false;
            mismatches.push_back("at " + std::to_string(r.clockMs) + " ms (" + r.what + "): " + crc + ", table " + r.crc);
        }
    }
    if (std::getenv("KLV_UPDATE_FRAME_CRCS")) {
        std::ofstream(crcTablePath) << actual.str();
        return;
    }
    for (const std::string& m : mismatches) ADD_FAILURE() << m;
    if (!same) {
        std::string saved = std::string(KLV_BINARY_DIR) + "/frame_crcs.actual.tsv";
        std::ofstream(saved) << actual.str();
        ADD_FAILURE() << "actual table saved to " << saved;
    }
}
