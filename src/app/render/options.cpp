#include "app/render/options.h"

#include "app/render/video.h"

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

// What single options cannot say: the range runs forwards, and the video
// options need a video whose extension names a container they apply to.
bool checkRangeAndVideo(const RenderOptions& o, std::string& error) {
    if (o.fromMs > 0 && o.untilMs > 0 && o.fromMs >= o.untilMs) {
        error = "--from-ms " + std::to_string(o.fromMs) + " is not before --until-ms " + std::to_string(o.untilMs);
        return false;
    }
    if (o.videoPath.empty()) {
        const char* orphan = o.videoHeight ? "--video-height" : o.videoFps != defaultVideoFps ? "--video-fps"
                             : o.videoCrf >= 0                                                ? "--crf"
                                                                                              : nullptr;
        if (orphan) {
            error = std::string(orphan) + " needs --video FILE";
            return false;
        }
        return true;
    }
    VideoContainer container = videoContainerOf(o.videoPath);
    if (container == VideoContainer::unknown) {
        error = "--video " + o.videoPath + ": the name must end in .mp4 (H.264 and AAC) or .mkv (lossless FFV1 and FLAC)";
        return false;
    }
    if (o.videoCrf >= 0 && container != VideoContainer::mp4) {
        error = "--crf applies to .mp4 only: .mkv is lossless";
        return false;
    }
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
            else return bad("display or audio");
        } else if (option == "--from-ms") {
            if (!needValue()) return false;
            if (!parseCount(value, 0, number)) return bad("milliseconds");
            o.fromMs = number;
        } else if (option == "--video-height") {
            if (!needValue()) return false;
            if (!parseCount(value, minVideoHeight, number) || number > maxVideoHeight || number % 2 != 0)
                return bad("an even number of lines from 120 to 4320");
            o.videoHeight = int(number);
        } else if (option == "--video-fps") {
            if (!needValue()) return false;
            if (std::strcmp(value, "source") == 0) o.videoFps = videoSourceFps;
            else if (parseCount(value, 1, number) && number <= 240) o.videoFps = int(number);
            else return bad("frames per second from 1 to 240, or source");
        } else if (option == "--crf") {
            if (!needValue()) return false;
            if (!parseCount(value, minVideoCrf, number) || number > maxVideoCrf) return bad("1 to 51; lower is better");
            o.videoCrf = int(number);
        } else {
            error = "unknown option: " + option;
            return false;
        }
    }
    return checkRangeAndVideo(o, error);
}
