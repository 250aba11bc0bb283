#include "music/audio_output.h"
#include "music/module_image.h"
#include "music/stream.h"
#include "music_support.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstdlib>
#include <vector>

namespace {

void putWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A stored form: the offset table (entry i = 100 + i), the size, chunks.
std::vector<uint8_t> storedForm(uint32_t size, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks,
                                bool terminate = true) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < 31; ++i) putWord(out, 100 + i);
    putWord(out, size);
    for (const auto& [offset, bytes] : chunks) {
        putWord(out, offset);
        putWord(out, uint32_t(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    if (terminate) putWord(out, 0);
    return out;
}

TEST(AssembleModuleImage, ExpandsChunksIntoZeroFilledImageAndReadsTheTable) {
    auto stored = storedForm(16, {{0, {1, 2, 3}}, {10, {7, 8}}});
    ASSERT_TRUE(assembleModuleImage(stored.data(), uint32_t(stored.size())));
    ASSERT_EQ(moduleImage.size, 16u);
    const std::vector<uint8_t> expected = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 7, 8, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(moduleImage.base, moduleImage.base + 16), expected);
    EXPECT_EQ(sampleOffsetTable.offset[0], 100u);
    EXPECT_EQ(sampleOffsetTable.offset[30], 130u);
    releaseModuleImage();
}

TEST(AssembleModuleImage, SecondOffsetOfZeroEndsTheListAfterTheFirstChunk) {
    // The first chunk is taken although its offset is 0; the next 0 ends the
    // list, so the bytes after it are never copied.
    auto stored = storedForm(8, {{0, {5, 6}}, {0, {9, 9, 9}}});
    ASSERT_TRUE(assembleModuleImage(stored.data(), uint32_t(stored.size())));
    const std::vector<uint8_t> expected = {5, 6, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(moduleImage.base, moduleImage.base + 8), expected);
    releaseModuleImage();
}

TEST(AssembleModuleImage, RefusesChunksOutsideTheImageOrTheStoredBytes) {
    releaseModuleImage();
    const uint8_t* before = moduleImage.base;
    auto pastImage = storedForm(4, {{0, {1}}, {3, {1, 2}}});
    EXPECT_FALSE(assembleModuleImage(pastImage.data(), uint32_t(pastImage.size())));
    auto truncated = storedForm(64, {{0, {1, 2, 3, 4}}}, false);
    EXPECT_FALSE(assembleModuleImage(truncated.data(), uint32_t(truncated.size() - 2)));
    EXPECT_FALSE(assembleModuleImage(truncated.data(), 20));
    EXPECT_EQ(moduleImage.base, before);
}

// A borrowed image (the tools' and tests' modules) is never freed here: an
// image assembled after it, or a release, leaves the caller's bytes alone,
// and an assembled one is freed once whichever comes next.
TEST(AssembleModuleImage, FreesOnlyTheImagesItAssembled) {
    auto stored = storedForm(8, {{0, {5, 6}}});
    {
        auto borrowed = std::make_unique<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
        useImage(*borrowed);
        ASSERT_TRUE(assembleModuleImage(stored.data(), uint32_t(stored.size())));
        EXPECT_NE(moduleImage.base, borrowed->data());
        useImage(*borrowed);  // frees the assembled image, not the vector
        EXPECT_EQ(moduleImage.base, borrowed->data());
        releaseModuleImage();
        EXPECT_EQ(moduleImage.base, nullptr);
        EXPECT_EQ((*borrowed)[2], 3);
    }  // the vector frees its own bytes, once
    ASSERT_TRUE(assembleModuleImage(stored.data(), uint32_t(stored.size())));
    ASSERT_TRUE(assembleModuleImage(stored.data(), uint32_t(stored.size())));
    releaseModuleImage();
    releaseModuleImage();
    EXPECT_EQ(moduleImage.owned, nullptr);
}

struct MemoryFileTest : ::testing::Test {
    std::vector<uint8_t> bytes = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    void* file = nullptr;
    void SetUp() override {
        useImage(bytes);
        file = memoryFileOpen("ignored");
    }
    void TearDown() override { memoryFileClose(file); }
};

TEST_F(MemoryFileTest, ReadsUpToTheEndAndNothingAtTheEnd) {
    uint8_t out[16] = {};
    memoryFileSeek(file, 6, SEEK_FROM_START);
    EXPECT_EQ(memoryFileRead(out, 4, file), 4);  // reaches exactly the end
    EXPECT_EQ(out[0], 16);
    EXPECT_EQ(out[3], 19);
    EXPECT_EQ(memoryFileTell(file), 10);
    EXPECT_EQ(memoryFileRead(out, 4, file), 0);
    memoryFileSeek(file, 8, SEEK_FROM_START);
    EXPECT_EQ(memoryFileRead(out, 5, file), 2);  // shortened
    EXPECT_EQ(memoryFileTell(file), 10);
    EXPECT_EQ(memoryFileRead(out, -3, file), 0);
}

TEST_F(MemoryFileTest, SeeksFromEachOriginAndStaysInsideTheImage) {
    struct Case {
        int32_t start, offset, origin, expected;
    };
    const Case cases[] = {
        {0, 3, SEEK_FROM_START, 3},
        {3, 4, SEEK_FROM_CURRENT, 7},
        {7, -2, SEEK_FROM_END, 8},
        {5, 10, SEEK_FROM_END, 10},  // past the end: the end
        {5, 20, SEEK_FROM_START, 10},
        {5, 1, 3, 5},  // unknown origin: unchanged
        {5, 1, 0x100 | SEEK_FROM_CURRENT, 6},  // only the low byte counts
        {5, -9, SEEK_FROM_CURRENT, 0},  // before the start: the start
    };
    for (const Case& c : cases) {
        memoryFileSeek(file, c.start, SEEK_FROM_START);
        memoryFileSeek(file, c.offset, c.origin);
        EXPECT_EQ(memoryFileTell(file), c.expected) << c.start << " " << c.offset << " " << c.origin;
    }
}

int32_t nullRead(void*, int32_t, void*) { return 0; }

TEST(StreamCallbacks, InstallAllOrNothingAndTheDeviceNeedsThemAll) {
    EXPECT_TRUE(installStreamCallbacks(memoryFileOpen, memoryFileClose, memoryFileRead, memoryFileSeek,
                                       memoryFileTell));
    EXPECT_EQ(streamCallbacks.read, memoryFileRead);
    EXPECT_FALSE(installStreamCallbacks(memoryFileOpen, memoryFileClose, nullRead, memoryFileSeek, nullptr));
    EXPECT_EQ(streamCallbacks.open, nullptr);
    EXPECT_EQ(streamCallbacks.read, nullptr);
    EXPECT_EQ(streamCallbacks.seek, nullptr);
    EXPECT_EQ(streamOpen("x", 0, 0), nullptr);
    EXPECT_FALSE(openAudioDevice(44100));
    EXPECT_EQ(streamRead(nullptr, 4, nullptr), 0);
    EXPECT_EQ(streamTell(nullptr), 0);
    streamSeek(nullptr, 0, 0);
    streamClose(nullptr);
}

}  // namespace
