// The inputs both coders' tests run on: the edges (nothing, one byte), a
// long run, noise, text, and x86 code with calls, data and strings (the
// test program itself).
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const char* path) {
    Bytes bytes;
    if (std::FILE* f = std::fopen(path, "rb")) {
        uint8_t block[65536];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
        std::fclose(f);
    }
    return bytes;
}

struct Input {
    const char* name;
    Bytes data;
};

std::vector<Input> inputs() {
    std::mt19937 random(25);
    Bytes noise(70000);
    for (auto& b : noise) b = uint8_t(random());
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 97) + " of the text\n";
    Bytes self = readFile("/proc/self/exe");
    return {
        {"empty", {}},
        {"one byte", {0xE8}},
        {"one long run", Bytes(100000, 0)},
        {"incompressible", noise},
        {"text", Bytes(text.begin(), text.end())},
        {"this program", self},
    };
}

}  // namespace
