// The dialog's choices as the command lines spell them, and the clicks that
// put them into a fresh dialog.
#include "base/dialog_ids.h"
#include "platform/backend.h"
#include "shell/choices.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A row with width 0 must be refused; the others are the four sizes with a depth of 16, 24 or 32,
// or with none, which gives 32. The match is strict: a capital X, a leading space or a trailing x
// is enough for a refusal.
TEST(Choices, ModeSpellings) {
    const struct {
        const char* text;
        int width, height, bits;  // 0: refused
    } cases[] = {
        {"320x200", 320, 200, 32},   {"320x240x16", 320, 240, 16}, {"640x480x24", 640, 480, 24},
        {"800x600x32", 800, 600, 32}, {"320x200x8", 0, 0, 0},       {"320x201", 0, 0, 0},
        {"320x200x", 0, 0, 0},       {"640X480", 0, 0, 0},         {" 320x200", 0, 0, 0},
        {"", 0, 0, 0},               {"1024x768", 0, 0, 0},        {"320x200x32x", 0, 0, 0},
    };
    for (const auto& c : cases) {
        DialogChoices choices;
        // No accepted spelling gives a width of 1, so a 1 that is still there after a refusal
        // shows that the parser left the field alone.
        choices.width = 1;
        bool ok = parseModeChoice(c.text, choices);
        EXPECT_EQ(ok, c.width != 0) << c.text;
        if (ok) {
            EXPECT_EQ(choices.width, c.width) << c.text;
            EXPECT_EQ(choices.height, c.height) << c.text;
            EXPECT_EQ(choices.bitsPerPixel, c.bits) << c.text;
        } else {
            EXPECT_EQ(choices.width, 1) << c.text << ": a refused value changes nothing";
        }
    }
}

// The mark for a refusal is -1 rather than 0, because "0" is an accepted rate, the one that clicks
// "mute".
TEST(Choices, RateSpellings) {
    const struct {
        const char* text;
        int rate;  // -1: refused
    } cases[] = {
        {"44100", 44100}, {"22050", 22050}, {"11025", 11025}, {"0", 0},      {"48000", -1},
        {"44100.0", -1},  {"", -1},         {"0x0", -1},      {"mute", -1}, {"44100 ", -1},
    };
    for (const auto& c : cases) {
        DialogChoices choices;
        // 7 is no row's rate: "48000" must return false and leave the 7, while "0" must return
        // true and replace it with 0.
        choices.mixRate = 7;
        EXPECT_EQ(parseRateChoice(c.text, choices), c.rate >= 0) << c.text;
        EXPECT_EQ(choices.mixRate, c.rate >= 0 ? c.rate : 7) << c.text;
    }
}

// A rate from the command line is clicked even when it is the dialog's
// default, so that it holds where the dialog starts on "mute" (no sound
// device); left out, the default is not clicked.
TEST(Choices, AChosenRateIsClickedEvenAtTheDefault) {
    // Picks the rate clicks by id range, so the rate ids must stay together between
    // dialogRate44100 and dialogMute. Comparing the whole list also catches a rate that is clicked
    // twice.
    auto rateClicks = [](const DialogChoices& choices) {
        std::vector<int> rates;
        for (int id : dialogChoiceClicks(choices))
            if (id >= dialogRate44100 && id <= dialogMute) rates.push_back(id);
        return rates;
    };
    DialogChoices untouched;
    EXPECT_TRUE(rateClicks(untouched).empty());
    for (const char* text : {"44100", "22050", "0"}) {
        DialogChoices chosen;
        ASSERT_TRUE(parseRateChoice(text, chosen));
        // Covers just the three texts of the loop: 44100, then any other nonzero rate as 22050,
        // then 0 as "mute". Another rate in the list needs a branch of its own.
        int expected = chosen.mixRate == 44100 ? dialogRate44100 : chosen.mixRate ? dialogRate22050 : dialogMute;
        EXPECT_EQ(rateClicks(chosen), std::vector<int>{expected}) << text;
    }
    DialogChoices refused;
    EXPECT_FALSE(parseRateChoice("48000", refused));
    EXPECT_TRUE(rateClicks(refused).empty()) << "a refused rate chooses nothing";
}

// Every combination, clicked into a dialog fresh from WM_INITDIALOG, leaves
// exactly those choices in Settings.
TEST(Choices, ClicksMakeTheChoices) {
    const int modes[][2] = {{320, 200}, {320, 240}, {640, 480}, {800, 600}};
    for (const auto& mode : modes)
        for (int bits : {32, 24, 16})
            for (int rate : {44100, 22050, 11025, 0})
                for (int flags = 0; flags < 4; ++flags) {
                    DialogChoices choices;
                    choices.width = mode[0];
                    choices.height = mode[1];
                    choices.bitsPerPixel = bits;
                    choices.mixRate = rate;
                    // The two low bits of flags are the two check boxes: 0 is neither, 1
                    // interlaced, 2 noCache, 3 both.
                    choices.interlaced = flags & 1;
                    choices.noCache = flags & 2;
                    // settings is global, so without this reset a combination would start from the
                    // choices of the one before it.
                    settings = Settings{320, 200, 32, -1, 44100, 0, 0};
                    WindowRecord dialog{};
                    dialog.dialogProc = configDialogProc;
                    dialog.dialog = dialogResources[0];
                    configDialogProc(&dialog, WM_INITDIALOG, 0, 0);
                    for (int id : dialogChoiceClicks(choices)) {
                        // A negative index means that the template has no such control; the
                        // assertion stops the test before the index is used.
                        int index = dialogControlIndex(&dialog, id);
                        ASSERT_GE(index, 0) << id;
                        sendDialogCommand(&dialog, index);
                    }
                    SCOPED_TRACE(testing::Message() << mode[0] << "x" << mode[1] << "x" << bits << " " << rate
                                                    << " flags " << flags);
                    // The clicks hold choices only, no "ok" or "nop", so the dialog stays open and
                    // the settings must already be written by the clicks themselves.
                    EXPECT_FALSE(dialog.dialogEnded);
                    EXPECT_EQ(settings.width, mode[0]);
                    EXPECT_EQ(settings.height, mode[1]);
                    EXPECT_EQ(settings.bitsPerPixel, bits);
                    EXPECT_EQ(settings.mixRate, rate);
                    EXPECT_EQ(settings.interlaced != 0, choices.interlaced);
                    // The sense is reversed: saveAll starts at -1 (on), and noCache means that its
                    // box was clicked off, to 0.
                    EXPECT_EQ(settings.saveAll == 0, choices.noCache);
                }
}

}  // namespace
