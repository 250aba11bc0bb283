/*
 * Turns the text of a mode or rate option into dialog choices, and finished choices into the
 * clicks that set them. The same tables serve both ways, tying each accepted value to its radio
 * button. The parsers write to the choices only once the whole text has matched.
 */
#include "shell/choices.h"

#include "base/dialog_ids.h"

#include <cstdlib>
#include <cstring>

const char* const modeChoiceValues = "320x200, 320x240, 640x480 or 800x600, optionally x32, x24 or x16";
const char* const rateChoiceValues = "44100, 22050, 11025 or 0";

namespace {

struct ModeChoice {
    const char* name;
    int width, height;
    int controlId;  // its radio button in the dialog
};
const ModeChoice modeChoices[] = {
    {"320x200", 320, 200, dialogMode320x200},
    {"320x240", 320, 240, dialogMode320x240},
    {"640x480", 640, 480, dialogMode640x480},
    {"800x600", 800, 600, dialogMode800x600},
};

struct DepthChoice {
    const char* suffix;
    int bitsPerPixel;
    int controlId;
};
// 32 bits has two rows, since the empty suffix stands for it too.
const DepthChoice depthChoices[] = {
    {"", 32, dialogDepth32},
    {"x32", 32, dialogDepth32},
    {"x24", 24, dialogDepth24},
    {"x16", 16, dialogDepth16},
};

struct RateChoice {
    int mixRate;
    int controlId;
};
const RateChoice rateChoices[] = {
    {44100, dialogRate44100},
    {22050, dialogRate22050},
    {11025, dialogRate11025},
    {0, dialogMute},
};

// The dialog's defaults, checked by WM_INITDIALOG: no click needed.
constexpr int defaultModeId = dialogMode320x200, defaultDepthId = dialogDepth32, defaultRateId = dialogRate44100;

}  // namespace

bool parseModeChoice(const char* text, DialogChoices& choices) {
    if (!text) return false;
    for (const ModeChoice& mode : modeChoices) {
        size_t n = std::strlen(mode.name);
        // No mode name is the start of another, so at most one passes. "640x480x16" matches the
        // first 7 characters, and the rest, "x16", must then equal a suffix exactly.
        if (std::strncmp(text, mode.name, n) != 0) continue;
        for (const DepthChoice& depth : depthChoices)
            if (std::strcmp(text + n, depth.suffix) == 0) {
                choices.width = mode.width;
                choices.height = mode.height;
                choices.bitsPerPixel = depth.bitsPerPixel;
                return true;
            }
    }
    return false;
}

// A whole decimal number that is one of the rates: "44100.0" or "0x0" are not.
bool parseRateChoice(const char* text, DialogChoices& choices) {
    // Empty text must be refused here: strtoll would give 0 with nothing left over, which reads as
    // mute.
    if (!text || !*text) return false;
    char* end = nullptr;
    // An overflowing number is clamped to the limits of long long and so equals no rate.
    long long value = std::strtoll(text, &end, 10);
    if (*end != '\0') return false;
    for (const RateChoice& rate : rateChoices)
        if (value == rate.mixRate) {
            choices.mixRate = rate.mixRate;
            choices.rateChosen = true;
            return true;
        }
    return false;
}

std::vector<int> dialogChoiceClicks(const DialogChoices& choices) {
    std::vector<int> clicks;
    for (const ModeChoice& mode : modeChoices)
        if (mode.width == choices.width && mode.height == choices.height && mode.controlId != defaultModeId)
            clicks.push_back(mode.controlId);
    for (const RateChoice& rate : rateChoices)
        if (rate.mixRate == choices.mixRate && (choices.rateChosen || rate.controlId != defaultRateId))
            clicks.push_back(rate.controlId);
    for (const DepthChoice& depth : depthChoices)
        if (depth.bitsPerPixel == choices.bitsPerPixel && depth.controlId != defaultDepthId) {
            clicks.push_back(depth.controlId);
            // One click per depth is enough, even if the default were moved off 32, which has two
            // rows.
            break;
        }
    // Check boxes toggle, so each is clicked only to leave its starting state. For noCache, one
    // click turns saveAll from -1 to 0, and a second would undo it.
    if (choices.interlaced) clicks.push_back(dialogInterlaced);
    if (choices.noCache) clicks.push_back(dialogSaveAll);
    return clicks;
}
