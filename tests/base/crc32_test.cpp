// The one CRC-32: the known check values, both of its forms (sliced;
// folded with the carry-less multiply) against the bit-at-a-time
// definition and zlib's crc32 on every length and alignment around their
// 16- and 64-byte steps, the chaining rule, and a long random buffer.
#include "base/crc32.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <zlib.h>
#endif

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The Windows build has no zlib: there the second opinion is the
// bit-at-a-time definition again.
uint32_t zlibCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
#ifdef _WIN32
    return crc32Bitwise(crc, bytes, count);
#else
    return uint32_t(crc32(crc, bytes, uInt(count)));
#endif
}

TEST(Crc32, KnownValues) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},  // the polynomial's check value
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) {
        size_t n = std::strlen(c.text);
        EXPECT_EQ(crc32Update(0, c.text, n), c.crc) << '"' << c.text << '"';
        EXPECT_EQ(crc32Bitwise(0, c.text, n), c.crc) << '"' << c.text << '"';
    }
    EXPECT_EQ(crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
    const uint8_t zero = 0, ones = 0xFF;
    EXPECT_EQ(crc32Update(0, &zero, 1), 0xD202EF8Du);
    EXPECT_EQ(crc32Update(0, &ones, 1), 0xFF000000u);
}

// Every length from 0 to 300 at every start offset 0-15, so each path of
// both forms - the 64-byte folds, the 16-byte ones, the byte tail - meets
// the definition and zlib, started from zero and from a running value.
TEST(Crc32, BothFormsAgreeWithTheDefinitionAndZlibOnEveryShortPiece) {
    if (!crc32FoldingAvailable()) std::printf("no carry-less multiply here: the folded form is the sliced one\n");
    std::mt19937 random(20);
    std::vector<uint8_t> bytes(320);
    for (uint8_t& b : bytes) b = uint8_t(random());
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t n = 0; n <= 300; ++n)
            for (uint32_t start : {0u, 0x9E3779B9u}) {
                const uint8_t* p = bytes.data() + offset;
                uint32_t expected = zlibCrc(start, p, n);
                ASSERT_EQ(crc32Bitwise(start, p, n), expected) << offset << " " << n;
                ASSERT_EQ(crc32Sliced(start, p, n), expected) << offset << " " << n;
                ASSERT_EQ(crc32Folded(start, p, n), expected) << offset << " " << n;
                ASSERT_EQ(crc32Update(start, p, n), expected) << offset << " " << n;
            }
}

TEST(Crc32, LongRandomBufferAndChaining) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(3u << 20);
    for (uint8_t& b : bytes) b = uint8_t(random() >> 11);
    const uint32_t whole = crc32Update(0, bytes.data(), bytes.size());
    EXPECT_EQ(whole, zlibCrc(0, bytes.data(), bytes.size()));
    EXPECT_EQ(whole, crc32Bitwise(0, bytes.data(), bytes.size()));
    EXPECT_EQ(whole, crc32Sliced(0, bytes.data(), bytes.size()));
    EXPECT_EQ(whole, crc32Folded(0, bytes.data(), bytes.size()));
    for (size_t split : {size_t(1), size_t(15), size_t(18), size_t(4096 + 3), bytes.size() - 1}) {
        uint32_t first = crc32Update(0, bytes.data(), split);
        EXPECT_EQ(crc32Update(first, bytes.data() + split, bytes.size() - split), whole) << split;
    }
}

}  // namespace
