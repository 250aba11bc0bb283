// The configuration dialog's choices as both programs take them from their
// command lines (kelvarin presets its dialog with them, kelvarin-render
// answers the dialog with them): one spelling, one set of checks, and the
// clicks on the dialog that make them.
#pragma once

#include <string>
#include <vector>

struct DialogChoices {
    int width = 320, height = 200, bitsPerPixel = 32;
    int mixRate = 44100;  // 0: mute
    // The rate was chosen (on the command line): it is clicked even when it
    // is 44100, for a dialog that started on "mute" without a sound device.
    bool rateChosen = false;
    bool interlaced = false;
    bool noCache = false;  // "save`em all" off
};

// "WxH" or "WxHxBPP": 320x200, 320x240, 640x480 or 800x600, optionally
// x32, x24 or x16 (32 when left out). False, changing nothing, otherwise.
bool parseModeChoice(const char* text, DialogChoices& choices);
// 44100, 22050, 11025 or 0 (mute), and rateChosen. False, changing
// nothing, otherwise.
bool parseRateChoice(const char* text, DialogChoices& choices);
// What the two accept, for a message after "bad value for --mode: ...".
extern const char* const modeChoiceValues;
extern const char* const rateChoiceValues;

// The control ids to click, in order, on a dialog fresh from WM_INITDIALOG
// (its defaults checked) so that it holds `choices`; "ok" is not included.
std::vector<int> dialogChoiceClicks(const DialogChoices& choices);
