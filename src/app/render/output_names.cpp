/*
 * Finds out before the show whether one output's path is a name that another output would create
 * for itself. Paths are split into directory and name; names are matched as text, and directories
 * also through namesSameFile, so that two spellings of one place still meet. outputNameClash
 * compares the single files with each other's temporaries and then with the frame and texture
 * names, and reports the first clash.
 */
#include "app/render/output_names.h"

#include "app/common/args.h"
#include "app/render/video.h"

namespace {

struct Split {
    std::string directory, name;
};

// "out.wav" gives "." and "out.wav", and "a/b.wav" gives "a" and "b.wav". "/b.wav" needs its own
// case, as cutting at the slash would leave an empty directory.
Split split(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Covers the characters from "from" up to but not including "to". An empty range is false, so
// "out.wav..tmp" does not pass as having a number.
bool digits(const std::string& text, size_t from, size_t to) {
    if (to <= from || to > text.size()) return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Equal spellings match without asking namesSameFile.
bool sameDirectory(const std::string& a, const std::string& b) { return a == b || namesSameFile(a, b); }

// The frames' names: "NNNNNN.png" and what follows it ("NNNNNN.png.PID.tmp").
bool frameName(const std::string& name) { return digits(name, 0, 6) && name.compare(6, 4, ".png") == 0; }

// The textures' names: "NN.png", "NN_alpha.png" and their temporaries.
bool textureName(const std::string& name) {
    // Also guarantees two characters, without which compare at position 2 could throw.
    if (!digits(name, 0, 2)) return false;
    return name.compare(2, 4, ".png") == 0 || name.compare(2, 10, "_alpha.png") == 0;
}

struct Output {
    const char* option;
    const std::string& path;
};

}  // namespace

bool namedLikeTemporaryOf(const std::string& path, const std::string& output, const char* suffix) {
    Split p = split(path), o = split(output);
    const std::string tail = suffix;
    const std::string& n = p.name;
    if (n.size() <= o.name.size() || n.compare(0, o.name.size(), o.name) != 0 || !sameDirectory(p.directory, o.directory))
        return false;
    if (n == o.name + tail) return true;
    // Demands room for a dot, one digit and the suffix, so the pieces cannot overlap. For output
    // "a.wav" and suffix ".tmp", "a.wav.4711.tmp" leaves positions 6 to 9 for the digits test.
    if (n.size() < o.name.size() + 2 + tail.size() || n[o.name.size()] != '.' ||
        n.compare(n.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    return digits(n, o.name.size() + 1, n.size() - tail.size());
}

std::string outputNameClash(const RenderOptions& o) {
    const Output files[] = {{"--index", o.indexPath}, {"--stats", o.statsPath}, {"--audio", o.audioPath},
                            {"--video", o.videoPath}};
    for (const Output& file : files) {
        if (file.path.empty() || file.path == "-") continue;
        // Both orders of a pair are tried, since being a temporary's name works one way only.
        for (const Output& other : files) {
            if (&other == &file || other.path.empty() || other.path == "-") continue;
            // The video is known by its place in files, so it must stay fourth; the 4 below must
            // match the length of videoTemporarySuffixes.
            bool video = &other == &files[3];
            const char* const plain[] = {".tmp"};
            const char* const* suffixes = video ? videoTemporarySuffixes : plain;
            for (size_t i = 0; i < (video ? 4u : 1u); ++i)
                if (namedLikeTemporaryOf(file.path, other.path, suffixes[i]))
                    return std::string(file.option) + " " + file.path + " is a name that " + other.option +
                           " " + other.path + " writes its temporaries under";
        }
        Split p = split(file.path);
        if (!o.framesDirectory.empty() && frameName(p.name) && sameDirectory(p.directory, o.framesDirectory))
            return std::string(file.option) + " " + file.path + " is a name that --frames writes";
        if (!o.dumpTexturesDirectory.empty() && textureName(p.name) &&
            sameDirectory(p.directory, o.dumpTexturesDirectory))
            return std::string(file.option) + " " + file.path + " is a name that --dump-textures writes";
    }
    return "";
}
