// Our LZMA decoder and x86 branch filter reverse against liblzma: what
// liblzma compresses (with and without the x86 filter, over a range of
// literal coder parameters) our code gives back byte for byte, and what
// liblzma refuses ours refuses too, within its buffers. And the call
// filter of the context-mixing payload: what it converts, and that its
// reverse gives every input back.
#include "lzma_decoder.h"
#include "test_inputs.h"
#include "x86_branches.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <random>
#include <string>
#include <vector>

namespace {

Bytes compress(const Bytes& data, const LzmaProperties& p, bool x86) {
    lzma_options_lzma options;
    EXPECT_FALSE(lzma_lzma_preset(&options, 6));
    options.lc = p.lc;
    options.lp = p.lp;
    options.pb = p.pb;
    lzma_filter plain[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_filter branches[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes out(data.size() + data.size() / 2 + 1024);
    size_t size = 0;
    EXPECT_EQ(lzma_raw_buffer_encode(x86 ? branches : plain, nullptr, data.data(), data.size(), out.data(), &size,
                                     out.size()),
              LZMA_OK);
    out.resize(size);
    return out;
}

LzmaResult decode(const Bytes& stream, const LzmaProperties& p, size_t capacity, Bytes& out) {
    std::vector<uint16_t> workspace(lzmaWorkspaceWords(p));
    out.assign(capacity, 0);
    size_t written = 0;
    LzmaResult result = lzmaDecode(p, workspace.data(), stream.data(), stream.size(), out.data(), capacity, &written);
    out.resize(written);
    return result;
}

// True when liblzma's raw decoder reads the stream to its end marker.
bool liblzmaAccepts(const Bytes& stream, const LzmaProperties& p, size_t capacity) {
    lzma_options_lzma options{};
    options.dict_size = 1 << 24;
    options.lc = p.lc;
    options.lp = p.lp;
    options.pb = p.pb;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_decoder(&s, filters), LZMA_OK);
    Bytes out(capacity);
    s.next_in = stream.data();
    s.avail_in = stream.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    lzma_ret ret = lzma_code(&s, LZMA_FINISH);
    lzma_end(&s);
    return ret == LZMA_STREAM_END;
}

// (lc, lp, pb): the default, the packer's range, and the limits liblzma encodes (lc + lp <= 4).
const LzmaProperties settings[] = {{3, 0, 2}, {0, 0, 0}, {1, 2, 0}, {4, 0, 4}, {0, 4, 1}, {2, 2, 4}};

TEST(LzmaDecoder, GivesBackWhatLiblzmaCompressed) {
    for (const Input& input : inputs()) {
        ASSERT_TRUE(input.name != std::string("this program") || input.data.size() > 100000);
        for (const LzmaProperties& p : settings) {
            for (bool x86 : {false, true}) {
                SCOPED_TRACE(std::string(input.name) + (x86 ? " with the x86 filter" : "") + ", lc/lp/pb " +
                             std::to_string(p.lc) + "/" + std::to_string(p.lp) + "/" + std::to_string(p.pb));
                Bytes stream = compress(input.data, p, x86);
                Bytes out;
                ASSERT_EQ(decode(stream, p, input.data.size(), out), lzmaDone);
                if (x86) x86BranchesDecode(out.data(), out.size());
                ASSERT_TRUE(out == input.data);
            }
        }
    }
}

TEST(LzmaDecoder, PropertiesByte) {
    LzmaProperties p;
    ASSERT_TRUE(lzmaReadProperties(0x5D, p));  // the usual default
    EXPECT_EQ(p.lc, 3u);
    EXPECT_EQ(p.lp, 0u);
    EXPECT_EQ(p.pb, 2u);
    ASSERT_TRUE(lzmaReadProperties(224, p));
    EXPECT_EQ(p.lc + p.lp + p.pb, 8u + 4u + 4u);
    EXPECT_FALSE(lzmaReadProperties(225, p));
    Bytes out;
    EXPECT_EQ(decode(compress({1, 2, 3}, {3, 0, 2}, false), {9, 0, 2}, 16, out), lzmaBadProperties);
}

// Damaged streams: ours refuses exactly where liblzma does, and never
// reads or writes outside its buffers (the sanitizer builds show that).
TEST(LzmaDecoder, RefusesWhatLiblzmaRefuses) {
    const LzmaProperties p{3, 0, 2};
    Bytes text;
    for (int i = 0; i < 2000; ++i) text.push_back(uint8_t("kelvarin packs "[i % 15] + i / 300));
    const Bytes stream = compress(text, p, false);
    struct Damage {
        const char* name;
        Bytes stream;
    };
    std::vector<Damage> damaged;
    damaged.push_back({"no bytes", {}});
    damaged.push_back({"the range coder's start only", Bytes(stream.begin(), stream.begin() + 5)});
    Bytes firstByte = stream;
    firstByte[0] = 1;
    damaged.push_back({"a first byte that is not zero", firstByte});
    for (size_t cut : {size_t(1), size_t(2), size_t(5), stream.size() / 2})
        damaged.push_back({"cut short", Bytes(stream.begin(), stream.end() - long(cut))});
    for (size_t at = 5; at < stream.size(); at += stream.size() / 9) {
        Bytes flipped = stream;
        flipped[at] ^= 0x5A;
        damaged.push_back({"a changed byte", flipped});
    }
    for (const Damage& d : damaged) {
        SCOPED_TRACE(d.name);
        Bytes out;
        LzmaResult result = decode(d.stream, p, 1 << 16, out);
        EXPECT_EQ(result == lzmaDone, liblzmaAccepts(d.stream, p, 1 << 16));
        EXPECT_NE(result, lzmaTooLong);
    }
    // The whole stream with too little room: refused, not cut.
    Bytes out;
    EXPECT_EQ(decode(stream, p, text.size() - 1, out), lzmaTooLong);
    EXPECT_EQ(decode(stream, p, text.size(), out), lzmaDone);
}

// The filter's reverse on bytes the filter has to leave alone or treat
// specially: calls at the very end, runs of E8 bytes, far targets.
TEST(X86Branches, ReverseOfLiblzmaFilterOnAwkwardBytes) {
    std::vector<Bytes> cases = {
        {0xE8, 1, 2, 3},
        {0xE8, 1, 2, 3, 0},
        {0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0xE8, 0, 0, 0, 0xFF, 0xE9, 0, 0, 0, 0},
        {0xE8, 0x10, 0, 0, 0x12, 0xE8, 0xF0, 0xFF, 0xFF, 0xFF, 0x90, 0xE9, 0, 0, 0x80, 0},
    };
    std::mt19937 random(7);
    Bytes mixed(50000);
    for (auto& b : mixed) {
        uint32_t r = random();
        b = r % 5 == 0 ? 0xE8 : r % 7 == 0 ? 0xFF : r % 3 == 0 ? 0 : uint8_t(r >> 8);
    }
    cases.push_back(mixed);
    for (const Bytes& data : cases) {
        Bytes stream = compress(data, {0, 0, 0}, true);
        Bytes out;
        ASSERT_EQ(decode(stream, {0, 0, 0}, data.size(), out), lzmaDone);
        x86BranchesDecode(out.data(), out.size());
        EXPECT_TRUE(out == data) << "case of " << data.size() << " bytes";
    }
}

// The call filter converts a near call to its absolute target, sign and
// all, and leaves far calls, jumps and cut-off calls alone; its reverse
// gives back every input, among them runs of E8 bytes and targets that
// wrap around 25 bits.
TEST(X86Calls, ConvertsNearCallsAndReversesExactly) {
    struct Case {
        const char* name;
        Bytes in, filtered;
    };
    const Case cases[] = {
        {"a call forward at 0x10", {0x90, 0x90, 0xE8, 0x10, 0, 0, 0}, {0x90, 0x90, 0xE8, 0x17, 0, 0, 0}},
        {"a call back past 0", {0xE8, 0xF0, 0xFF, 0xFF, 0xFF}, {0xE8, 0xF5, 0xFF, 0xFF, 0xFF}},
        {"a far call", {0xE8, 1, 2, 3, 0x12}, {0xE8, 1, 2, 3, 0x12}},
        {"a jump", {0xE9, 1, 0, 0, 0}, {0xE9, 1, 0, 0, 0}},
        {"a call cut off", {0xE8, 1, 0, 0}, {0xE8, 1, 0, 0}},
        {"the offset's bytes not looked at again", {0xE8, 0xE8, 0, 0, 0, 0, 0, 0, 0, 0},
         {0xE8, 0xED, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"nor those after a far call", {0xE8, 0, 0xE8, 0, 0x12, 0, 0}, {0xE8, 0, 0xE8, 0, 0x12, 0, 0}},
        {"a target past 16 MiB wraps", {0xE8, 0xFB, 0xFF, 0xFF, 0}, {0xE8, 0, 0, 0, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = c.in;
        x86CallsEncode(data.data(), data.size());
        EXPECT_EQ(data, c.filtered);
        x86CallsDecode(data.data(), data.size());
        EXPECT_EQ(data, c.in);
    }
    std::mt19937 random(11);
    Bytes mixed(50000);
    for (auto& b : mixed) {
        uint32_t r = random();
        b = r % 5 == 0 ? 0xE8 : r % 7 == 0 ? 0xFF : r % 3 == 0 ? 0 : uint8_t(r >> 8);
    }
    for (size_t size : {mixed.size(), mixed.size() - 1, size_t(4)}) {
        Bytes data(mixed.begin(), mixed.begin() + long(size));
        x86CallsEncode(data.data(), data.size());
        if (size > 4) EXPECT_NE(data, Bytes(mixed.begin(), mixed.begin() + long(size))) << size;
        x86CallsDecode(data.data(), data.size());
        EXPECT_TRUE(data == Bytes(mixed.begin(), mixed.begin() + long(size))) << size;
    }
}

}  // namespace
