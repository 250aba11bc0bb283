// The tools as a user runs them: one way of reading options (any order,
// -h/--help, unknown ones refused before anything is written), inputs that
// are not regular files refused, synthrender's built-in programs and its
// output directory, and mixcheck's paths handed over as they are.
#include "../support/render_tool.h"
#include "../support/spawn_tool.h"
#include "content/built_in_music.h"
#include "kelvarin_version.h"
#include "synth/instrument_program.h"
#include "synth/synth.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

using Outcome = ProgramOutcome;

std::string freshRoot() { return freshProgramRoot("tools"); }

// Runs the tool from root/cwd with these (shell-quoted) arguments; a tool
// that blocks is ended after 60 s, so a regression fails instead of hanging.
Outcome run(const std::string& root, const char* tool, const std::string& arguments) {
    return runProgramFrom(root, std::string("timeout 60 ") + tool + " " + arguments);
}

const struct {
    const char* path;
    const char* name;
} tools[] = {{KLV_TEXDUMP, "texdump"},
             {KLV_GALLERY, "kelvarin-gallery"},
             {KLV_XMRENDER, "xmrender"},
             {KLV_SYNTHRENDER, "synthrender"},
             {KLV_MIXCHECK, "mixcheck"}};

}  // namespace

// Before, texdump and the gallery made a directory named after the option
// and filled it, and mixcheck handed "--help/song.wav" to sox.
TEST(ToolCommandLine, HelpVersionAndUnknownOptionsWriteNothing) {
    for (const auto& tool : tools) {
        std::string root = freshRoot();
        for (const char* help : {"--help", "-h", "out --help"}) {
            Outcome o = run(root, tool.path, help);
            EXPECT_EQ(o.status, 0) << tool.name << " " << help << ": " << o.err;
            EXPECT_EQ(o.out.rfind(std::string("usage: ") + tool.name, 0), 0u) << tool.name << ": " << o.out;
        }
        Outcome version = run(root, tool.path, "--version");
        EXPECT_EQ(version.out, std::string(tool.name) + " " + KELVARIN_VERSION + "\n");
        for (const char* bad : {"--foo", "out --foo", "--foo=1 out"}) {
            Outcome o = run(root, tool.path, bad);
            EXPECT_EQ(o.status, 2) << tool.name << " " << bad;
            EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << tool.name << ": one line, " << o.err;
            EXPECT_EQ(o.err.rfind(std::string(tool.name) + ": unknown option --foo", 0), 0u) << o.err;
            EXPECT_NE(o.err.find(std::string("try ") + tool.name + " --help"), std::string::npos) << o.err;
        }
        EXPECT_TRUE(namesIn(root + "/cwd").empty()) << tool.name << " wrote something";
    }
}

TEST(ToolCommandLine, MissingValuesAreSaidToBeMissing) {
    const struct {
        const char* tool;
        const char* arguments;
        const char* said;
    } cases[] = {
        {KLV_XMRENDER, "in.xm out.wav --rate", "missing value for --rate"},
        {KLV_XMRENDER, "in.xm out.wav --seconds", "missing value for --seconds"},
        {KLV_XMRENDER, "in.xm --rate --seconds 2 out.wav", "missing value for --rate"},
        {KLV_SYNTHRENDER, "--builtin --out", "missing value for --out"},
        {KLV_SYNTHRENDER, "--out= --builtin", "empty value for --out"},
    };
    for (const auto& c : cases) {
        std::string root = freshRoot();
        Outcome o = run(root, c.tool, c.arguments);
        EXPECT_EQ(o.status, 2) << c.arguments;
        EXPECT_NE(o.err.find(c.said), std::string::npos) << c.arguments << ": " << o.err;
        EXPECT_TRUE(namesIn(root + "/cwd").empty()) << c.arguments;
    }
}

