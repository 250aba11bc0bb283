// The context-mixing coder: what the encoder writes the decoder gives back
// byte for byte, over the inputs the LZMA decoder is tested on and a range
// of model settings, in a workspace of exactly the size it asks for; its
// header refuses settings it does not make; damaged streams decode within
// their buffers; and the models earn their place (the x86 models on code,
// the match model on a repeat).
#include "cm_encoder.h"
#include "cm_stream.h"
#include "test_inputs.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr uint32_t allModels = (1u << cm::modelCount) - 1;

// Decodes `size` bytes in a fresh zeroed workspace of exactly the size the
// stream's settings need; false when the decoder refuses the stream.
bool decode(const Bytes& stream, size_t size, Bytes& out) {
    cm::Settings settings;
    size_t bytes = stream.size() >= cm::headerBytes && cm::readSettings(stream.data(), settings)
                       ? cm::workspaceBytes(settings)
                       : 0;
    // Zeroed pages from the system: most of a large workspace is never touched.
    std::unique_ptr<uint8_t, void (*)(void*)> workspace(static_cast<uint8_t*>(std::calloc(1, bytes + !bytes)), std::free);
    out.assign(size, 0);
    return workspace && cm::decode(stream.data(), stream.size(), workspace.get(), out.data(), size);
}

Bytes encode(const cm::Settings& s, const Bytes& data) { return cm::encode(s, data.data(), data.size()); }

// The search's starting point, the order models alone, one model alone,
// the smallest tables with the shortest memory, the largest tables.
const cm::Settings settings[] = {
    {allModels, 16, 1023, 6}, {0x3F, 12, 255, 4}, {0x1, 10, 1023, 1}, {allModels, 10, 15, 15}, {0x1E02, 18, 511, 8},
};

TEST(CmCoder, GivesBackWhatItEncoded) {
    for (Input& input : inputs()) {
        // Of this program, its first part: its code, and time enough.
        if (input.data.size() > 150000) input.data.resize(150000);
        for (const cm::Settings& s : settings) {
            SCOPED_TRACE(std::string(input.name) + ", models " + std::to_string(s.models) + ", tables 2^" +
                         std::to_string(s.tableBits) + ", limit " + std::to_string(s.countLimit) + ", rate " +
                         std::to_string(s.mixerRate));
            Bytes stream = encode(s, input.data);
            ASSERT_GE(stream.size(), cm::headerBytes);
            Bytes out;
            ASSERT_TRUE(decode(stream, input.data.size(), out));
            ASSERT_TRUE(out == input.data);
        }
    }
}

TEST(CmCoder, HeaderHoldsTheSettings) {
    for (const cm::Settings& s : settings) {
        uint8_t header[cm::headerBytes];
        cm::writeSettings(s, header);
        cm::Settings back;
        ASSERT_TRUE(cm::readSettings(header, back));
        EXPECT_EQ(back.models, s.models);
        EXPECT_EQ(back.tableBits, s.tableBits);
        EXPECT_EQ(back.countLimit, s.countLimit);
        EXPECT_EQ(back.mixerRate, s.mixerRate);
    }
    struct Bad {
        const char* name;
        uint8_t header[cm::headerBytes];
    };
    const Bad bad[] = {
        {"no model", {0, 0, 16, 0x06}},          {"an unknown model", {0xFF, 0x3F, 16, 0x06}},
        {"tables too small", {0xFF, 0x1F, 9, 0x06}}, {"tables too large", {0xFF, 0x1F, 19, 0x06}},
        {"no such limit", {0xFF, 0x1F, 16, 0x76}}, {"no learning", {0xFF, 0x1F, 16, 0x00}},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        cm::Settings s;
        EXPECT_FALSE(cm::readSettings(b.header, s));
        Bytes out;
        EXPECT_FALSE(decode(Bytes(b.header, b.header + cm::headerBytes), 100, out));
    }
    Bytes out;
    EXPECT_FALSE(decode({0xFF, 0x1F, 16}, 10, out)) << "a header cut short";
}

// The arithmetic code has no redundancy to find damage by (the stub checks
// the program's CRC-32): a damaged stream decodes to something, within
// its buffers, and the sanitizer builds watch those.
TEST(CmCoder, DamagedStreamsStayInTheirBuffers) {
    Bytes text;
    for (int i = 0; i < 5000; ++i) text.push_back(uint8_t("kelvarin packs "[i % 15] + i / 700));
    const Bytes stream = encode(settings[0], text);
    std::vector<Bytes> damaged;
    damaged.push_back(Bytes(stream.begin(), stream.begin() + cm::headerBytes));
    damaged.push_back(Bytes(stream.begin(), stream.begin() + long(stream.size() / 2)));
    for (size_t at = cm::headerBytes; at < stream.size(); at += stream.size() / 7) {
        Bytes flipped = stream;
        flipped[at] ^= 0x5A;
        damaged.push_back(flipped);
    }
    Bytes noise = stream;
    for (size_t i = cm::headerBytes; i < noise.size(); ++i) noise[i] = uint8_t(i * 151 + 7);
    damaged.push_back(noise);
    for (const Bytes& d : damaged) {
        Bytes out;
        EXPECT_TRUE(decode(d, text.size(), out));
        EXPECT_EQ(out.size(), text.size());
    }
}

// Up to `limit` bytes of an ELF file's .text section; empty when none.
Bytes codeOf(const Bytes& file, size_t limit) {
    Elf64_Ehdr header;
    if (file.size() < sizeof header) return {};
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_shoff + size_t(header.e_shnum) * sizeof(Elf64_Shdr) > file.size() || header.e_shstrndx >= header.e_shnum)
        return {};
    auto section = [&](size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, file.data() + header.e_shoff + i * sizeof s, sizeof s);
        return s;
    };
    Elf64_Shdr names = section(header.e_shstrndx);
    for (size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr s = section(i);
        if (names.sh_offset + s.sh_name + 6 <= file.size() &&
            std::memcmp(file.data() + names.sh_offset + s.sh_name, ".text", 6) == 0 && s.sh_offset + s.sh_size <= file.size())
            return Bytes(file.begin() + long(s.sh_offset), file.begin() + long(s.sh_offset + std::min<size_t>(s.sh_size, limit)));
    }
    return {};
}

// Each kind of model is worth its code where its kind of data is.
TEST(CmCoder, ModelsHelpWhereTheyShould) {
    Bytes code = codeOf(readFile("/proc/self/exe"), 100000);
    ASSERT_GT(code.size(), 50000u) << "this program's code";
    cm::Settings with = settings[0], without = settings[0];
    without.models &= ~cm::x86Models;
    EXPECT_LT(encode(with, code).size() * 100, encode(without, code).size() * 98) << "the x86 models on code";

    std::mt19937 random(3);
    Bytes twice(20000);
    for (auto& b : twice) b = uint8_t(random());
    twice.insert(twice.end(), twice.begin(), twice.end());
    cm::Settings match = {0x1 | cm::matchModel, 16, 1023, 6}, noMatch = {0x1, 16, 1023, 6};
    EXPECT_LT(encode(match, twice).size(), 21000u) << "the match model on a repeat";
    EXPECT_GT(encode(noMatch, twice).size(), 39000u);
}

}  // namespace
