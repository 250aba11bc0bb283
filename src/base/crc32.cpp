// CRC-32 in two forms that give the same values: slicing by 16, the plain
// reference that runs everywhere (the register takes sixteen bytes at a
// time, each looked up in its own table, and the tail a byte at a time),
// and on x86-64 processors with the carry-less multiply (PCLMULQDQ, in
// those made since about 2011) folding by 64 bytes at a time. crc32Update picks the
// folding form once, where the processor has it, for pieces of 64 bytes
// and more.
#include "base/crc32.h"

#include <array>

// The size build keeps the plain form only, as for the other vector code.
#if defined(__x86_64__) && !defined(KELVARIN_SIZE_BUILD)
#define KELVARIN_CRC32_FOLDING 1
#include <emmintrin.h>
#include <wmmintrin.h>
#else
#define KELVARIN_CRC32_FOLDING 0
#endif

namespace {

// tables[0][b] is byte b shifted out through the 8 steps of the register;
// tables[k][b] is that value shifted on through k more zero bytes, so that
// sixteen input bytes are folded with sixteen independent lookups: 16 KiB
// of tables, about 6 GB/s against 0.5 GB/s for the byte-at-a-time form
// (the 11 MiB of cache files: 1.9 ms instead of 23 ms). Filled by a loop on
// first use rather than carried in the program file; crc32Bitwise is the
// check.
constexpr int sliceCount = 16;
using Tables = std::array<std::array<uint32_t, 256>, sliceCount>;

const Tables& sliceTables() {
    static Tables tables;
    static const bool filled = [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            tables[0][i] = c;
        }
        for (size_t k = 1; k < sliceCount; ++k)
            for (size_t i = 0; i < 256; ++i)
                tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
        return true;
    }();
    (void)filled;
    return tables;
}

// Little-endian loads written out, so the result is the same on a machine
// of either byte order; compilers turn them into one load.
inline uint32_t load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

uint32_t crc32Sliced(uint32_t crc, const void* bytes, size_t byteCount) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    const Tables& t = sliceTables();
    uint32_t c = ~crc;
    for (; byteCount >= 16; byteCount -= 16, p += 16) {
        // The twelve lookups of bytes 4-15 do not depend on the register:
        // they are folded first, so that the loop's chain from one
        // register value to the next is one load and two levels of
        // exclusive or, written as a tree (a chain of fifteen in a row
        // takes half as long again: 2.9 ms instead of 1.9 ms per 11 MiB).
        uint32_t b = load32(p + 4), d = load32(p + 8), e = load32(p + 12);
        uint32_t rest = ((t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF]) ^ (t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24])) ^
                        ((t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF]) ^ (t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24])) ^
                        ((t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF]) ^ (t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24]));
        uint32_t a = c ^ load32(p);
        c = rest ^ ((t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF]) ^ (t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24]));
    }
    for (; byteCount > 0; --byteCount, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}

#if KELVARIN_CRC32_FOLDING
namespace {

// The folding constants, made by the compiler from the polynomial: the
// message, 128 bits at a time, is multiplied forward by x^n modulo P(x) -
// n = 4 x 128 +- 32 to fold a lane over the next 64 bytes, 128 +- 32 over
// the next 16, 64 for the last 32 bits - and reduced to 32 bits by
// Barrett's method with u(x) = x^64 / P(x). The register keeps its bits
// reflected, so every constant is too (and the x^n ones are shifted left by
// one, for the products to line up).
constexpr uint64_t polynomial = 0x104C11DB7u;  // P(x) = x^32 + x^26 + ... + 1

constexpr uint64_t reflect(uint64_t v, int bits) {
    uint64_t r = 0;
    for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1) << (bits - 1 - i);
    return r;
}

constexpr uint64_t xPowerModP(int n) {
    uint64_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r >> 32) r ^= polynomial;
    }
    return r;
}

constexpr uint64_t foldConstant(int n) { return reflect(xPowerModP(n), 32) << 1; }

constexpr uint64_t barrettQuotient() {
    unsigned __int128 remainder = static_cast<unsigned __int128>(1) << 64;
    uint64_t quotient = 0;
    for (int i = 64; i >= 32; --i)
        if ((remainder >> i) & 1) {
            quotient |= uint64_t(1) << (i - 32);
            remainder ^= static_cast<unsigned __int128>(polynomial) << (i - 32);
        }
    return quotient;
}

