// The one CRC-32 of the program: the cache's checksum list, the render
// tool's frame index and the texture tools all use it. It is the CRC of the
// zip, gzip and PNG formats: reflected polynomial 0xEDB88320, register
// started at and finished with all ones, so crc32Update(0, "123456789", 9)
// is 0xCBF43926.
#pragma once

#include <cstddef>
#include <cstdint>

// Continued from crc: crc32Update(crc32Update(0, a), b) is the CRC of a
// then b; crc32Update(crc, p, 0) is crc (p may then be null).
uint32_t crc32Update(uint32_t crc, const void* bytes, size_t byteCount);

// The two forms crc32Update chooses between, for the tests: the plain one
// (slicing by 16, everywhere) and the one folding with the carry-less
// multiply (x86-64; elsewhere, or on a processor without it, the plain one
// again).
uint32_t crc32Sliced(uint32_t crc, const void* bytes, size_t byteCount);
uint32_t crc32Folded(uint32_t crc, const void* bytes, size_t byteCount);
bool crc32FoldingAvailable();

// The reference form, one bit at a time, straight from the definition;
// the tests hold both forms to it.
uint32_t crc32Bitwise(uint32_t crc, const void* bytes, size_t byteCount);
