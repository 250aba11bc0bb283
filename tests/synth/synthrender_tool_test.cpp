// synthrender renders program files in order, with the state carried from
// one to the next, into WAV files holding exactly renderInstrument's values.
#include "synth_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifdef KLV_SYNTHRENDER

namespace {

// Runs the synthrender executable on program files and compares the WAV it writes with samples
// rendered in this process through renderInstrument. The test writes its programs to a directory
// of its own, starts the tool through a shell, checks the reported text and exit status, and reads
// the WAV back as bytes. The synthesizer keeps state between programs, so both sides must render
// the two programs in the same order. The code is built just where KLV_SYNTHRENDER, the tool's
// path, is defined.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

template <size_t N>
void writeProgram(const std::string& path, const ProgramBytes<N>& p) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(p.data()), p.size());
}

// Appends to *output, with standard error merged in by 2>&1, so a caller that reuses the string
// clears it first. The pipe is read to its end before it is closed, which lets the tool finish
// writing.
int runTool(const std::string& arguments, std::string* output) {
#ifdef _WIN32
    // The command processor takes the whole line in quotes around it.
    std::string command = "\"\"" + std::filesystem::path(KLV_SYNTHRENDER).make_preferred().string() + "\" " +
                          arguments + " 2>&1\"";
    FILE* pipe = _popen(command.c_str(), "r");
#else
    std::string command = std::string(KLV_SYNTHRENDER) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
#endif
    char line[512];
    while (fgets(line, sizeof line, pipe)) *output += line;
#ifdef _WIN32
    return _pclose(pipe);
#else
    int status = pclose(pipe);
    // A tool ended by a signal has no exit status; -1 keeps that apart from the 0, 1 and 2
    // expected below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

TEST(SynthRenderTool, RendersInOrderWithSurvivingState) {
    // The process id keeps test runs going on side by side out of each other's files.
    std::string dir = testing::TempDir() + "klv_synthrender_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    // The second program inherits the first one's attack and release.
    auto setter = instrumentProgram(setAttackRelease(40, 40), setLengthByTempo(125, 3, 2));
    auto user = instrumentProgram(setLengthByTempo(125, 6, 4), defineOscillator(0, Waveform::sine, 1, 127, 100),
                                  sequenceNotes(1, curve({{0.0f, 0.5f}, {1.0f, 0.5f}, {0.0f, 0.0f}}),
                                                notes({"C 4 ", "G 4 "})));
    writeProgram(dir + "/a.bin", setter);
    writeProgram(dir + "/b.bin", user);
    std::string output;
    ASSERT_EQ(runTool("--out " + dir + " " + dir + "/a.bin " + dir + "/b.bin", &output), 0) << output;
    EXPECT_NE(output.find("00 " + dir + "/a.bin: 5292 values"), std::string::npos) << output;
    // 21168 values at 44100 a second last 0.48 s, one beat at 125 a minute; the 5292 above are a
    // quarter of that.
    EXPECT_NE(output.find("01 " + dir + "/b.bin: 21168 values"), std::string::npos) << output;

    // Rendered only for the state it leaves behind; without it the expected samples would lack the
    // inherited attack and release.
    renderProgram(setter);
    std::vector<int16_t> expected = renderProgram(user);
    std::vector<uint8_t> wav = fileBytes(dir + "/01.wav");
    // A 44-byte header, then two bytes a value: 44 + 2 * 21168 = 42380.
    ASSERT_EQ(wav.size(), 44 + 2 * expected.size());
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(wav[22], 1);                        // mono
    EXPECT_EQ(wav[24] | wav[25] << 8, 44100);     // rate
    EXPECT_EQ(wav[34], 16);                       // bits
    EXPECT_EQ(std::memcmp(wav.data() + 44, expected.data(), 2 * expected.size()), 0);

    // A fatal program error: its message and status 1.
    RawProgram bad;
    bad.add(sequenceNotes(1, flat(1.0f), notes({"C 4 "})));
    // The note's four characters start eight bytes before the end of the piece, so they must be
    // replaced before programEnd is appended.
    std::memcpy(bad.bytes.data() + bad.bytes.size() - 8, "C x ", 4);
    bad.add({programEnd});
    std::ofstream(dir + "/bad.bin", std::ios::binary).write(reinterpret_cast<const char*>(bad.bytes.data()),
                                                             bad.bytes.size());
    output.clear();
    EXPECT_EQ(runTool("--out " + dir + " " + dir + "/bad.bin", &output), 1);
    EXPECT_NE(output.find("Wrong octave"), std::string::npos) << output;
    output.clear();
    EXPECT_EQ(runTool("--bogus", &output), 2);
    std::filesystem::remove_all(dir);
}

}  // namespace

#endif
