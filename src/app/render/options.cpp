#include "app/render/options.h"

#include "app/render/video.h"
#include "shell/choices.h"

#include <cstdlib>
#include <cstring>

const char* const renderUsage =
    "usage: kelvarin-render [--mode WxH[xBPP]] [--rate HZ] [--interlaced] [--no-cache] [--dir DIR]\n"
    "                       [--index FILE] [--frames DIR] [--every N] [--audio FILE.wav]\n"
    "                       [--video FILE.mp4|FILE.mkv] [--crf N] [--video-height N] [--video-fps N|source]\n"
    "                       [--from-ms MS] [--until-ms MS] [--quit-at-ms MS]\n"
    "                       [--fail display|audio|audio-at MS|audio-moves-at MS|audio-dies-at MS]\n"
    "                       [--stats FILE] [--quiet]\n"
    "                       [--dump-textures DIR] [--help] [--version]\n";

const char* const renderHelp =
    "Runs the whole show on a virtual clock without a display, as fast as the machine allows,\n"
    "and records what it shows and plays; the same options give the same bytes on every run.\n"
    "\n"
    "  --mode WxH[xBPP]   320x200, 320x240, 640x480 or 800x600, optionally x32, x24 or x16\n"
    "  --rate HZ          44100, 22050, 11025, or 0 for no sound\n"
    "  --interlaced       the dialog's interlaced option\n"
    "  --no-cache         neither read nor save the cache files\n"
    "  --dir DIR          keep the cache files in DIR (made when missing; --dir . is the current directory)\n"
    "  --index FILE       one line per presented frame (- for standard output)\n"
    "  --frames DIR       presented frames as DIR/NNNNNN.png (DIR made when missing)\n"
    "  --every N          with --frames, only every Nth frame\n"
    "  --audio FILE.wav   what the sound device played\n"
    "  --video FILE.mp4   frames and sound through ffmpeg: H.264 and AAC, shown at 4:3\n"
    "  --video FILE.mkv   the same, lossless: FFV1 in RGB and FLAC\n"
    "  --crf N            .mp4 quality, 1 to 51 (default 16; lower is better)\n"
    "  --video-height N   scale the video to N lines at 4:3, sharply (default: the mode's size)\n"
    "  --video-fps N|source  60 frames per second (default), N, or each presented frame at its own time\n"
    "  --from-ms MS       write frames and sound only from that show time on\n"
    "  --until-ms MS      end the show normally when the music reaches MS\n"
    "  --quit-at-ms MS    press Escape at that virtual time\n"
    "  --fail display|audio  the display refuses the mode, or the sound device will not open\n"
    "  --fail audio-at MS    the sound device goes away at that virtual time (the timer takes over)\n"
    "  --fail audio-moves-at MS  the same, and another default device takes over\n"
    "  --fail audio-dies-at MS   the same, and every device opened after it dies at once\n"
    "  --stats FILE       wall-clock time of each phase and scene (- for standard output)\n"
    "  --quiet            no progress line\n"
    "  --dump-textures DIR  write the texture bank as PNG and stop\n"
    "  --help, --version  this text; the program's version\n"
    "\n"
    "Cache files (out.xm and 00.tga ... 27.tga, about 11 MB) are kept in $XDG_CACHE_HOME/kelvarin/,\n"
    "by default ~/.cache/kelvarin/; remove that directory to delete them (the next run makes them\n"
    "again). When it cannot be made or written the show runs without the cache and says why.\n"
    "\n"
    "Exit status: 0 after a normal end or Escape; 2 after a bad command line, an output that cannot\n"
    "be written, or a \"video...\" or \"audio...\" failure; 3 when the display was not given back\n"
    "exactly once.\n";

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
    bool everyGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // --name=VALUE is --name VALUE.
        std::string attached;
        bool hasAttached = false;
        if (size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
            attached = option.substr(equals + 1);
            option.resize(equals);
            hasAttached = true;
        }
        const char* value = hasAttached ? attached.c_str() : i + 1 < argc ? argv[i + 1] : nullptr;
        auto needValue = [&]() {
            if (hasAttached) {
                hasAttached = false;  // a second value (--fail audio-at MS) follows as a word
                return true;
            }
            // A following option is not taken as the value: `--index --quiet`
            // is an index without its file name.
            if (!value || std::strncmp(value, "--", 2) == 0) {
                error = "option " + option + " needs a value";
                return false;
            }
            ++i;
            return true;
        };
        if (hasAttached && (option == "--interlaced" || option == "--no-cache" || option == "--quiet" ||
                            option == "--help" || option == "--version")) {
            error = "option " + option + " takes no value";
            return false;
        }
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
            everyGiven = true;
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
            else if (std::strcmp(value, "audio-at") == 0 || std::strcmp(value, "audio-moves-at") == 0 ||
                     std::strcmp(value, "audio-dies-at") == 0) {
                // The sound device goes away at that virtual time; with
                // audio-moves-at another default device is there to take
                // over, with audio-dies-at every device opened after it
                // dies at once.
                o.audioDiesAgain = std::strcmp(value, "audio-dies-at") == 0;
                o.audioReturns = o.audioDiesAgain || std::strcmp(value, "audio-moves-at") == 0;
                option += std::string(" ") + value;
                value = i + 1 < argc ? argv[i + 1] : nullptr;
                if (!needValue()) return false;
                if (!parseCount(value, 0, number)) return bad("milliseconds");
                o.audioLostAtMs = number;
            } else
                return bad("display, audio, audio-at MS, audio-moves-at MS or audio-dies-at MS");
        } else if (option == "--help" || option == "-h") {
            o.help = true;
            return true;
        } else if (option == "--version") {
            o.version = true;
            return true;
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
            error = "unknown option " + option;
            return false;
        }
    }
    if (everyGiven && o.framesDirectory.empty()) {
        error = "option --every needs --frames DIR: it chooses which frames are written";
        return false;
    }
    return checkRangeAndVideo(o, error);
}
