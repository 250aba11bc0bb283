// xmrender [--rate HZ] [--seconds S] IN.xm OUT.wav  (options in any order)
//
// Loads a module with the show's loader and renders it with the show's
// playback engine and mixer, offline and as fast as the CPU allows, to a
// 16-bit stereo WAV file: until the order list wraps to the restart position,
// or for S seconds. It mixes in the show's 20 ms blocks with the block
// filler's own routine, so the sound is, value for value, what the show plays.
#include "app/common/standard_streams.h"
#include "app/common/args.h"
#include "common/input_file.h"
#include "app/common/wav.h"
#include "music/audio_output.h"
#include "music/loader.h"
#include "music/mixer.h"
#include "music/module_image.h"
#include "music/playback.h"
#include "music/stream.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// A song that never wraps (one order of huge speed) stops here.
constexpr double longestRenderSeconds = 3600.0;

// The largest input read: the show's loader reads a module from memory
// through a stream whose size and offsets are 32-bit (useModuleBytes), so
// no module it can play is longer than this. The size is checked before
// the file is read, so a huge file is refused instead of filling memory.
constexpr uint64_t largestModuleBytes = UINT32_MAX;

// The order list wraps when the next row starts an order at or before the
// current one: no implemented effect jumps, so that is the restart. The
// render watches every tick for it and notes at which frame it came.
struct WrapWatch {
    bool wrapped;
    uint64_t ticks;
    uint64_t wrapFrame;
};
WrapWatch watch;

void watchedTick(Song* song) {
    if (!watch.wrapped && song->tick == 0 && song->nextOrder >= 0 && song->nextOrder <= song->orderPosition) {
        watch.wrapped = true;
        watch.wrapFrame = watch.ticks * uint64_t(song->samplesPerTick);
    }
    ++watch.ticks;
    songTick(song);
}

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// How many bytes of the file the module declares: its header, patterns and
// instruments with their samples, walked through their size fields before
// anything else is read. Zero when the file does not start as a module.
// Where a size field lies past the file's end the whole file is declared
// (the loader then decides).
uint64_t declaredModuleBytes(int fd, uint64_t fileBytes) {
    static const char magic[] = "Extended Module: ";
    uint8_t head[80];
    if (fileBytes < 80 || !readFileAt(fd, 0, head, sizeof head) || std::memcmp(head, magic, 17) != 0) return 0;
    uint64_t at = 60 + uint64_t(le32(head + 60));
    const unsigned patterns = le16(head + 70), instruments = le16(head + 72);
    uint8_t field[33];
    for (unsigned i = 0; i < patterns; ++i) {
        if (at + 9 > fileBytes || !readFileAt(fd, at, field, 9)) return fileBytes;
        at += uint64_t(le32(field)) + le16(field + 7);
    }
    for (unsigned i = 0; i < instruments; ++i) {
        if (at + 29 > fileBytes || !readFileAt(fd, at, field, 29)) return fileBytes;
        const uint64_t headerBytes = le32(field);
        const unsigned samples = le16(field + 27);
        if (samples == 0) {
            at += headerBytes;
            continue;
        }
        if (at + 33 > fileBytes || !readFileAt(fd, at + 29, field, 4)) return fileBytes;
        const uint64_t sampleHeaderBytes = le32(field);
        uint64_t data = 0, sampleAt = at + headerBytes;
        for (unsigned k = 0; k < samples; ++k, sampleAt += sampleHeaderBytes) {
            if (sampleAt + 4 > fileBytes || !readFileAt(fd, sampleAt, field, 4)) return fileBytes;
            data += le32(field);
        }
        at = sampleAt + data;
    }
    return at;
}

