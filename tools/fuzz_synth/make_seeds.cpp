// Writes the synthesizer fuzz target's seeds: the show's 26 instrument
// programs, one file each (NN.bin).
#include "app/common/standard_streams.h"
#include "content/built_in_music.h"
#include "synth/instrument_program.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    // A wrong argument count exits with 2, a failed write with 1. DIR must already exist, as fopen
    // makes no directories.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_synth_seeds DIR\n");
        return 2;
    }
    for (int i = 0; i < 26; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/%02d.bin", i);
        const std::string path = std::string(argv[1]) + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        // The && keeps fwrite from being called with a null file.
        bool ok = file && std::fwrite(instrumentPrograms[i], 1, instrumentProgramSizes[i], file) == instrumentProgramSizes[i];
        // fclose stands before ok so that the file is closed even after a short write; buffered
        // data may also fail only here.
        if (file) ok = std::fclose(file) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "make_synth_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
