// songc: compiles the song score into the generated source of the embedded
// module. Usage: songc SCORE OUTPUT.cpp [OUTPUT.xm]
// The optional .xm output is the expanded module with silent samples, for
// looking at the score with other tools.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/common/standard_streams.h"
#include "app/common/wav.h"
#include "module_writer.h"
#include "score.h"

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: songc SCORE OUTPUT.cpp [OUTPUT.xm]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "songc: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    Score score;
    ModuleLayout layout;
    std::vector<uint8_t> stored;
    std::string error;
    if (!parseScore(text.str(), score, error) || !layOutModule(score, layout, error) ||
        !storeModule(layout, stored, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::string source = moduleImageSource(stored);
    if (!writeFileBytes(argv[2], source.data(), source.size())) {
        std::fprintf(stderr, "songc: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc == 4 && !writeFileBytes(argv[3], layout.file.data(), layout.file.size())) {
        std::fprintf(stderr, "songc: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("songc: module %zu bytes, stored %zu bytes, pattern padding %u bytes\n", layout.file.size(),
                stored.size(), layout.paddingBytes);
    return 0;
}
