// Shared by the synthesizer tests: the work buffers, rendering a program,
// and raw program bytes for the malformed programs the spelling helpers
// refuse to compile.
#pragma once

#include "synth/instrument_program.h"
#include "synth/synth.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

inline void prepareSynth() {
    static std::vector<uint8_t> work(synthWorkBytes + 64);
    static bool ready = false;
    if (!ready) initSynth(work.data());
    ready = true;
}

inline std::vector<int16_t> renderProgram(const uint8_t* bytes, size_t size, const char* name = "test") {
    prepareSynth();
    std::vector<int16_t> out(synthDefaultLength);
    uint32_t n = renderInstrument(bytes, uint32_t(size), out.data(), name);
    out.resize(n);
    return out;
}

template <size_t N>
std::vector<int16_t> renderProgram(const ProgramBytes<N>& program) {
    return renderProgram(program.data(), program.size());
}

// Raw bytes: appends byte strings and spelled pieces.
struct RawProgram {
    std::vector<uint8_t> bytes;
    RawProgram& add(std::initializer_list<uint8_t> b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    RawProgram& text(const char* s) {
        bytes.insert(bytes.end(), s, s + std::strlen(s));
        return *this;
    }
    template <size_t N>
    RawProgram& add(const ProgramBytes<N>& piece) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return *this;
    }
    RawProgram& floats(std::initializer_list<float> values) {
        for (float f : values) add(program_detail::floatBytes(f));
        return *this;
    }
};

inline std::vector<int16_t> renderProgram(const RawProgram& program) {
    return renderProgram(program.bytes.data(), program.bytes.size());
}

// The spelling helpers' flat curve: value v for the whole length.
constexpr auto flat(float v) { return curve({{v, 1.0f}, {v, 0.0f}}); }
