// synthrender [--out DIR] PROGRAM.bin ...
// synthrender --builtin [--out DIR]
//
// Renders each file's instrument program bytes with renderInstrument, in the
// order given and with the state that survives from one program to the next
// (as the music start-up renders its 26), writes DIR/NN.wav (NN = position in
// the list from 00; 16-bit mono, 44,100 Hz, the converted values exactly) and
// prints each program's length in values. --builtin renders the show's own 26
// programs, in the show's order, so DIR/NN.wav is instrument NN as the
// start-up makes it. DIR (default: the current directory) is created with
// its parents when missing. A fatal program error prints its message, which
// starts with "synthrender: " and the program's name, and ends with status 1;
// bad usage, an unreadable file or an unwritable output, status 2.
#include "app/common/standard_streams.h"
#include "app/common/args.h"
#include "common/input_file.h"
#include "app/common/wav.h"
#include "content/built_in_music.h"
#include "synth/synth.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The show's programs are a few hundred bytes; the size is checked before
// a file is read, so a huge file costs nothing.
constexpr uint64_t largestProgramBytes = 1 << 20;

bool writeWav(const std::string& path, const int16_t* values, uint32_t count) {
    std::vector<uint8_t> out = wavHeader(1, synthSampleRate, 16, count * 2);
    for (uint32_t i = 0; i < count; i++) appendLe16(out, uint16_t(values[i]));
    return writeFileBytes(path.c_str(), out.data(), out.size());
}

struct Program {
    std::string name;  // the file, or "instrument NN" for a built-in one
    std::vector<uint8_t> bytes;
};

}  // namespace

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    std::string outDir = ".";
    bool builtin = false;
    const CommandLineOption options[] = {{"--out", "DIR", takeCommandLineString, &outDir},
                                         {"--builtin", nullptr, setCommandLineFlag, &builtin}};
    ToolCommandLine line{"synthrender",
                         "synthrender [--out DIR] PROGRAM.bin ...\n"
                         "       synthrender --builtin [--out DIR]\n",
                         options, 2, {}};
    if (int status = parseToolArguments(argc, argv, line); status >= 0) return status;
    if (builtin && !line.operands.empty()) return refuseToolArguments(line, "--builtin takes no program files");
    if (!builtin && line.operands.empty()) return refuseToolArguments(line, "no program files");
    if (line.operands.size() > 100) return refuseToolArguments(line, "at most 100 programs");

    std::vector<Program> programs;
    if (builtin) {
        for (int i = 0; i < 26; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "instrument %02d", i);
            programs.push_back({name, std::vector<uint8_t>(instrumentPrograms[i],
                                                           instrumentPrograms[i] + instrumentProgramSizes[i])});
        }
    }
    for (const std::string& path : line.operands) {
        Program program{path, {}};
        std::string problem;
        if (!readRegularFile(path.c_str(), largestProgramBytes, program.bytes, problem)) {
            std::fprintf(stderr, "synthrender: %s\n", problem.c_str());
            return 2;
        }
        programs.push_back(std::move(program));
    }
    for (size_t n = 0; n < programs.size(); n++) {
        char name[32];
        std::snprintf(name, sizeof name, "/%02zu.wav", n);
        for (const std::string& path : line.operands)
            if (namesSameFile(path, outDir + name))
                return refuseToolArguments(line, "the output " + outDir + name + " is the input " + path);
    }
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (error) {
        std::fprintf(stderr, "synthrender: cannot create %s: %s\n", outDir.c_str(), error.message().c_str());
        return 2;
    }

    std::vector<uint8_t> work(synthWorkBytes);
    initSynth(work.data());
    std::vector<int16_t> sample(synthDefaultLength);
    // A fatal program error starts with the tool's name, then the program's
    // where the synthesizer knows it.
    synthFatalPrefix = "synthrender";
    for (size_t n = 0; n < programs.size(); n++) {
        const Program& p = programs[n];
        uint32_t length = renderInstrument(p.bytes.data(), uint32_t(p.bytes.size()), sample.data(), p.name.c_str());
        char name[32];
        std::snprintf(name, sizeof name, "/%02zu.wav", n);
        if (!writeWav(outDir + name, sample.data(), length)) {
            std::fprintf(stderr, "synthrender: cannot write %s%s\n", outDir.c_str(), name);
            return 2;
        }
        std::printf("%02zu %s: %u values\n", n, p.name.c_str(), length);
    }
    return 0;
}
