/*
 * Turns the argument list into a RenderOptions, or into the status to end with. A table in
 * readRenderCommandLine ties an option's name to the wording of its value, a small taker function
 * and the address that taker writes to, and the shared command line reader works from that table.
 * A taker looks at one value alone and answers false to refuse it. Rules that span several options
 * wait in checkCombinations until the whole line has been read, so the order in which options were
 * given does not matter to them.
 */
#include "app/render/options.h"

#include "app/common/args.h"
#include "app/render/video.h"
#include "kelvarin_version.h"
#include "platform/win.h"
#include "shell/choices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A new option has to be entered here, in renderHelp and in the table of readRenderCommandLine;
// nothing ties the three together at compile time.
const char* const renderUsage =
    "usage: kelvarin-render [--mode WxH[xBPP]] [--rate HZ] [--interlaced] [--no-cache] [--dir DIR]\n"
    "                       [--index FILE] [--frames DIR] [--every N] [--audio FILE.wav]\n"
#ifndef _WIN32
    "                       [--video FILE.mp4|FILE.mkv] [--crf N] [--video-height N] [--video-fps N|source]\n"
#endif
    "                       [--from-ms MS] [--until-ms MS] [--quit-at-ms MS]\n"
    "                       [--seek-at-ms A:B]... [--pause-at-ms A:D]... [--key-at-ms A:KEY]...\n"
    "                       [--fail display|audio|audio-at MS|audio-moves-at MS|audio-dies-at MS]\n"
    "                       [--stats FILE] [--quiet] [--threads N]\n"
    "                       [--dump-textures DIR] [--help] [--version]\n";

// The Windows text holds percent signs around LOCALAPPDATA, so this string has to reach printf as
// an argument of %s, as it does below, and not as the format itself.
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
#ifndef _WIN32
    "  --video FILE.mp4   frames and sound through ffmpeg: H.264 and AAC, shown at 4:3\n"
    "  --video FILE.mkv   the same, lossless: FFV1 in RGB and FLAC\n"
    "  --crf N            .mp4 quality, 1 to 51 (default 16; lower is better)\n"
    "  --video-height N   scale the video to N lines at 4:3, sharply (default: the mode's size)\n"
    "  --video-fps N|source  60 frames per second (default), N, or each presented frame at its own time\n"
#endif
    "  --from-ms MS       write frames and sound only from that show time on\n"
    "  --until-ms MS      end the show normally when the music reaches MS\n"
    "  --quit-at-ms MS    press Escape at that virtual time\n"
    "  --seek-at-ms A:B   at virtual time A seek to show time B, as the window's keys do (repeatable)\n"
    "  --pause-at-ms A:D  at virtual time A pause for D ms (repeatable); while paused or seeking the\n"
    "                     sound is silent and no frame is shown; afterwards frames and sound are\n"
    "                     those of a straight run from the sought show time on\n"
    "  --key-at-ms A:KEY  at virtual time A press one of the window's keys (repeatable): space,\n"
    "                     left, right, pageup, pagedown, home or 1 to 9\n"
    "  --fail display|audio  the display refuses the mode, or the sound device will not open\n"
    "  --fail audio-at MS    the sound device goes away at that virtual time (the timer takes over)\n"
    "  --fail audio-moves-at MS  the same, and another default device takes over\n"
    "  --fail audio-dies-at MS   the same, and every device opened after it dies at once\n"
    "  --stats FILE       wall-clock time of each phase and scene (- for standard output)\n"
    "  --quiet            no progress line\n"
    "  --threads N        make the instruments and textures on N threads, 1 to 16 (default: the\n"
    "                     processors this process may use, at most 16); the bytes are the same\n"
    "  --dump-textures DIR  write the texture bank as PNG and stop\n"
    "  --help, --version  this text; the program's version\n"
    "\n"
#ifdef _WIN32
    // The Windows build: the cache in the local application data folder,
    // and no video (write --frames and --audio and encode those).
    "Cache files (out.xm and 00.tga ... 27.tga, about 11 MB) are kept in %LOCALAPPDATA%\\kelvarin\\;\n"
    "delete that folder to remove them (the next run makes them again). When it cannot be made or\n"
    "written the show runs without the cache and says why.\n"
#else
    "Cache files (out.xm and 00.tga ... 27.tga, about 11 MB) are kept in $XDG_CACHE_HOME/kelvarin/,\n"
    "by default ~/.cache/kelvarin/; remove that directory to delete them (the next run makes them\n"
    "again). When it cannot be made or written the show runs without the cache and says why.\n"