// `--procedural` first used to be taken for the output directory.
TEST(ToolCommandLine, OptionsGoBeforeOrAfterTheDirectory) {
    for (const char* arguments : {"--procedural pictures", "pictures --procedural"}) {
        std::string root = freshRoot();
        Outcome o = run(root, KLV_GALLERY, arguments);
        ASSERT_EQ(o.status, 0) << arguments << ": " << o.err;
        EXPECT_EQ(namesIn(root + "/cwd"), std::set<std::string>{"pictures"}) << arguments;
        EXPECT_TRUE(fs::exists(root + "/cwd/pictures/crossfade_128.png")) << arguments;
    }
}

// A FIFO used to block xmrender for ever and /dev/zero to be read until
// memory ran out; synthrender reads its program files the same way.
TEST(ToolInputs, OnlyRegularFilesAreRead) {
    std::string root = freshRoot();
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    fs::create_directory(root + "/adir");
    const struct {
        const char* tool;
        const char* arguments;  // the input first; IN stands for the scratch directory
        int status;
    } cases[] = {
        {KLV_XMRENDER, "IN/fifo out.wav", 1},      {KLV_XMRENDER, "/dev/zero out.wav", 1},
        {KLV_XMRENDER, "IN/adir out.wav", 1},      {KLV_SYNTHRENDER, "IN/fifo", 2},
        {KLV_SYNTHRENDER, "--out o /dev/zero", 2},
    };
    for (const auto& c : cases) {
        std::string arguments = c.arguments;
        for (size_t at; (at = arguments.find("IN")) != std::string::npos;) arguments.replace(at, 2, root);
        Outcome o = run(root, c.tool, arguments);
        EXPECT_EQ(o.status, c.status) << arguments << ": " << o.err;
        EXPECT_NE(o.err.find("is not a regular file"), std::string::npos) << arguments << ": " << o.err;
        EXPECT_TRUE(namesIn(root + "/cwd").empty()) << arguments;
    }
}

// synthrender --builtin gives the show's own 26 instruments exactly as the
// start-up renders them, into a directory it makes with its parents.
TEST(Synthrender, BuiltinWritesTheShowsInstrumentsIntoANewDirectory) {
    std::string root = freshRoot();
    Outcome o = run(root, KLV_SYNTHRENDER, "--builtin --out made/for/them");
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<uint8_t> work(synthWorkBytes);
    initSynth(work.data());
    std::vector<int16_t> values(synthDefaultLength);
    for (int i = 0; i < 26; ++i) {
        uint32_t length = renderInstrument(instrumentPrograms[i], instrumentProgramSizes[i], values.data(), "test");
        char name[32];
        std::snprintf(name, sizeof name, "/cwd/made/for/them/%02d.wav", i);
        std::string wav = readFile(root + name);
        ASSERT_EQ(wav.size(), 44 + 2 * size_t(length)) << name;
        EXPECT_EQ(std::memcmp(wav.data() + 44, values.data(), 2 * size_t(length)), 0) << name;
    }
    EXPECT_NE(o.out.find("25 instrument 25: "), std::string::npos) << o.out;
    EXPECT_EQ(run(root, KLV_SYNTHRENDER, "--builtin prog.bin").status, 2) << "programs or --builtin, not both";
}

TEST(Synthrender, ProgramErrorsCarryTheToolsName) {
    std::string root = freshRoot();
    std::ofstream(root + "/cwd/bad.bin", std::ios::binary) << '\xee';  // no such opcode
    Outcome o = run(root, KLV_SYNTHRENDER, "bad.bin");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err.rfind("synthrender: bad.bin: invalid opcode", 0), 0u) << o.err;
    // A note with no such letter stops the synthesizer without a program
    // name of its own: the tool still says it is the one that stopped.
    auto program = instrumentProgram(sequenceNotes(1, curve({{1.0f, 1.0f}, {0.0f, 0.0f}}), notes({"C 4 "})));
    std::string bytes(program.begin(), program.end());
    bytes.replace(bytes.size() - 9, 4, "H 3 ");  // the note before "NULL" and the end byte
    std::ofstream(root + "/cwd/note.bin", std::ios::binary) << bytes;
    o = run(root, KLV_SYNTHRENDER, "note.bin");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "synthrender: Wrong note\n") << o.err;
}