// The published values of these constants, as a check of the generator.
static_assert(foldConstant(4 * 128 + 32) == 0x154442BD4u && foldConstant(4 * 128 - 32) == 0x1C6E41596u);
static_assert(foldConstant(128 + 32) == 0x1751997D0u && foldConstant(128 - 32) == 0x0CCAA009Eu);
static_assert(foldConstant(64) == 0x163CD6124u);
static_assert(reflect(barrettQuotient(), 33) == 0x1F7011641u && reflect(polynomial, 33) == 0x1DB710641u);

inline __m128i loadLane(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// lane times the constants (low half by the low one, high by the high),
// added to the data 128 bits further on.
__attribute__((target("pclmul"))) inline __m128i foldLane(__m128i lane, __m128i constants, __m128i data) {
    __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), data);
}

// The register c continued over n bytes, n a multiple of 16 and at least 64.
__attribute__((target("pclmul"))) uint32_t foldRegister(uint32_t c, const uint8_t* p, size_t n) {
    const __m128i by64 = _mm_set_epi64x(int64_t(foldConstant(4 * 128 - 32)), int64_t(foldConstant(4 * 128 + 32)));
    const __m128i by16 = _mm_set_epi64x(int64_t(foldConstant(128 - 32)), int64_t(foldConstant(128 + 32)));
    const __m128i last32 = _mm_set_epi64x(0, int64_t(foldConstant(64)));
    const __m128i barrett = _mm_set_epi64x(int64_t(reflect(barrettQuotient(), 33)), int64_t(reflect(polynomial, 33)));
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x0 = _mm_xor_si128(loadLane(p), _mm_cvtsi32_si128(int32_t(c)));
    __m128i x1 = loadLane(p + 16), x2 = loadLane(p + 32), x3 = loadLane(p + 48);
    for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
        x0 = foldLane(x0, by64, loadLane(p));
        x1 = foldLane(x1, by64, loadLane(p + 16));
        x2 = foldLane(x2, by64, loadLane(p + 32));
        x3 = foldLane(x3, by64, loadLane(p + 48));
    }
    x0 = foldLane(x0, by16, x1);
    x0 = foldLane(x0, by16, x2);
    x0 = foldLane(x0, by16, x3);
    for (; n >= 16; p += 16, n -= 16) x0 = foldLane(x0, by16, loadLane(p));

    // 128 bits to 64 (the low half times x^96, with 32 zero bits appended),
    // to 32 plus 32, then Barrett's reduction to the register's 32 bits.
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), _mm_clmulepi64_si128(by16, x0, 0x01));
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 4), _mm_clmulepi64_si128(_mm_and_si128(x0, low32), last32, 0x00));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x0, t), 4)));
}

bool processorFolds() { return __builtin_cpu_supports("pclmul"); }

}  // namespace

bool crc32FoldingAvailable() { return processorFolds(); }

uint32_t crc32Folded(uint32_t crc, const void* bytes, size_t byteCount) {
    if (byteCount < 64 || !processorFolds()) return crc32Sliced(crc, bytes, byteCount);
    const auto* p = static_cast<const uint8_t*>(bytes);
    const size_t folded = byteCount & ~size_t(15);
    uint32_t c = ~foldRegister(~crc, p, folded);
    return crc32Sliced(c, p + folded, byteCount - folded);
}

uint32_t crc32Update(uint32_t crc, const void* bytes, size_t byteCount) {
    static const bool folds = processorFolds();
    if (folds && byteCount >= 64) return crc32Folded(crc, bytes, byteCount);
    return crc32Sliced(crc, bytes, byteCount);
}
#else
bool crc32FoldingAvailable() { return false; }

uint32_t crc32Folded(uint32_t crc, const void* bytes, size_t byteCount) { return crc32Sliced(crc, bytes, byteCount); }

uint32_t crc32Update(uint32_t crc, const void* bytes, size_t byteCount) { return crc32Sliced(crc, bytes, byteCount); }
#endif

uint32_t crc32Bitwise(uint32_t crc, const void* bytes, size_t byteCount) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t c = ~crc;
    for (size_t i = 0; i < byteCount; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}
