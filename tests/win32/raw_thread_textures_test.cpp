// The texture script on a thread made by CreateThread itself, as the 64k
// program's threads are made: such a thread starts with the x87 unit at a
// double's precision (word 0x027F; the C++ library's threads and Wine's
// main thread start at 64-bit, 0x037F). The interpreter sets the extended
// precision itself and gives the thread its word back, so the textures are
// the reviewed table's (tests/texgen/texture_crc32.txt, the Linux build's).
#include "base/crc32.h"
#include "platform/win32/win32.h"
#include "texgen/bank.h"
#include "timeline/arena.h"

#include <windows.h>

#include "../support/texture_crc_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

void prepareTextureRunWithoutDisplay();  // raw_thread_setup.cpp

namespace {

uint16_t x87Word() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

struct RawThreadRun {
    uint16_t startWord, wordAfter;
};

DWORD WINAPI generateOnRawThread(void* parameter) {
    auto* run = static_cast<RawThreadRun*>(parameter);
    run->startWord = x87Word();
    // Where the system starts raw threads at 64-bit precision, the word
    // they would have elsewhere: the case is tested on every system.
    if (run->startWord != 0x027F) {
        uint16_t doublePrecision = 0x027F;
        __asm__ volatile("fldcw %0" : : "m"(doublePrecision));
    }
    generateTextures();
    run->wordAfter = x87Word();
    return 0;
}

TEST(RawThreadTextures, AtADoublesPrecisionTheChecksumsAreTheReviewedOnes) {
    std::map<int, std::string> expected = readTextureCrcTable(KLV_SOURCE_DIR "/tests/texgen/texture_crc32.txt");
    ASSERT_EQ(expected.size(), 28u) << "tests/texgen/texture_crc32.txt missing or short";
    // A zero-filled bank, no cache files, an arena of 4 MiB.
    std::vector<uint8_t> bank(textureBankBytes), work((4u << 20) + 4096);
    for (int i = 0; i < textureSlotCount; ++i)
        textureSlots[i] = reinterpret_cast<uint32_t*>(bank.data() + size_t(i) * textureSlotBytes);
    std::memset(textureReadFromFile, 0, sizeof textureReadFromFile);
    std::memset(textureToWrite, 0, sizeof textureToWrite);
    workArena.next = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work.data()) + 4095) & ~uintptr_t(4095));

    // The layer's threads under the script (its stop requests, its waits)
    // are the win32 backend's.
    std::string whyNot;
    ASSERT_TRUE(installWin32Backend(WindowOptions{}, whyNot)) << whyNot;
    prepareTextureRunWithoutDisplay();
    RawThreadRun run{};
    HANDLE thread = CreateThread(nullptr, 0, generateOnRawThread, &run, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    closeWin32Backend();
    std::printf("the raw thread started with the x87 word %04X\n", run.startWord);
    EXPECT_EQ(run.wordAfter, 0x027F) << "the interpreter did not give the thread its word back";
    for (int i = 0; i < 28; ++i) {
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08x", unsigned(crc32Update(0, textureSlots[i], textureSlotBytes)));
        EXPECT_EQ(expected[i], crc) << "texture " << i;
    }
}

}  // namespace
