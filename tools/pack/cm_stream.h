// The context-mixing coder's stream: 4 bytes of model settings, then the
// arithmetic code of the data, bit by bit, highest bit first, each bit
// with the probability the model (cm_model.h) gives it. The stream does
// not hold the data's length: the caller knows it (the packed program's
// header does). The decoder needs no library and allocates nothing: the
// caller gives it a zeroed workspace of cmWorkspaceBytes(settings).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace cm {

// The models, one bit each in Settings::models: the context models 0..5
// orders 0, 1, 2, 3, 4 and 6; 6..8 sparse (the byte before the last, the
// two before the last, the third and fourth back); 9..11 the x86 models;
// and 12, the match model (the byte that followed the last occurrence of
// the latest bytes).
constexpr uint32_t contextModelCount = 12;
constexpr uint32_t x86Models = 7u << 9;
constexpr uint32_t matchModel = 1u << 12;
constexpr uint32_t modelCount = 13;
constexpr uint32_t minTableBits = 10, maxTableBits = 18;
constexpr size_t headerBytes = 4;

struct Settings {
    uint32_t models;      // which context models are on
    uint32_t tableBits;   // log2 of each model's slots
    uint32_t countLimit;  // how many bits a probability averages over at most: 1023 >> 0..6
    uint32_t mixerRate;   // the mixer's learning rate, 1..15 quarters
};

// The 4 header bytes read; false where they are not settings this coder
// makes (no model, a table size or rate out of range).
bool readSettings(const uint8_t* header, Settings& settings);
void writeSettings(const Settings& settings, uint8_t* header);

size_t workspaceBytes(const Settings& settings);

// Decodes `size` bytes from the stream in[0..inSize) (its header included)
// into out, in the zeroed workspace of workspaceBytes(the header's
// settings). Reads no byte outside the input (a stream cut short reads as
// if zeros followed) and writes none outside the output and workspace.
// False when the header is not valid.
bool decode(const uint8_t* in, size_t inSize, uint8_t* workspace, uint8_t* out, size_t size);

}  // namespace cm
