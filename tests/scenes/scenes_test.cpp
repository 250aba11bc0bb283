// Scenes 0 and 1 step by step: the masks, the light bands and the flashes
// of the emblem intro, and the sparkle cloud of the tunnel flight.
#include "render/ops.h"
#include "scenes/scene_list.h"
#include "scenes/shared.h"
#include "scene_fixture.h"
#include "scenes/driver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies all 256 x 256 pixels by value, since a step fades the slot in place and the test needs
// the earlier picture.
std::vector<uint32_t> slotCopy(int slot) { return std::vector<uint32_t>(textureSlots[slot], textureSlots[slot] + 65536); }

}  // namespace

TEST(EmblemIntro, MasksStayDuringOrderZeroAndFadeOneStepPerTickFromOrderOne) {
    prepareScenes();
    textureSlots[20][0] = 0x01FF0302;
    // The low byte rises with the column from 80 hex, so column 127 holds FF and fades to FD in
    // two steps, while column 0 goes from 80 to 7E.
    for (int i = 0; i < 65536; ++i) textureSlots[19][i] = 0x02010080 + uint32_t(i & 0xFF);
    std::vector<uint32_t> mask = slotCopy(19), corner = slotCopy(20);

    setClock(0, 40);
    stepScene0();
    EXPECT_EQ(slotCopy(19), mask);
    EXPECT_EQ(slotCopy(20), corner);

    setClock(1, 10);
    stepScene0();
    stepScene0();
    const uint32_t* m = textureSlots[19];
    EXPECT_EQ(m[0], 0x0000007Eu);          // 02 01 00 80, twice one lower, held at 0
    EXPECT_EQ(m[127 * 256 + 127], 0x000000FDu);
    EXPECT_EQ(m[128], mask[128]);          // outside the 128 x 128 block
    EXPECT_EQ(m[128 * 256], mask[128 * 256]);
    const uint32_t* c = textureSlots[20];
    // All four pixels of the 2 x 2 block take the faded value of pixel 0: 01 FF 03 02 becomes 00
    // FD 01 00, with the first byte held at 0.
    for (int i : {0, 1, 256, 257}) EXPECT_EQ(c[i], 0x00FD0100u) << i;
    EXPECT_EQ(c[2], corner[2]);
}

TEST(EmblemIntro, PlaneFlashesWithASineEnvelopeInThePulseWindows) {
    prepareScenes();
    struct Case {
        uint32_t row;
        // The levels fit 255 * sin(p * 3.14 / 20) with the fraction dropped, where p is the row
        // minus 55 or minus 110: p = 1 gives 39, 10 gives 254, 17 gives 116 and 19 gives 40. Using
        // 3.14 for pi is why the two ends differ by one and the peak stays below 255.
        int32_t flash;
    } cases[] = {{55, 0}, {56, 39}, {65, 254}, {74, 40}, {75, 0}, {110, 0}, {111, 39}, {120, 254}, {127, 116}};
    for (const Case& c : cases) {
        setClock(0, c.row);
        stepScene0();
        EXPECT_EQ(emblemIntro.flashLevel, c.flash) << "row " << c.row;
    }
}

TEST(EmblemIntro, BandsAddTheirColourAndJumpWhenTheirPositionTurnsNegative) {
    prepareScenes();
    // The bands are shared state, so they are put back right after the drawing, before a failing
    // check could leave the test early.
    EmblemIntroState saved = emblemIntro;
    for (LightBand& band : emblemIntro.bands) band = {0, 50.0f, 0.0f, 0};
    emblemIntro.bands[0] = {0x10203040, 10.7f, 0.0f, 2};   // lines 11 and 12
    emblemIntro.bands[1] = {0xF0F0F0F0, -3.5f, 0.0f, 2};   // (-3 + 1) mod 2^32 mod 200 = 94: lines 94, 95
    emblemIntro.bands[2] = {0x20202020, 198.2f, 0.0f, 3};  // 199, then 0 and 1
    emblemIntro.bands[3] = {0x10203040, 11.0f, 0.0f, 1};   // line 12 again
    for (int i = 0; i < 64000; ++i) renderTarget[i] = 0x20202020;
    drawLightBands();
    emblemIntro = saved;
    auto line = [](int y) { return renderTarget[y * 320 + 160]; };
    EXPECT_EQ(line(10), 0x20202020u);
    EXPECT_EQ(line(11), 0x30405060u);
    EXPECT_EQ(line(12), 0x406080A0u);
    EXPECT_EQ(line(13), 0x20202020u);
    EXPECT_EQ(line(94), 0xFFFFFFFFu);  // saturating, alpha included
    EXPECT_EQ(line(95), 0xFFFFFFFFu);
    EXPECT_EQ(line(0), 0x40404040u);
    EXPECT_EQ(line(1), 0x40404040u);
    EXPECT_EQ(line(199), 0x40404040u);
    EXPECT_EQ(line(198), 0x20202020u);
    EXPECT_EQ(line(2), 0x20202020u);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(renderTarget[11 * 320 + x], 0x30405060u) << x;
}

TEST(TunnelFlight, SparklesStrobeFromOrderFiveRow65AndStayFromOrderSix) {
    prepareScenes();
    cloudVisible = 0;
    setClock(5, 64);
    stepScene1();
    EXPECT_EQ(cloudVisible, 0);

    // Row 66 reads bit 2 of the strobe counter, which counts these steps:
    // four steps on, four off, in some phase.
    setClock(5, 66);
    std::vector<int> seen;
    for (int i = 0; i < 16; ++i) {
        stepScene1();
        seen.push_back(cloudVisible);
    }
    bool matchesAPhase = false;
    // The strobe counter's start depends on the steps run before, so any of the eight phases is
    // accepted. Sixteen steps cover two full periods; phase 6, for example, gives two on, four
    // off, four on, four off, two on.
    for (int phase = 0; phase < 8; ++phase) {
        bool all = true;
        for (int i = 0; i < 16; ++i) all = all && seen[i] == (((phase + i) >> 2) & 1);
        matchesAPhase = matchesAPhase || all;
    }
    EXPECT_TRUE(matchesAPhase);

    transitionFade = 77;
    setClock(6, 3);
    stepScene1();
    EXPECT_EQ(cloudVisible, 1);
    EXPECT_EQ(transitionFade, 0);
    EXPECT_EQ(tubeReverseRequest, 1);
}
