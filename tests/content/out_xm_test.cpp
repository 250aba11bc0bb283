// The song as the program reads it: the score's cells come back out of the
// embedded image through the module loader, and the "out.xm" the show writes
// is the same module to an independent reader (libopenmpt, when installed).
#include "../support/render_tool.h"

#include <algorithm>
#include <map>

#include "base/crc32.h"
#include "content/built_in_music.h"
#include "music/loader.h"
#include "music/module_image.h"
#include "music/stream.h"
#include "score.h"
#include "xm_view.h"

#ifdef KLV_HAVE_OPENMPT
#include <libopenmpt/libopenmpt.h>
#endif

namespace {

// Parses the score text on first use and keeps the result in statics, so both tests compare
// against one parsed copy. The flag is set only by a successful parse: after a failure the next
// caller parses again and reports the error in its own test too. EXPECT does not stop the caller,
// which then goes on with whatever score was filled in.
const Score& songScore() {
    static Score score;
    static bool read = false;
    if (!read) {
        std::string error;
        read = parseScore(readFile(KLV_SOURCE_DIR "/src/content/song_score.txt"), score, error);
        EXPECT_TRUE(read) << error;
    }
    return score;
}

// Sample callback for loadSong that ignores all five arguments, since this test compares only the
// song's header figures, orders and cells.
void noSamples(uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t) {}

// The program expands the stored module into the module file the show
// always had, byte for byte (its samples silent until the music start-up
// writes them): the CRC is that file's, and the test's own reading of the
// stored form gives the same bytes.
TEST(SongModule, TheAssembledImageIsTheModuleFileByteForByte) {
    ASSERT_TRUE(assembleModuleImage(embeddedModuleImage, embeddedModuleImageSize));
    ASSERT_EQ(moduleImage.size, 4040519u);
    EXPECT_EQ(crc32Update(0, moduleImage.base, moduleImage.size), 0x8bbe11a0u);
    const std::vector<uint8_t> independent = expandStoredModule(embeddedModuleImage);
    EXPECT_TRUE(std::equal(independent.begin(), independent.end(), moduleImage.base));
    releaseModuleImage();
}

// Goes from image to memory file to song. Each step has a fatal check, because the next one works
// on its result.
TEST(SongModule, ScoreRoundTripsThroughTheLoader) {
    const Score& score = songScore();
    ASSERT_TRUE(assembleModuleImage(embeddedModuleImage, embeddedModuleImageSize));
    ASSERT_TRUE(installMemoryFile());
    Song* song = loadSong("song", noSamples);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->channelCount, score.channels);
    EXPECT_EQ(song->defaultTempo, score.tempo);
    EXPECT_EQ(song->defaultBpm, score.bpm);
    // Fatal, unlike the three checks above, because the loop below indexes orderList by the
    // score's count.
    ASSERT_EQ(song->songLength, score.orders.size());
    for (size_t o = 0; o < score.orders.size(); o++) EXPECT_EQ(song->orderList[o], score.orders[o]) << "order " << o;
    ASSERT_EQ(song->patternCount, int32_t(score.patterns.size()));
    for (size_t p = 0; p < score.patterns.size(); p++) {
        const ScorePattern& want = score.patterns[p];
        ASSERT_EQ(song->patterns[p].rowCount, want.rows) << "pattern " << p;
        // Mismatches are counted and reported once per pattern, so one shifted row does not print
        // a message for each cell after it.
        int differing = 0;
        for (size_t i = 0; i < want.cells.size(); i++) {
            const PatternCell& got = song->patterns[p].cells[i];
            ScoreCell c = want.cells[i];
            // The score holds key off as 97, while the loaded song holds it as 0xFF. The change is
            // made on a copy, so the shared score stays as parsed for the other test.
            if (c.note == keyOffNote) c.note = 0xFF;
            differing += !(ScoreCell{got.note, got.instrument, got.volume, got.effect, got.effectParam} == c);
        }
        EXPECT_EQ(differing, 0) << "pattern " << p;
    }
    freeSong(song);
}

