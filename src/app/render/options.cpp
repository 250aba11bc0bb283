#include "app/render/options.h"

#include <cstdlib>
#include <cstring>

const char* const renderUsage =
    "usage: kelvarin-render [--mode WxH[xBPP]] [--rate HZ] [--interlaced] [--no-cache] [--dir DIR]\n"
    "                       [--index FILE] [--frames DIR] [--every N] [--audio FILE.wav] [--video FILE.mp4]\n"
    "                       [--until-ms MS] [--quit-at-ms MS] [--fail display|audio|audio-at MS|audio-moves-at MS]\n"
    "                       [--stats FILE] [--quiet] [--dump-textures DIR]\n";

namespace {

bool parseCount(const char* text, int64_t minimum, int64_t& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (*end != '\0' || v < minimum || v > 0x7FFFFFFFLL) return false;
    value = v;
    return true;
}

bool parseMode(const char* text, RenderOptions& o) {
    static const struct {
        const char* name;
        int width, height;
    } modes[] = {{"320x200", 320, 200}, {"320x240", 320, 240}, {"640x480", 640, 480}, {"800x600", 800, 600}};
    static const struct {
        const char* suffix;
        int bits;
    } depths[] = {{"", 32}, {"x32", 32}, {"x24", 24}, {"x16", 16}};
    for (const auto& mode : modes) {
        size_t n = std::strlen(mode.name);
        if (std::strncmp(text, mode.name, n) != 0) continue;
        for (const auto& depth : depths)
            if (std::strcmp(text + n, depth.suffix) == 0) {
                o.width = mode.width;
                o.height = mode.height;
                o.bitsPerPixel = depth.bits;
                return true;
            }
    }
    return false;
}

}  // namespace

bool parseRenderOptions(int argc, char** argv, RenderOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needValue = [&]() {
            if (!value) {
                error = "option " + option + " needs a value";
                return false;
            }
            ++i;
            return true;
        };
        auto bad = [&](const char* what) {
            error = "bad value for " + option + ": '" + std::string(value ? value : "") + "' (" + what + ")";
            return false;
        };
        int64_t number = 0;
        if (option == "--mode") {
            if (!needValue()) return false;
            if (!parseMode(value, o)) return bad("320x200, 320x240, 640x480 or 800x600, optionally x32, x24 or x16");
        } else if (option == "--rate") {
            if (!needValue()) return false;
            if (!parseCount(value, 0, number) || (number != 44100 && number != 22050 && number != 11025 && number != 0))
                return bad("44100, 22050, 11025 or 0");
            o.mixRate = int(number);
        } else if (option == "--interlaced") {
            o.interlaced = true;
        } else if (option == "--no-cache") {
            o.noCache = true;
        } else if (option == "--quiet") {
            o.quiet = true;
        } else if (option == "--dir" || option == "--index" || option == "--frames" || option == "--audio" ||
                   option == "--video" || option == "--stats" || option == "--dump-textures") {
            if (!needValue()) return false;
            if (!*value) return bad("a path");
            std::string& target = option == "--dir"      ? o.directory
                                  : option == "--index"  ? o.indexPath
                                  : option == "--frames" ? o.framesDirectory
                                  : option == "--audio"  ? o.audioPath
                                  : option == "--video"  ? o.videoPath
                                  : option == "--stats"  ? o.statsPath
                                                         : o.dumpTexturesDirectory;
            target = value;
        } else if (option == "--every") {
            if (!needValue()) return false;
            if (!parseCount(value, 1, number)) return bad("a whole number of at least 1");
            o.every = int(number);
        } else if (option == "--until-ms") {
            if (!needValue()) return false;
            if (!parseCount(value, 1, number)) return bad("milliseconds, at least 1");
            o.untilMs = number;
        } else if (option == "--quit-at-ms") {
            if (!needValue()) return false;
            if (!parseCount(value, 0, number)) return bad("milliseconds");
            o.quitAtMs = number;
        } else if (option == "--fail") {
            if (!needValue()) return false;
            if (std::strcmp(value, "display") == 0) o.failDisplay = true;
            else if (std::strcmp(value, "audio") == 0) o.failAudio = true;
            else if (std::strcmp(value, "audio-at") == 0 || std::strcmp(value, "audio-moves-at") == 0) {
                // The sound device goes away at that virtual time; with
                // audio-moves-at another default device is there to take over.
                o.audioReturns = std::strcmp(value, "audio-moves-at") == 0;
                option += std::string(" ") + value;
                value = i + 1 < argc ? argv[i + 1] : nullptr;
                if (!needValue()) return false;
                if (!parseCount(value, 0, number)) return bad("milliseconds");
                o.audioLostAtMs = number;
            } else
                return bad("display, audio, audio-at MS or audio-moves-at MS");
        } else {
            error = "unknown option: " + option;
            return false;
        }
    }
    return true;
}
