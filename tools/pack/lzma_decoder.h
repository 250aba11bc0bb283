// An LZMA decoder for the packed programs' stubs: one call decodes a whole
// stream into one flat buffer, which is also the dictionary (a stub holds
// the whole program in memory anyway). It needs no library, allocates
// nothing and calls nothing, so a stub for any system can link it: the
// caller gives the output buffer and the probability workspace.
//
// The stream is raw LZMA (as a raw encoder writes it: no header), ended by
// the end marker. The literal coder's parameters come from the usual
// properties byte, (pb * 5 + lp) * 9 + lc.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct LzmaProperties {
    uint32_t lc;  // literal context bits, 0..8
    uint32_t lp;  // literal position bits, 0..4
    uint32_t pb;  // position bits, 0..4
};

enum LzmaResult : uint32_t {
    lzmaDone = 0,      // the end marker was read; *written bytes are out
    lzmaBadData = 1,   // a distance before the start, a missing end, a bad first byte
    lzmaTooLong = 2,   // the stream holds more than the output buffer
    lzmaBadProperties = 3,
};

// The properties byte read; false for a value above 224.
bool lzmaReadProperties(uint8_t byte, LzmaProperties& properties);

// The 16-bit words of workspace lzmaDecode needs for these properties.
size_t lzmaWorkspaceWords(const LzmaProperties& properties);

// Decodes in[0..inSize) into out[0..outCapacity). Reads no byte outside the
// input and writes none outside the output, whatever the input holds.
LzmaResult lzmaDecode(const LzmaProperties& properties, uint16_t* workspace, const uint8_t* in, size_t inSize,
                      uint8_t* out, size_t outCapacity, size_t* written);
