// Running kelvarin-render from a test: its frame index, its exit status and
// what it said, and the reviewed tables of frame CRC-32s at fixed clock
// times. Shared by the test programs that drive the tool.
#pragma once

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

struct IndexFrame {
    uint64_t frame, timeMs;
    uint32_t clockMs, order, row;
    int scene;
    std::string crc;
};

struct ToolRun {
    int status = -1;
    std::string errors;  // what the tool wrote on standard error
    std::vector<IndexFrame> frames;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The scratch directories a test program made; they are removed with
// everything in them when the program ends.
struct ScratchDirs {
    std::vector<std::string> paths;
    ~ScratchDirs() {
        std::error_code ignored;
        for (const std::string& path : paths) std::filesystem::remove_all(path, ignored);
    }
};

// A fresh directory under the system's temporary directory (/tmp), e.g.
// makeScratchDir("show"), removed when the test program ends.
inline std::string makeScratchDir(const std::string& stem) {
    static ScratchDirs made;
#ifdef _WIN32
    static unsigned counter;
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::filesystem::path candidate =
            base / ("kelvarin-" + stem + "-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++counter));
        if (std::filesystem::create_directory(candidate, error)) {
            made.paths.push_back(candidate.generic_string());
            return made.paths.back();
        }
    }
    ADD_FAILURE() << "cannot make a directory for " << stem << " in " << base.string();
    return base.generic_string();
#else
    std::string pattern = "/tmp/kelvarin-" + stem + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        ADD_FAILURE() << "cannot make a directory like " << pattern;
        return "/tmp";
    }
    made.paths.emplace_back(name.data());
    return made.paths.back();
#endif
}

// A command's exit status from std::system's result: -1 when it did not
// exit normally (a signal).
inline int commandStatus(int raw) {
#ifdef _WIN32
    return raw;
#else
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
}

// The index's rows after its header line, which must be the tool's.
inline std::vector<IndexFrame> readIndex(const std::string& path) {
    std::vector<IndexFrame> frames;
    std::istringstream lines(readFile(path));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "frame\ttime_ms\tclock_ms\torder\trow\tscene\tcrc32") << path;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        IndexFrame f{};
        fields >> f.frame >> f.timeMs >> f.clockMs >> f.order >> f.row >> f.scene >> f.crc;
        if (fields) frames.push_back(f);
    }
    return frames;
}

// The start of a shell command that runs the tool inside dir with HOME and
// XDG_CACHE_HOME pointing into dir, so that no run of a test writes into
// the real home's cache directory whatever its options; `environment` adds
// more NAME=value words. On Windows the command is the command processor's
// (the tool there takes its cache directory from --dir in every test run).
inline std::string renderToolCommand(const std::string& dir, const std::string& environment = "") {
#ifdef _WIN32
    std::string command = "cd /d \"" + std::filesystem::path(dir).make_preferred().string() + "\" && ";
    std::istringstream words(environment);
    for (std::string word; words >> word;) command += "set \"" + word + "\" && ";
    return command + "\"" + std::filesystem::absolute(KLV_RENDER_TOOL).make_preferred().string() + "\"";
#else
    return "cd " + dir + " && HOME=" + dir + "/home XDG_CACHE_HOME=" + dir + "/xdg-cache " + environment + " " +
           KLV_RENDER_TOOL;
#endif
}

// Runs the tool quietly inside dir with these arguments, and with an index
// unless withIndex is false. The cache files stay in dir (--dir .) unless
// the arguments choose another directory.
inline ToolRun runRenderTool(const std::string& dir, const std::string& arguments, bool withIndex = true) {
    static int counter;
    std::string stem = dir + "/run" + std::to_string(++counter);
    std::string command = renderToolCommand(dir) + " --quiet --dir . " + arguments;
    if (withIndex) command += " --index " + stem + ".tsv";
    command += " 2>" + stem + ".err";
    ToolRun run;
    run.status = commandStatus(std::system(command.c_str()));
    run.errors = readFile(stem + ".err");
    if (withIndex) run.frames = readIndex(stem + ".tsv");
    return run;
}

// Compares the CRC-32 of the first scene frame at or after each clock time
// of the table (lines "clock_ms crc32 what it shows", # for comments) with
// the run's. With KLV_UPDATE_FRAME_CRCS set it rewrites the table with the
// run's values instead and fails, saying so: a stray variable must not
// re-baseline the goldens silently, and a new table is always a deliberate
// change to review with git diff and commit. On a mismatch it saves the
// actual table in the build directory.
inline void expectFrameCrcTable(const std::vector<IndexFrame>& frames, const std::string& tablePath) {
    struct Row {
        uint32_t clockMs;
        std::string crc, what;
    };
    std::vector<Row> rows;
    std::istringstream lines(readFile(tablePath));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Row r;
        fields >> r.clockMs >> r.crc;
        std::getline(fields >> std::ws, r.what);
        rows.push_back(r);
    }
    ASSERT_FALSE(rows.empty()) << tablePath;

    std::ostringstream actual;
    actual << "# clock_ms\tcrc32\tframe shown (first frame at or after the time)\n";
    std::vector<std::string> mismatches;
    for (const Row& r : rows) {
        std::string crc = "missing";
        for (const IndexFrame& f : frames)
            if (f.scene >= 0 && f.clockMs >= r.clockMs) {
                crc = f.crc;
                break;
            }
        actual << r.clockMs << '\t' << crc << '\t' << r.what << '\n';
        if (crc != r.crc)
            mismatches.push_back("at " + std::to_string(r.clockMs) + " ms (" + r.what + "): " + crc + ", table " + r.crc);
    }
    if (std::getenv("KLV_UPDATE_FRAME_CRCS")) {
        std::ofstream(tablePath) << actual.str();
        ADD_FAILURE() << "KLV_UPDATE_FRAME_CRCS is set: " << tablePath << " was rewritten with this run's "
                      << mismatches.size() << " changed rows; review it with git diff, and run again without "
                      << "the variable";
        return;
    }
    for (const std::string& m : mismatches) ADD_FAILURE() << m;
    if (!mismatches.empty()) {
        std::string name = tablePath.substr(tablePath.find_last_of('/') + 1);
        std::string saved = std::string(KLV_BINARY_DIR) + "/" + name + ".actual";
        std::ofstream(saved) << actual.str();
        ADD_FAILURE() << "actual table saved to " << saved;
    }
}
