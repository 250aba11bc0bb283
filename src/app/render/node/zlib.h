// The render tool's one use of the compression library, for its wasm build
// (the web toolchain ships no such library): the CRC-32 of the frame index.
// render_outputs.cpp computes it with the library's polynomial and its
// chaining rule, crc32(crc32(0, a), b) == crc32(0, a + b).
#pragma once

#include <cstdint>

using uLong = unsigned long;
using uInt = unsigned int;
using Bytef = uint8_t;
#define Z_NULL nullptr

uLong crc32(uLong crc, const Bytef* bytes, uInt length);
