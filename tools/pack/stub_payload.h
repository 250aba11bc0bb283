// What both stubs (stub_linux.cpp, stub_windows.cpp) take from the header
// the packer wrote for their payload (-include): the payload's coder
// (KLV_CODER_CM, else LZMA) and its figures (KLV_PAYLOAD_BYTES,
// KLV_PAYLOAD_CRC, KLV_PROGRAM_BYTES, KLV_PROGRAM_CRC); that coder's decoder
// alone, its branch filter's reverse, and the CRC-32 they check the payload and the
// unpacked program with.
#pragma once

#if KLV_CODER_CM
#include "cm_stream.h"
#else
#include "lzma_decoder.h"
#endif
#include "x86_branches.h"

#include <stddef.h>
#include <stdint.h>

#if !defined(KLV_PAYLOAD_BYTES) || !defined(KLV_PAYLOAD_CRC) || !defined(KLV_PROGRAM_BYTES) || \
    !defined(KLV_PROGRAM_CRC)
#error "the payload's header (KLV_PAYLOAD_BYTES, KLV_PAYLOAD_CRC, KLV_PROGRAM_BYTES, KLV_PROGRAM_CRC) is not included"
#endif
#ifndef KLV_PROGRAM_NAME
#define KLV_PROGRAM_NAME "program"
#endif

// The payload's branch filter undone: each coder's has its own.
static void stubUnfilter(uint8_t* program, size_t size) {
#if KLV_CODER_CM
    x86CallsDecode(program, size);
#else
    x86BranchesDecode(program, size);
#endif
}

// Bit by bit: no table, a few bytes of code. Internal to the one stub
// file that includes this header.
static uint32_t stubCrc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & -(crc & 1));
    }
    return ~crc;
}