// Memory that cannot be had (a module's declared sizes under a tight
// limit) ends the tool with one line instead of an abort.
void outOfMemory() {
    std::fputs("xmrender: not enough memory for this module\n", stderr);
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    reopenClosedStandardStreams();
    std::set_new_handler(outOfMemory);
    std::string rateText, secondsText;
    const CommandLineOption options[] = {{"--rate", "HZ", takeCommandLineString, &rateText},
                                         {"--seconds", "S", takeCommandLineString, &secondsText}};
    ToolCommandLine line{"xmrender", "xmrender IN.xm OUT.wav [--rate HZ] [--seconds S]\n", options, 2, {}};
    if (int status = parseToolArguments(argc, argv, line); status >= 0) return status;
    if (line.operands.size() != 2) return refuseToolArguments(line, "an input module and an output file are needed");
    const char* inPath = line.operands[0].c_str();
    const char* outPath = line.operands[1].c_str();
    if (namesSameFile(inPath, outPath))
        return refuseToolArguments(line, "the output " + line.operands[1] + " is the input module");
    uint32_t rate = 44100;
    double seconds = -1.0;
    if (!rateText.empty()) {
        char* end = nullptr;
        long r = std::strtol(rateText.c_str(), &end, 10);
        if (*end != '\0' || r < 8000 || r > 192000)
            return refuseToolArguments(line, "--rate must be a whole number 8000..192000");
        rate = uint32_t(r);
    }
    if (!secondsText.empty()) {
        char* end = nullptr;
        seconds = std::strtod(secondsText.c_str(), &end);
        if (*end != '\0' || !(seconds > 0.0) || seconds > longestRenderSeconds)
            return refuseToolArguments(line, "--seconds must be more than 0 and at most 3600");
    }

    // The header first: a file that is no module costs nothing more, and
    // only as much as the module declares is read.
    std::vector<uint8_t> file;
    std::string problem;
    uint64_t fileBytes = 0;
    int fd = openRegularFile(inPath, largestModuleBytes, &fileBytes, problem);
    if (fd < 0) {
        std::fprintf(stderr, "xmrender: %s\n", problem.c_str());
        return 1;
    }
    uint64_t declared = std::min(declaredModuleBytes(fd, fileBytes), fileBytes);
    if (declared == 0) {
        close(fd);
        std::fprintf(stderr, "xmrender: %s is not a module the player can play\n", inPath);
        return 1;
    }
    // More than this machine's address space can hold (a 32-bit one) is
    // memory that cannot be had, as for a failed allocation.
    if (declared > file.max_size()) outOfMemory();
    file.resize(size_t(declared));
    bool read = readFileAt(fd, 0, file.data(), file.size());
    close(fd);
    if (!read) {
        std::fprintf(stderr, "xmrender: cannot read %s\n", inPath);
        return 1;
    }
    useModuleBytes(file.data(), uint32_t(file.size()));
    Song* song = loadSong(inPath, nullptr);
    if (!song) {
        std::fprintf(stderr, "xmrender: %s is not a module the player can play\n", inPath);
        return 1;
    }
    const std::unique_ptr<Song, bool (*)(Song*)> freedAtReturn(song, freeSong);

    FILE* out = std::fopen(outPath, "wb");
    if (!out) {
        std::fprintf(stderr, "xmrender: cannot write %s: %s\n", outPath, std::strerror(errno));
        return 1;
    }
    // The header's sizes are written again once the length is known.
    bool written = std::fwrite(wavHeader(2, rate, 16, 0).data(), 1, 44, out) == 44;

    startOffline(song, rate);
    song->tickRoutine = watchedTick;
    const uint32_t blockFrames = blockFramesAt(rate);
    const float inverseRate = 1.0f / float(rate);
    uint64_t limit = uint64_t((seconds > 0 ? seconds : longestRenderSeconds) * rate);
    std::vector<float> mix(2 * size_t(blockFrames));
    std::vector<int16_t> block(2 * size_t(blockFrames));
    std::vector<uint8_t> bytes(4 * size_t(blockFrames));
    uint64_t dataBytes = 0;
    for (uint64_t frames = 0; frames < limit && written; frames += blockFrames) {
        mixSongFrames(song, mix.data(), blockFrames, inverseRate);
        if (seconds <= 0 && watch.wrapped) limit = watch.wrapFrame;
        convertToPcm16(block.data(), mix.data(), int32_t(blockFrames));
        const size_t keep = size_t(std::min<uint64_t>(blockFrames, limit > frames ? limit - frames : 0));
        for (size_t i = 0; i < 2 * keep; ++i) {
            bytes[2 * i] = uint8_t(uint16_t(block[i]));
            bytes[2 * i + 1] = uint8_t(uint16_t(block[i]) >> 8);
        }
        written = std::fwrite(bytes.data(), 1, 4 * keep, out) == 4 * keep;
        dataBytes += 4 * keep;
    }
    written = written && std::fseek(out, 0, SEEK_SET) == 0 &&
              std::fwrite(wavHeader(2, rate, 16, uint32_t(dataBytes)).data(), 1, 44, out) == 44;
    written = std::fclose(out) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "xmrender: writing %s failed\n", outPath);
        return 1;
    }
    if (seconds <= 0 && !watch.wrapped)
        std::fprintf(stderr, "xmrender: the song did not wrap to its restart; stopped after %.0f s\n",
                     longestRenderSeconds);
    return 0;
}
