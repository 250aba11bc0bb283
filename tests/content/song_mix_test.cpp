// The song as the player renders it keeps a clean mix: almost no samples at
// full scale and no long silence before the closing silent orders. (The
// loudness is measured by the mixcheck tool, which needs ffmpeg.)
#include <gtest/gtest.h>

#include <cstdlib>

#include "song_render.h"

namespace {

TEST(SongMix, FewFullScaleSamplesAndNoLongSilence) {
    RenderedSong song;
    ASSERT_TRUE(renderSong(31, song));
    ASSERT_EQ(song.orderStarts.size(), 31u);
    const size_t silentFrom = song.orderStarts[30];
    EXPECT_NEAR(double(silentFrom) / 44100, 204.0, 1.0) << "30 orders of 128 rows at 53 ms";

    size_t fullScale = 0, run = 0, longest = 0;
    for (size_t i = 0; i < song.frames.size(); i++) {
        int16_t v = song.frames[i];
        fullScale += v == 32767 || v == -32768;
        if (i % 2 == 1 && i / 2 < silentFrom) {
            bool quiet = std::abs(int(song.frames[i - 1])) <= 32 && std::abs(int(v)) <= 32;
            run = quiet ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    EXPECT_LT(double(fullScale) / double(song.frames.size()), 1e-4);
    EXPECT_LE(double(longest) / 44100, 1.5) << "seconds of silence";
}

}  // namespace
