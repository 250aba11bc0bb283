/*
 * Runs the renderer program as a separate process and judges it from outside, by its exit status,
 * the bytes of the WAV file it writes and the text on its error stream. Each test writes its
 * module into the build tree, starts the program through the shell and reads the results back. One
 * test also renders the same module in this process and expects identical samples. Status 0 means
 * rendered, 1 a module that could not be played, 2 a command line that was refused.
 */
#include "music_support.h"
#include "xm_writer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The directory must already exist, since fopen creates none. Each test uses file names of its own
// in it.
const std::string workDir = std::string(KLV_BINARY_DIR) + "/tests/music";

// A failed ASSERT_TRUE returns from this helper only; the calling test carries on.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A file that cannot be opened reads as empty, just like one of no bytes.
std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

// The outer shell splits the arguments and redirects the errors, so paths must hold no spaces. The
// inner shell receives the program as $0 and the arguments as $@, runs `limit` first, then becomes
// the program through exec, which therefore inherits the limit. A non-empty `limit` has to end in
// a separator such as "; ".
int xmrender(const std::string& arguments, const std::string& errors = "/dev/null", const std::string& limit = "") {
    const std::string command =
        "sh -c '" + limit + "exec \"$0\" \"$@\"' " + std::string(KLV_XMRENDER) + " " + arguments + " 2>" + errors;
    const int status = std::system(command.c_str());
    // An abort arrives as -1 or as a shell's 128 plus the signal number, so it cannot pass for 0,
    // 1 or 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Overwrites four existing bytes, lowest first: 276 (0x114) becomes 14 01 00 00.
void putWord32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Each byte is widened before its shift, as a promoted int would overflow for a top byte of 0x80
// or more.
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
    // samplesPerTick depends on the rate, so startOffline has to come first. The product is 1152
    // ticks; each frame takes 4 bytes, two channels of 16 bits.
    const uint32_t frames = 3 * 128 * 3 * uint32_t(song->samplesPerTick);
    ASSERT_EQ(dataBytes, frames * 4);
    const auto expected = renderOffline(song, 22050, frames);
    EXPECT_EQ(0, std::memcmp(wav.data() + 44, expected.data(), dataBytes));
    freeSong(song);

    // Without --rate the output is at 44,100 Hz.
    ASSERT_EQ(xmrender(in + " " + out + " --seconds 2"), 0);
    EXPECT_EQ(word32(readFile(out), 40), 2u * 44100 * 4);
}

TEST(Xmrender, TakesItsOptionsBeforeOrAfterThePaths) {
    const auto module = writeXm(busyModule(4, 2));
    const std::string in = workDir + "/xmrender_order.xm", after = workDir + "/xmrender_after.wav",
                      before = workDir + "/xmrender_before.wav";
    writeFile(in, module);
    ASSERT_EQ(xmrender(in + " " + after + " --rate 22050 --seconds 1"), 0);
    // Also covers the form that joins option and value with an equals sign.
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
    // The input is still the unplayable one, so getting 2 and not 1 shows that options are judged
    // before the module.
    for (const char* bad : {" --rate 5", " --rate 44100x", " --seconds 0", " --seconds 2s", " --loud"})
        EXPECT_EQ(xmrender(in + " " + out + bad), 2) << bad;
}

// Files of up to 4 GiB - 1 whose sizes say what they are: only the header
// and the sizes it declares are read, so under a 700 MB address-space limit
// a 1 GiB file of zeros is "not a module", a module with a sparse gigabyte
// behind it plays, and a module declaring a 3.75 GiB sample ends with one
// line and status 1, never an abort.
TEST(Xmrender, HugeFilesAreJudgedByTheirHeader) {
    if (KLV_UNDER_QEMU && sizeof(void*) == 4)
        GTEST_SKIP() << "qemu reserves the whole 32-bit guest address space, more than the address-space limit";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#endif
    std::vector<uint8_t> declaring(336 + 263 + 40, 0);
    std::memcpy(declaring.data(), "Extended Module: ", 17);
    declaring[37] = 0x1a;
    declaring[58] = 4, declaring[59] = 1;
    // The size counts from its own offset: 60 + 276 = 336, where the instrument starts, as there
    // are no patterns. Its 263 bytes put the sample header at 599.
    putWord32(declaring, 60, 276);
    declaring[64] = 1, declaring[68] = 2, declaring[72] = 1;  // 1 order, 2 channels, no pattern, 1 instrument
    putWord32(declaring, 336, 263);
    declaring[336 + 27] = 1;            // one sample
    putWord32(declaring, 336 + 29, 40);  // of a 40-byte sample header
    // The sample's length in bytes. It fits in the file size declared below, 4 GiB - 1, so memory
    // is what runs out, not the file.
    putWord32(declaring, 336 + 263, 0xF0000000u);
    const struct {
        const char* what;
        std::vector<uint8_t> start;
        uint64_t bytes;
        int status;
        const char* said;
    } cases[] = {
        {"zeros", {}, uint64_t(1) << 30, 1, "is not a module the player can play"},
        {"a module and a sparse gigabyte", writeXm(busyModule(4, 2)), uint64_t(1) << 30, 0, ""},
        {"a sample of 3.75 GiB", declaring, (uint64_t(1) << 32) - 1, 1, "xmrender: not enough memory"},
    };
    for (const auto& c : cases) {
        const std::string in = workDir + "/xmrender_huge.xm", out = workDir + "/xmrender_huge.wav",
                          err = workDir + "/xmrender_huge.err";
        writeFile(in, c.start);
        // Extends the file with a hole that reads as zeros.
        ASSERT_EQ(truncate(in.c_str(), off_t(c.bytes)), 0) << c.what;
        // The shell counts this limit in units of 1024 bytes.
        EXPECT_EQ(xmrender(in + " " + out + " --seconds 1", err, "ulimit -v 700000; "), c.status) << c.what;
        const auto said = readFile(err);
        const std::string text(said.begin(), said.end());
        EXPECT_NE(text.find(c.said), std::string::npos) << c.what << ": " << text;
        EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 1) << c.what << ": " << text;
        std::remove(in.c_str());
    }
}

// The output may not be the input, and a negative number is a value to
// judge, not a missing one.
TEST(Xmrender, RefusesTheInputAsItsOutputAndJudgesNegativeValues) {
    const auto module = writeXm(busyModule(4, 2));
    const std::string in = workDir + "/xmrender_same.xm", err = workDir + "/xmrender_same.err";
    writeFile(in, module);
    // The second case names the same file by another path, which comparing the strings would miss.
    const struct {
        std::string arguments;
        const char* said;
    } cases[] = {
        {in + " " + in, "the output"},
        {in + " " + workDir + "/../music/xmrender_same.xm", "the output"},
        {in + " " + workDir + "/x.wav --seconds -1", "--seconds must be more than 0"},
        {in + " " + workDir + "/x.wav --rate -5", "--rate must be a whole number"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xmrender(c.arguments, err), 2) << c.arguments;
        const auto said = readFile(err);
        EXPECT_NE(std::string(said.begin(), said.end()).find(c.said), std::string::npos)
            << c.arguments << ": " << std::string(said.begin(), said.end());
        // Read again after each run, because opening the input for writing would already have
        // emptied it.
        EXPECT_EQ(readFile(in), module) << c.arguments << ": the module was changed";
    }
}

}  // namespace
