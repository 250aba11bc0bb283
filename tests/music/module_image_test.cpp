#include "music/audio_output.h"
#include "music/module_image.h"
#include "music/stream.h"
#include "music_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <cstdlib>
#include <vector>

namespace {

// Low byte first: 100 becomes the bytes 0x64, 0, 0, 0.
void putWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A stored form: the offset table (entry i = 100 + i), the size, chunks.
std::vector<uint8_t> storedForm(uint32_t size, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks,
                                bool terminate = true) {
    // The table and the size take 31 x 4 + 4 = 128 bytes, so the first chunk starts at byte 128,
    // with 8 bytes of offset and length before its data.
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < 31; ++i) putWord(out, 100 + i);
    putWord(out, size);
    for (const auto& [offset, bytes] : chunks) {
        putWord(out, offset);
        putWord(out, uint32_t(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // Without this word the form ends with the last chunk's own bytes, so cutting the end shortens
    // that chunk and not the terminator.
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

// A module of two channels whose one pattern of two rows holds the cells
// A0 B0 / A1 B1, stored channel by channel (A0 A1 B0 B1), with cells of
// three lengths: a packed note (2 bytes), an empty cell (1) and the plain
// five fields (5). header.size() is where the pattern's cells begin.
struct TinyModule {
    std::vector<uint8_t> header;
    std::vector<uint8_t> a0 = {0x81, 49}, a1 = {0x80}, b0 = {50, 1, 0x40, 0x0F, 3}, b1 = {0x83, 51, 2};
};

TinyModule tinyModule(uint16_t patternBytes) {
    TinyModule m;
    std::vector<uint8_t>& h = m.header;
    h.assign(moduleId, moduleId + moduleIdBytes);
    h.resize(60, 0);
    putWord(h, 20);          // header size, from offset 60
    h.resize(68, 0);
    h.insert(h.end(), {2, 0, 1, 0});  // channels, patterns
    h.resize(80, 0);
    putWord(h, 9);           // pattern header length
    h.insert(h.end(), {0, 2, 0, uint8_t(patternBytes), uint8_t(patternBytes >> 8)});  // packing, rows, bytes
    return m;
}

template <typename... Parts>
std::vector<uint8_t> joined(const std::vector<uint8_t>& first, const Parts&... rest) {
    std::vector<uint8_t> out = first;
    (out.insert(out.end(), rest.begin(), rest.end()), ...);
    return out;
}

TEST(AssembleModuleImage, PutsAModulesCellsBackInRowOrder) {
    TinyModule m = tinyModule(11);
    std::vector<uint8_t> file = joined(m.header, m.a0, m.a1, m.b0, m.b1);
    auto stored = storedForm(uint32_t(file.size() + 4), {{0, file}});
    ASSERT_TRUE(assembleModuleImage(stored.data(), uint32_t(stored.size())));
    std::vector<uint8_t> expected = joined(m.header, m.a0, m.b0, m.a1, m.b1, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(std::vector<uint8_t>(moduleImage.base, moduleImage.base + moduleImage.size), expected);
    releaseModuleImage();
}

TEST(AssembleModuleImage, RefusesAModuleWhoseCellsDoNotFillItsPatterns) {
    struct Case {
        const char* what;
        uint16_t patternBytes;  // what the pattern header claims
        int cellsStored;        // of a0 a1 b0 b1
    } cases[] = {
        {"a cell short of the rows", 8, 3},
        {"a byte left after the cells", 12, 4},
        {"the last cell cut", 10, 4},
        {"the cells past the image", 200, 4},
    };
    for (const Case& c : cases) {
        TinyModule m = tinyModule(c.patternBytes);
        const std::vector<uint8_t>* cells[] = {&m.a0, &m.a1, &m.b0, &m.b1};
        std::vector<uint8_t> file = m.header;
        for (int i = 0; i < c.cellsStored; ++i) file.insert(file.end(), cells[i]->begin(), cells[i]->end());
        file.resize(m.header.size() + std::min<size_t>(c.patternBytes, 12), 0x80);
        auto stored = storedForm(uint32_t(file.size()), {{0, file}});
        releaseModuleImage();
        EXPECT_FALSE(assembleModuleImage(stored.data(), uint32_t(stored.size()))) << c.what;
        EXPECT_EQ(moduleImage.base, nullptr) << c.what;
    }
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
    // Each value is its position plus 10, so a byte read tells where it came from: 16 means
    // position 6.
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
    // Ten bytes allow the positions 0 to 10, and results are clamped to that range: 10 - 2 = 8
    // from the end, while 5 - 9 = -4 becomes 0.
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
        // An absolute seek first, so no case depends on where the one before it stopped.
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
    // One missing callback refuses the whole set and also clears the set installed above: read
    // ends up as neither memoryFileRead nor nullRead, but null.
    EXPECT_FALSE(installStreamCallbacks(memoryFileOpen, memoryFileClose, nullRead, memoryFileSeek, nullptr));
    EXPECT_EQ(streamCallbacks.open, nullptr);
    EXPECT_EQ(streamCallbacks.read, nullptr);
    EXPECT_EQ(streamCallbacks.seek, nullptr);
    // With no callbacks, opening a stream or the device fails, reading and telling give 0, and
    // seeking and closing must simply return.
    EXPECT_EQ(streamOpen("x", 0, 0), nullptr);
    EXPECT_FALSE(openAudioDevice(44100));
    EXPECT_EQ(streamRead(nullptr, 4, nullptr), 0);
    EXPECT_EQ(streamTell(nullptr), 0);
    streamSeek(nullptr, 0, 0);
    streamClose(nullptr);
}

}  // namespace
