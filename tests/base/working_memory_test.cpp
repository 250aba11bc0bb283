// Working memory: zero throughout and writable to its last byte for sizes
// around the large page, zero again when taken after memory written and
// given back, and no memory for nothing.
#include "base/working_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t largePage = size_t(2) << 20;

bool allZero(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (bytes[i]) return false;
    return true;
}

}  // namespace

TEST(WorkingMemory, ZeroAndWholeForSizesAroundTheLargePage) {
    const size_t sizes[] = {1, 4095, largePage - 1, largePage, largePage + 1, 9 * largePage / 2};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        for (int round = 0; round < 2; ++round) {
            auto* bytes = static_cast<uint8_t*>(takeWorkingMemory(size));
            ASSERT_NE(bytes, nullptr);
            // The second round may be given the first one's pages back.
            EXPECT_TRUE(allZero(bytes, size));
            std::memset(bytes, 0xA5, size);
            EXPECT_EQ(bytes[size - 1], 0xA5);
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && !defined(__SANITIZE_ADDRESS__)
            if (size >= largePage) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % largePage, 0u);
            }
#endif
            releaseWorkingMemory(bytes, size);
        }
    }
    EXPECT_EQ(takeWorkingMemory(0), nullptr);
    releaseWorkingMemory(nullptr, 0);
}
