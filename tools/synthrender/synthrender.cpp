// synthrender [--out DIR] PROGRAM.bin ...
//
// Renders each file's instrument program bytes with renderInstrument, in the
// order given and with the state that survives from one program to the next
// (as the music start-up renders its 26), writes DIR/NN.wav (NN = position in
// the list from 00; 16-bit mono, 44,100 Hz, the converted values exactly) and
// prints each program's length in values. A fatal program error prints its
// message and ends with status 1; bad usage or an unreadable file, status 2.
#include "common/wav.h"
#include "synth/synth.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void usage(const char* message) {
    std::fprintf(stderr, "synthrender: %s\nusage: synthrender [--out DIR] PROGRAM.bin ...\n", message);
    std::exit(2);
}

bool writeWav(const std::string& path, const int16_t* values, uint32_t count) {
    std::vector<uint8_t> out = wavHeader(1, synthSampleRate, 16, count * 2);
    for (uint32_t i = 0; i < count; i++) appendLe16(out, uint16_t(values[i]));
    return writeFileBytes(path.c_str(), out.data(), out.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::string outDir = ".";
    std::vector<const char*> programs;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--out") == 0) {
            if (++i == argc) usage("--out needs a directory");
            outDir = argv[i];
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            usage((std::string("unknown option ") + argv[i]).c_str());
        } else {
            programs.push_back(argv[i]);
        }
    }
    if (programs.empty()) usage("no program files");
    if (programs.size() > 100) usage("at most 100 programs");

    std::vector<uint8_t> work(synthWorkBytes);
    initSynth(work.data());
    std::vector<int16_t> sample(synthDefaultLength);
    for (size_t n = 0; n < programs.size(); n++) {
        std::vector<uint8_t> bytes;
        if (!readFileBytes(programs[n], bytes)) {
            std::fprintf(stderr, "synthrender: cannot read %s\n", programs[n]);
            return 2;
        }
        uint32_t length = renderInstrument(bytes.data(), uint32_t(bytes.size()), sample.data(), programs[n]);
        char name[16];
        std::snprintf(name, sizeof name, "/%02zu.wav", n);
        if (!writeWav(outDir + name, sample.data(), length)) {
            std::fprintf(stderr, "synthrender: cannot write %s%s\n", outDir.c_str(), name);
            return 2;
        }
        std::printf("%02zu %s: %u values\n", n, programs[n], length);
    }
    return 0;
}
