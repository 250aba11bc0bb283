/*
 * Runs the xmrender program as a child process and checks its exit code and the WAV file it
 * leaves. Each test writes module bytes under its own file names in the build tree, passes those
 * paths through the shell and reads the output back. The first test also mixes the same bytes in
 * this process and wants the sample data after the 44-byte header to match byte for byte.
 */
#include "music_support.h"
#include "xm_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string workDir = std::string(KLV_BINARY_DIR) + "/tests/music";

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    // An int keeps a 0xFF byte apart from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

int xmrender(const std::string& arguments) {
    const std::string command = std::string(KLV_XMRENDER) + " " + arguments + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // system() gives a wait status, not the exit code. A child ended by a signal becomes -1, which
    // matches none of the codes 0, 1 and 2 expected below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint32_t word32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(Xmrender, RendersTheWholeSongAsThePlayerMixesIt) {
    XmModule m = busyModule(5, 3);
    m.orders = {0, 1, 2};
    m.restart = 1;
    const auto module = writeXm(m);
    const std::string in = workDir + "/xmrender_in.xm", out = workDir + "/xmrender_out.wav";
    writeFile(in, module);
    ASSERT_EQ(xmrender(in + " " + out + " --rate 22050"), 0);
    const auto wav = readFile(out);
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(0, std::memcmp(wav.data(), "RIFF", 4));
    EXPECT_EQ(word32(wav, 24), 22050u);
    const uint32_t dataBytes = word32(wav, 40);
    ASSERT_EQ(wav.size(), 44u + dataBytes);
    // Three orders of 128 rows, 3 ticks each, until the wrap to order 1.
    Song* song = loadBytes(module);
    ASSERT_TRUE(song);
    startOffline(song, 22050);
    const uint32_t frames = 3 * 128 * 3 * uint32_t(song->samplesPerTick);
    ASSERT_EQ(dataBytes, frames * 4);
    const auto expected = renderOffline(song, 22050, frames);
    EXPECT_EQ(0, std::memcmp(wav.data() + 44, expected.data(), dataBytes));
    freeSong(song);

    // Without --rate the output runs at 44100: 2 s of 44100 frames at 4 bytes each make 352800
    // data bytes.
    ASSERT_EQ(xmrender(in + " " + out + " --seconds 2"), 0);
    EXPECT_EQ(word32(readFile(out), 40), 2u * 44100 * 4);
}

TEST(Xmrender, TakesItsOptionsBeforeOrAfterThePaths) {
    const auto module = writeXm(busyModule(4, 2));
    const std::string in = workDir + "/xmrender_order.xm", after = workDir + "/xmrender_after.wav",
                      before = workDir + "/xmrender_before.wav";
    writeFile(in, module);
    ASSERT_EQ(xmrender(in + " " + after + " --rate 22050 --seconds 1"), 0);
    ASSERT_EQ(xmrender("--seconds=1 --rate 22050 " + in + " " + before), 0);
    const auto wav = readFile(after);
    EXPECT_EQ(word32(wav, 24), 22050u);
    EXPECT_EQ(wav, readFile(before));
}

TEST(Xmrender, RefusesBadOptionsAndUnplayableModules) {
    const std::string in = workDir + "/xmrender_bad.xm", out = workDir + "/xmrender_bad.wav";
    writeFile(in, {1, 2, 3});
    EXPECT_EQ(xmrender(in + " " + out), 1);
    EXPECT_EQ(xmrender(workDir + "/does_not_exist.xm " + out), 1);
    EXPECT_EQ(xmrender(in), 2);
    // The input is still the three-byte file that gives 1 with good options, so a 2 here shows
    // that the options are judged before the module.
    for (const char* bad : {" --rate 5", " --rate 44100x", " --seconds 0", " --seconds 2s", " --loud"})
        EXPECT_EQ(xmrender(in + " " + out + bad), 2) << bad;
}

}  // namespace