#endif
    "\n"
    "Exit status: 0 after a normal end or Escape; 2 after a bad command line, an output that cannot\n"
    "be written, or a \"video...\" or \"audio...\" failure; 3 when the display was not given back\n"
    "exactly once.\n";

namespace {

// A whole number from minimum to maximum, in decimal.
bool readCount(const char* text, int64_t minimum, int64_t maximum, int64_t& value) {
    // strtoll leaves end at the first character it did not use, so "12x" stops at the x and is
    // refused. A number too large for long long comes back as the largest one, which lies above
    // the maximum the callers here pass and is refused too. value is written only on success.
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (*end != '\0' || v < minimum || v > maximum) return false;
    value = v;
    return true;
}

// The largest 32-bit signed int. Counts up to it survive the narrowing in takeInt unchanged; as
// milliseconds it is nearly 25 days.
constexpr int64_t largestCount = 0x7FFFFFFF;

// The target must be an int64_t, which the void pointer cannot check. The range starts at 0, so
// the -1 that marks an option as not given in RenderOptions cannot be typed.
bool takeMs(const char* text, void* ms) { return readCount(text, 0, largestCount, *static_cast<int64_t*>(ms)); }
bool takePositiveMs(const char* text, void* ms) {
    return readCount(text, 1, largestCount, *static_cast<int64_t*>(ms));
}
// An int option in a range.
bool takeInt(const char* text, int minimum, int maximum, void* target) {
    // Read at full width first and narrowed only once the range has been checked, so a refused
    // number leaves the target as it was.
    int64_t number = 0;
    if (!readCount(text, minimum, maximum, number)) return false;
    *static_cast<int*>(target) = int(number);
    return true;
}
// The parity test reads back what takeInt has just stored, so it must stay to the right of the &&.
// An odd height such as 721 is stored and then refused; the target means nothing after false.
bool takeVideoHeight(const char* text, void* lines) {
    return takeInt(text, minVideoHeight, maxVideoHeight, lines) && *static_cast<int*>(lines) % 2 == 0;
}
// The limits are repeated in words in the option table and in renderHelp, so they have to change
// together.
bool takeCrf(const char* text, void* crf) { return takeInt(text, minVideoCrf, maxVideoCrf, crf); }
bool takeVideoFps(const char* text, void* fps) {
    // The word is stored as videoSourceFps, a marker in the same int as the rate. Typed rates
    // start at 1, so "0" is refused and the marker can be asked for by name only.
    if (std::strcmp(text, "source") != 0) return takeInt(text, 1, 240, fps);
    *static_cast<int*>(fps) = videoSourceFps;
    return true;
}

// The window's keys by name, as their virtual key codes.
bool readViewerKey(const char* name, int64_t& key) {
    static const struct {
        const char* name;
        int64_t key;
    } keys[] = {{"space", VK_SPACE}, {"left", VK_LEFT},   {"right", VK_RIGHT},
                {"pageup", VK_PRIOR}, {"pagedown", VK_NEXT}, {"home", VK_HOME}};
    for (const auto& k : keys)
        if (std::strcmp(name, k.name) == 0) return (key = k.key), true;
    // The order matters: an empty name fails on its first character, before name[1] would be read
    // past the terminator. "10" fails because a second character follows the digit.
    if (name[0] < '1' || name[0] > '9' || name[1] != '\0') return false;
    // The virtual key codes of the digit keys equal their ASCII codes, so '1' is stored as 49
    // without a table entry.
    key = name[0];
    return true;
}

// A:B, a whole number of milliseconds and the control's value.
bool takeTimedControl(const char* text, void* controls, TimedControlKind kind) {
    // The first colon divides the text. In "12:3:4" the second half is "3:4", which readCount
    // refuses at its colon.
    const char* colon = std::strchr(text, ':');
    if (!colon) return false;
    // readCount insists on using up the whole string, so the part before the colon needs a
    // terminated copy of its own. The part after it already ends where the argument ends.
    std::string at(text, colon);
    TimedControl control{0, kind, 0};
    if (!readCount(at.c_str(), 0, largestCount, control.atMs)) return false;
    // Only a key is looked up by name; a seek's target and a pause's length are both plain
    // milliseconds. "5000:left" gives atMs 5000 and value VK_LEFT, while "5000:2000" under
    // --pause-at-ms gives value 2000.
    if (kind == TimedControlKind::key ? !readViewerKey(colon + 1, control.value)
                                 : !readCount(colon + 1, 0, largestCount, control.value))
        return false;
    // Appended only when both halves were good. The three timed options share this list, which
    // keeps the order of the calls and is not sorted by atMs.
    static_cast<std::vector<TimedControl>*>(controls)->push_back(control);
    return true;
}
// The table's function pointer has no room for the kind, so a thin wrapper for each option
// supplies it.
bool takeSeekAt(const char* text, void* controls) { return takeTimedControl(text, controls, TimedControlKind::seek); }
bool takePauseAt(const char* text, void* controls) { return takeTimedControl(text, controls, TimedControlKind::pause); }
bool takeKeyAt(const char* text, void* controls) { return takeTimedControl(text, controls, TimedControlKind::key); }

// Takes the whole RenderOptions as target because one text sets three fields. The text is parsed
// into a scratch DialogChoices first, so a refused mode does not leave a new width beside an old
// height.
bool takeMode(const char* text, void* options) {
    RenderOptions& o = *static_cast<RenderOptions*>(options);
    DialogChoices choices;
    if (!parseModeChoice(text, choices)) return false;
    o.width = choices.width;
    o.height = choices.height;
    o.bitsPerPixel = choices.bitsPerPixel;
    return true;
}
// Uses a scratch DialogChoices as takeMode does, but its target is the mixRate int itself.
bool takeRate(const char* text, void* rate) {
    DialogChoices choices;
    if (!parseRateChoice(text, choices)) return false;
    *static_cast<int*>(rate) = choices.mixRate;
    return true;
}

// What the reading keeps beside the options: whether --every was given.
struct Reading {
    RenderOptions& options;
    // every starts at 1, which is also a value the user may give, so the number alone cannot tell
    // "--every 1" from no --every. checkCombinations needs that difference.
    bool everyGiven = false;
};
bool takeEvery(const char* text, void* reading) {
    Reading& r = *static_cast<Reading*>(reading);
    r.everyGiven = true;
    return takeInt(text, 1, largestCount, &r.options.every);
}

// --fail audio-at MS, audio-moves-at MS, audio-dies-at MS: the sound device
// goes away at that virtual time; with audio-moves-at another default
// device is there to take over, with audio-dies-at every device opened
// after it dies at once.
bool takeLoss(const char* text, void* options, bool returns, bool diesAgain) {
    // One call writes both flags along with the time, so the flags describe the loss whose time is
    // stored. With "audio-at 3000" both are false and audioLostAtMs is 3000.
    RenderOptions& o = *static_cast<RenderOptions*>(options);
    o.audioReturns = returns;
    o.audioDiesAgain = diesAgain;
    return readCount(text, 0, largestCount, o.audioLostAtMs);
}
// The flags are returns and diesAgain. The last form sets both, since a device must be there to
// open before it can die again.
bool takeLossAt(const char* text, void* o) { return takeLoss(text, o, false, false); }
bool takeMoveAt(const char* text, void* o) { return takeLoss(text, o, true, false); }
bool takeDeathAt(const char* text, void* o) { return takeLoss(text, o, true, true); }

// What single options cannot say: --every chooses among written frames,
// the range runs forwards, and the video options need a video whose
// extension names a container they apply to.
bool checkCombinations(const RenderOptions& o, bool everyGiven, std::string& error) {
    if (everyGiven && o.framesDirectory.empty()) {
        error = "option --every needs --frames DIR: it chooses which frames are written";
        return false;
    }
    // A start of 0 or the unset -1 is before every end and needs no check. Equal times are
    // refused, because a range from 5000 to 5000 would hold nothing.
    if (o.fromMs > 0 && o.untilMs > 0 && o.fromMs >= o.untilMs) {
        error = "--from-ms " + std::to_string(o.fromMs) + " is not before --until-ms " + std::to_string(o.untilMs);
        return false;
    }
    // The video options are recognised by having left their defaults: 0 for the height,
    // defaultVideoFps for the rate and -1 for the quality. Only the first one found is named, in
    // that order.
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
    // The container is judged from the file name alone, and an unknown one is refused here, before
    // the show starts.
    VideoContainer container = videoContainerOf(o.videoPath);
    if (container == VideoContainer::unknown) {
        error = "--video " + o.videoPath + ": the name must end in .mp4 (H.264 and AAC) or .mkv (lossless FFV1 and FLAC)";
        return false;
    }
    // videoCrf stays at -1 unless --crf was given, so a plain .mkv passes.
    if (o.videoCrf >= 0 && container != VideoContainer::mp4) {
        error = "--crf applies to .mp4 only: .mkv is lossless";
        return false;
    }
    return true;
}

}  // namespace