// The show writes out.xm on its first run with the cache on. Its sample
// lengths are read with our own reader, everything else with libopenmpt.
TEST(SongModule, OutXmIsTheSongToAnIndependentReader) {
#ifndef KLV_HAVE_OPENMPT
    GTEST_SKIP() << "libopenmpt (libopenmpt-dev) is not installed";
#else
    const std::string dir = makeScratchDir("content");
    // Runs the render tool for 100 ms inside a scratch directory. Its error output goes to a file
    // there, which the check below quotes if the tool fails.
    const std::string command =
        std::string(KLV_RENDER_TOOL) + " --quiet --rate 44100 --until-ms 100 --dir " + dir + " 2>" + dir + "/err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(dir + "/err.txt");
    const std::string file = readFile(dir + "/out.xm");
    // Fatal because viewModule follows the offsets it finds in the bytes without comparing them
    // with the file's size.
    ASSERT_EQ(file.size(), 4040519u);

    const std::vector<uint8_t> bytes(file.begin(), file.end());
    XmView ours = viewModule(bytes);
    const XmView embedded = viewModule(expandStoredModule(embeddedModuleImage));
    ASSERT_EQ(ours.instruments.size(), 31u);
    for (int i = 0; i < 31; i++) {
        EXPECT_EQ(ours.instruments[i].length, embedded.instruments[i].length) << "instrument " << i + 1;
        // Equal offsets show that the header, patterns and instrument headers in front of each
        // sample take the same room in both files.
        EXPECT_EQ(ours.instruments[i].sampleDataOffset, embedded.instruments[i].sampleDataOffset);
    }

    const Score& score = songScore();
    // The null arguments leave the library's logging, error callbacks and initial controls at
    // their defaults.
    openmpt_module* mod =
        openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(openmpt_module_get_num_channels(mod), score.channels);
    EXPECT_EQ(openmpt_module_get_num_instruments(mod), 31);
    EXPECT_EQ(openmpt_module_get_num_samples(mod), 31);
    ASSERT_EQ(openmpt_module_get_num_orders(mod), int32_t(score.orders.size()));
    for (size_t o = 0; o < score.orders.size(); o++)
        EXPECT_EQ(openmpt_module_get_order_pattern(mod, int32_t(o)), score.orders[o]) << "order " << o;
    ASSERT_EQ(openmpt_module_get_num_patterns(mod), int32_t(score.patterns.size()));

    // The reader keeps notes, effects and volume commands in its own codes:
    // each of ours must map to one of its codes, the same everywhere.
    std::map<int, int> noteCodes, effectCodes;
    int differing = 0;
    for (size_t p = 0; p < score.patterns.size(); p++) {
        const int32_t pattern = int32_t(p);
        EXPECT_EQ(openmpt_module_get_pattern_num_rows(mod, pattern), score.patterns[p].rows) << "pattern " << p;
        for (int row = 0; row < score.patterns[p].rows; row++)
            for (int ch = 0; ch < score.channels; ch++) {
                const ScoreCell& c = scoreCell(score, pattern, row, ch);
                auto command = [&](int which) {
                    return int(openmpt_module_get_pattern_row_channel_command(mod, pattern, row, ch, which));
                };
                int note = command(OPENMPT_MODULE_COMMAND_NOTE);
                int effect = command(OPENMPT_MODULE_COMMAND_EFFECT);
                // emplace stores a code the first time one of our values is seen and otherwise
                // returns the stored one, so a later cell with a different code counts as a
                // mismatch. A parameter is compared only beside an effect, and a volume only when
                // the cell has one: 0x50 in the score is volume 64 to the reader, 0x50 - 0x10.
                bool same = command(OPENMPT_MODULE_COMMAND_INSTRUMENT) == c.instrument &&
                            noteCodes.emplace(c.note, note).first->second == note &&
                            effectCodes.emplace(c.effect, effect).first->second == effect &&
                            (c.effect == 0 || command(OPENMPT_MODULE_COMMAND_PARAMETER) == c.param) &&
                            (c.volume == 0 || command(OPENMPT_MODULE_COMMAND_VOLUME) == c.volume - 0x10);
                differing += !same;
            }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(effectCodes.size(), 6u) << "no effect and effects 1, 2, 3, 8, 9";
    // The forward map showed that each note has one code. Inverting it shows that no two notes
    // share a code, since emplace then finds the key taken.
    std::map<int, int> reverse;
    for (auto [ours, theirs] : noteCodes) EXPECT_TRUE(reverse.emplace(theirs, ours).second) << "two notes read as one";

    // The song plays about 3.5 minutes; its instruments are in the file.
    EXPECT_NEAR(openmpt_module_get_duration_seconds(mod), 211.0, 3.0);
    // Room for 30 seconds of stereo at 44100 Hz. The read call counts in frames, a left and right
    // pair each, hence half the vector's size.
    std::vector<int16_t> pcm(2 * 44100 * 30);
    size_t frames = openmpt_module_read_interleaved_stereo(mod, 44100, pcm.size() / 2, pcm.data());
    int peak = 0;
    // Only the frames actually returned are scanned, two values for each.
    for (size_t i = 0; i < 2 * frames; i++) peak = std::max(peak, std::abs(int(pcm[i])));
    EXPECT_GT(peak, 3000) << "the first 30 s are nearly silent";
    openmpt_module_destroy(mod);
    std::system(("rm -rf " + dir).c_str());
#endif
}

}  // namespace
