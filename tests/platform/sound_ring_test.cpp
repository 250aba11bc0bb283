// The sound device's reader of the looping buffer: what each device block
// holds, going round the loop's end as often as needed, and the play
// position it reports; silence when nothing plays.
#include "platform/sound_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> numbered(uint32_t bytes) {
    std::vector<uint8_t> ring(bytes);
    for (uint32_t i = 0; i < bytes; ++i) ring[i] = uint8_t(i * 7 + 1);
    return ring;
}

TEST(SoundRing, BlocksFollowTheLoopRoundItsEnd) {
    const struct {
        uint32_t ringBytes, blockBytes;
        int blocks;
    } cases[] = {
        {16, 4, 9},       // blocks that divide the loop
        {10, 4, 7},       // a block across the end
        {4, 12, 3},       // a block longer than the loop: several turns in one
        {32768, 4096, 20},  // the show's sizes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ringBytes << " / " << c.blockBytes);
        std::vector<uint8_t> loop = numbered(c.ringBytes);
        SoundRing ring{};
        ASSERT_TRUE(soundRingStart(ring, loop.data(), c.ringBytes));
        uint64_t played = 0;
        for (int b = 0; b < c.blocks; ++b) {
            std::vector<uint8_t> block(c.blockBytes, 0xEE);
            soundRingCopy(ring, block.data(), c.blockBytes);
            for (uint32_t i = 0; i < c.blockBytes; ++i)
                ASSERT_EQ(block[i], loop[(played + i) % c.ringBytes]) << "block " << b << " byte " << i;
            played += c.blockBytes;
            EXPECT_EQ(soundRingPlayed(ring), uint32_t(played));
        }
    }
}

// Nothing playing, a refused buffer, a stopped loop: silence, and the
// position does not move; a refused buffer leaves the loop as it was.
TEST(SoundRing, SilenceWhenNothingPlays) {
    std::vector<uint8_t> loop = numbered(8);
    SoundRing ring{};
    std::vector<uint8_t> block(6, 0xEE);
    soundRingCopy(ring, block.data(), 6);
    EXPECT_EQ(block, std::vector<uint8_t>(6, 0));
    EXPECT_FALSE(soundRingStart(ring, nullptr, 8));
    EXPECT_FALSE(soundRingStart(ring, loop.data(), 3));
    EXPECT_FALSE(ring.playing);

    ASSERT_TRUE(soundRingStart(ring, loop.data(), 8));
    soundRingCopy(ring, block.data(), 6);
    EXPECT_FALSE(soundRingStart(ring, loop.data(), 2));
    soundRingCopy(ring, block.data(), 4);
    EXPECT_EQ(block[0], loop[6]) << "a refused buffer restarted the loop";
    EXPECT_EQ(soundRingPlayed(ring), 10u);

    soundRingStop(ring);
    block.assign(6, 0xEE);
    soundRingCopy(ring, block.data(), 6);
    EXPECT_EQ(block, std::vector<uint8_t>(6, 0));
    EXPECT_EQ(soundRingPlayed(ring), 10u);

    // Started again: from the loop's start, the position from 0.
    ASSERT_TRUE(soundRingStart(ring, loop.data(), 8));
    soundRingCopy(ring, block.data(), 2);
    EXPECT_EQ(block[0], loop[0]);
    EXPECT_EQ(soundRingPlayed(ring), 2u);
}

}  // namespace