int readRenderCommandLine(int argc, char** argv, RenderOptions& o) {
    // The table below points into this local and into o, so it must not outlive the call.
    Reading reading{o};
    const char* const ms = "milliseconds";
    // A row holds the name, the wording of the value (nullptr for a flag), the taker and its
    // target. The target's type has to be the one the taker casts to, int64_t for takeMs but int
    // for takeCrf; a mismatch compiles and writes the wrong bytes. The forms of --fail are rows of
    // their own, with a space in the name. The thread count goes to startupThreads, not into o.
    const CommandLineOption options[] = {
        {"--mode", modeChoiceValues, takeMode, &o},
        {"--rate", rateChoiceValues, takeRate, &o.mixRate},
        {"--interlaced", nullptr, setCommandLineFlag, &o.interlaced},
        {"--no-cache", nullptr, setCommandLineFlag, &o.noCache},
        {"--dir", "DIR", takeCommandLineString, &o.directory},
        {"--index", "FILE", takeCommandLineString, &o.indexPath},
        {"--frames", "DIR", takeCommandLineString, &o.framesDirectory},
        {"--every", "a whole number of at least 1", takeEvery, &reading},
        {"--audio", "FILE.wav", takeCommandLineString, &o.audioPath},
        {"--video", "FILE.mp4 or FILE.mkv", takeCommandLineString, &o.videoPath},
        {"--crf", "1 to 51; lower is better", takeCrf, &o.videoCrf},
        {"--video-height", "an even number of lines from 120 to 4320", takeVideoHeight, &o.videoHeight},
        {"--video-fps", "frames per second from 1 to 240, or source", takeVideoFps, &o.videoFps},
        {"--from-ms", ms, takeMs, &o.fromMs},
        {"--until-ms", "milliseconds, at least 1", takePositiveMs, &o.untilMs},
        {"--quit-at-ms", ms, takeMs, &o.quitAtMs},
        {"--seek-at-ms", "A:B, virtual time and show time in milliseconds", takeSeekAt, &o.controls},
        {"--pause-at-ms", "A:D, virtual time and duration in milliseconds", takePauseAt, &o.controls},
        {"--key-at-ms", "A:KEY, virtual time in milliseconds and space, left, right, pageup, pagedown, home or 1 to 9",
         takeKeyAt, &o.controls},
        {"--fail", "display, audio, audio-at MS, audio-moves-at MS or audio-dies-at MS", nullptr, nullptr},
        {"--fail display", nullptr, setCommandLineFlag, &o.failDisplay},
        {"--fail audio", nullptr, setCommandLineFlag, &o.failAudio},
        {"--fail audio-at", ms, takeLossAt, &o},
        {"--fail audio-moves-at", ms, takeMoveAt, &o},
        {"--fail audio-dies-at", ms, takeDeathAt, &o},
        {"--stats", "FILE", takeCommandLineString, &o.statsPath},
        {"--quiet", nullptr, setCommandLineFlag, &o.quiet},
        {"--threads", threadCountValues, takeThreadCount, &startupThreads},
        {"--dump-textures", "DIR", takeCommandLineString, &o.dumpTexturesDirectory},
    };
    CommandLine line = {options, int(sizeof options / sizeof options[0]), nullptr, nullptr, {}};
    // Only the run verdict goes on to the combination checks; the others end here with a status,
    // so --help is not refused for a bad combination.
    switch (readCommandLine(argc, argv, line)) {
    case CommandLineVerdict::run: break;
    case CommandLineVerdict::help: std::printf("%s\n%s", renderUsage, renderHelp); return 0;
    case CommandLineVerdict::version: std::printf("kelvarin-render %s\n", KELVARIN_VERSION); return 0;
    case CommandLineVerdict::refused: return sayRefusedCommandLine("kelvarin-render", line.refusal);
    }
    std::string error;
    // Answers -1 for "run the show", which cannot be mistaken for the exit statuses 0 and 2. On a
    // refusal o keeps what was read into it and should not be used.
    if (checkCombinations(o, reading.everyGiven, error)) return -1;
    return sayRefusedCommandLine("kelvarin-render", error.c_str());
}
