// Writes the LZMA fuzz target's seeds: short texts and x86-looking bytes,
// compressed by liblzma, each behind the properties byte it was made with.
#include "app/common/standard_streams.h"
#include <lzma.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_lzma_seeds DIR\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> inputs = {
        {},
        {'a'},
        std::vector<uint8_t>(300, 'z'),
    };
    std::string text;
    for (int i = 0; i < 40; ++i) text += "abracadabra " + std::to_string(i * 7919 % 1000) + "\n";
    inputs.emplace_back(text.begin(), text.end());
    std::vector<uint8_t> calls;
    for (uint32_t i = 0; i < 200; ++i) {
        uint32_t target = 0x1000 - 5 * i;
        calls.insert(calls.end(), {0xE8, uint8_t(target), uint8_t(target >> 8), uint8_t(target >> 16), 0, 0x90});
    }
    inputs.push_back(calls);
    int number = 0;
    const uint32_t settings[][3] = {{3, 0, 2}, {0, 2, 0}, {1, 0, 0}};
    for (const auto& input : inputs)
        for (const auto& s : settings) {
            lzma_options_lzma options;
            lzma_lzma_preset(&options, 6);
            options.lc = s[0];
            options.lp = s[1];
            options.pb = s[2];
            lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
            std::vector<uint8_t> out(input.size() * 2 + 64);
            size_t outSize = 0;
            if (lzma_raw_buffer_encode(filters, nullptr, input.data(), input.size(), out.data(), &outSize,
                                       out.size()) != LZMA_OK)
                return 1;
            char name[16];
            std::snprintf(name, sizeof name, "/%02d.bin", number++);
            std::FILE* f = std::fopen((std::string(argv[1]) + name).c_str(), "wb");
            uint8_t properties = uint8_t((s[2] * 5 + s[1]) * 9 + s[0]);
            bool ok = f && std::fwrite(&properties, 1, 1, f) == 1 && std::fwrite(out.data(), 1, outSize, f) == outSize;
            if (f) ok = std::fclose(f) == 0 && ok;
            if (!ok) {
                std::fprintf(stderr, "make_lzma_seeds: cannot write %s\n", name);
                return 1;
            }
        }
    return 0;
}
