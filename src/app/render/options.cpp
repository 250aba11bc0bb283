#include "app/render/options.h"

#include "shell/choices.h"

#include <cstdlib>
#include <cstring>

const char* const renderUsage =
    "usage: kelvarin-render [--mode WxH[xBPP]] [--rate HZ] [--interlaced] [--no-cache] [--dir DIR]\n"
    "                       [--index FILE] [--frames DIR] [--every N] [--audio FILE.wav] [--video FILE.mp4]\n"
    "                       [--until-ms MS] [--quit-at-ms MS] [--fail display|audio] [--stats FILE] [--quiet]\n"
    "                       [--dump-textures DIR]\n";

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
    DialogChoices choices;
    if (!parseModeChoice(text, choices)) return false;
    o.width = choices.width;
    o.height = choices.height;
    o.bitsPerPixel = choices.bitsPerPixel;
    return true;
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
            if (!parseMode(value, o)) return bad(modeChoiceValues);
        } else if (option == "--rate") {
            if (!needValue()) return false;
            DialogChoices choices;
            if (!parseRateChoice(value, choices)) return bad(rateChoiceValues);
            o.mixRate = choices.mixRate;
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
            else return bad("display or audio");
        } else {
            error = "unknown option: " + option;
            return false;
        }
    }
    return true;
}
