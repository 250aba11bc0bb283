// The context-mixing encoder (cm_stream.h), for the packer and the tests.
#pragma once

#include "cm_stream.h"

#include <cstdint>
#include <vector>

namespace cm {

// The whole stream, header first; empty when the settings are not valid
// or the workspace cannot be had.
std::vector<uint8_t> encode(const Settings& settings, const uint8_t* data, size_t size);

}  // namespace cm