// mixcheck used to paste its paths into shell command lines for sox and
// ffmpeg: a quote in the directory's name broke them, and a `$(...)` in it
// ran as a command.
TEST(Mixcheck, PathsReachSoxAndFfmpegAsTheyAre) {
    std::string root = freshRoot();
    std::string odd = "it's \"odd\" $(touch pwned)";
    Outcome o = run(root, KLV_MIXCHECK, "'it'\\''s \"odd\" $(touch pwned)'");
    EXPECT_EQ(o.status, 0) << o.err << o.out;
    EXPECT_EQ(namesIn(root + "/cwd"), std::set<std::string>{odd}) << "nothing else was made";
    EXPECT_TRUE(fs::exists(root + "/cwd/" + odd + "/song.wav"));
    if (std::system("command -v sox >/dev/null 2>&1") == 0) {
        EXPECT_TRUE(fs::exists(root + "/cwd/" + odd + "/song.png")) << o.err;
    }
    if (std::system("command -v ffmpeg >/dev/null 2>&1") == 0) {
        EXPECT_EQ(o.out.find("integrated loudness: nan"), std::string::npos) << o.out;
    }
    EXPECT_EQ(o.err, "");
}

// A file that cannot be written (here a directory stands in its place) is
// named, and the status says so.
TEST(ToolOutputs, WriteErrorsNameTheFile) {
    const struct {
        const char* tool;
        const char* arguments;
        const char* blocked;  // made as a directory inside cwd
        int status;
    } cases[] = {
        {KLV_TEXDUMP, "out", "out/05.png", 1},
        {KLV_SYNTHRENDER, "--builtin --out out", "out/03.wav", 2},
        {KLV_MIXCHECK, "out", "out/song.wav", 1},
    };
    for (const auto& c : cases) {
        std::string root = freshRoot();
        fs::create_directories(root + "/cwd/" + c.blocked);
        Outcome o = run(root, c.tool, c.arguments);
        EXPECT_EQ(o.status, c.status) << c.arguments << ": " << o.err;
        EXPECT_NE(o.err.find(std::string("cannot write ") + c.blocked), std::string::npos) << c.arguments << ": " << o.err;
    }
}

// synthrender checks a program file's size before reading it (under a
// 700 MB address-space limit a sparse 3 GB file is refused, not read), and
// never writes a WAV over one of its inputs.
TEST(Synthrender, HugeInputsAndOutputsOverInputsAreRefused) {
    if (KLV_UNDER_QEMU && sizeof(void*) == 4)
        GTEST_SKIP() << "qemu reserves the whole 32-bit guest address space, more than the address-space limit";
    std::string root = freshRoot();
    const std::string huge = root + "/huge.bin";
    std::ofstream(huge) << "";
    ASSERT_EQ(truncate(huge.c_str(), off_t(3000000000LL)), 0);
    std::ofstream(root + "/cwd/00.wav") << "program";
    std::ofstream(root + "/cwd/01.wav") << "another";
    const struct {
        std::string arguments;
        const char* said;
    } cases[] = {
        {huge, "is larger than"},
        {"--out . 00.wav", "is the input"},
        {"--out " + root + "/cwd " + root + "/cwd/01.wav " + root + "/cwd/00.wav", "is the input"},
    };
    for (const auto& c : cases) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        Outcome o = run(root, KLV_SYNTHRENDER, c.arguments);
#else
        const std::string limited = "sh -c 'ulimit -v 700000; exec \"$0\" \"$@\"' " + std::string(KLV_SYNTHRENDER);
        Outcome o = run(root, limited.c_str(), c.arguments);
#endif
        EXPECT_EQ(o.status, 2) << c.arguments << ": " << o.err;
        EXPECT_NE(o.err.find(c.said), std::string::npos) << c.arguments << ": " << o.err;
        EXPECT_EQ(readFile(root + "/cwd/00.wav"), "program") << c.arguments;
    }
}
