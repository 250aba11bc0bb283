// The built-in texture script, the interpreter and the progress display.
#include "texgen/script.h"
#include "base/crc32.h"
#include "base/frame.h"
#include "base/job_pool.h"
#include "texgen/bank.h"
#include "texgen/script.h"
#include "texgen_fixture.h"
#include "texture_crc_table.h"
#include "texgen/texmath.h"
#include "texgen/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The pointers lead into textureScript itself and keep table order, so an index in the result is
// the step's position within its texture. A slot the script lacks gives an empty vector, which the
// tests below would index without checking.
std::vector<const TextureStep*> stepsOf(int slot) {
    std::vector<const TextureStep*> steps;
    for (const TextureStep* s = textureScript; s->slot >= 0; ++s)
        if (s->slot == slot) steps.push_back(s);
    return steps;
}

// The slot is left out on purpose, so steps of two different textures can be equal. All argument
// words are compared as raw bits, including those past the operation's argCount, which the
// Structure test requires to be zero.
bool sameStep(const TextureStep* a, const TextureStep* b) {
    return a->opcode == b->opcode && a->layer == b->layer && memcmp(a->args, b->args, sizeof a->args) == 0;
}

TEST(TextureScript, Structure) {
    int expectedSlot = 0;
    const TextureStep* s = textureScript;
    while (s->slot >= 0) {
        ASSERT_EQ(s->slot, expectedSlot) << "textures are in slot order";
        // The inner loop walks one texture and ends only at its compose step. A texture without
        // one runs into the next slot number or the end marker and fails the slot check.
        for (;; ++s) {
            ASSERT_EQ(s->slot, expectedSlot);
            ASSERT_LT(s->opcode, textureOpcodeCount);
            const TextureOperation& op = textureOperations[s->opcode];
            ASSERT_NE(op.run, nullptr) << "slot " << s->slot << ": unassigned opcode " << int(s->opcode);
            ASSERT_LT(s->layer, 5);
            for (int i = op.argCount; i < maxStepArgs; ++i)
                ASSERT_EQ(s->args[i], 0u) << op.name << " of slot " << s->slot << " has words past its arguments";
            if (s->opcode == opCompose) {
                ASSERT_EQ(s->layer, 4);
                // Stepping past the compose first leaves s on the next texture's first step or on
                // the end marker, which is what the outer condition reads.
                ++s;
                break;
            }
            ASSERT_NE(s->layer, 4) << "only compose targets layer 4";
        }
        ++expectedSlot;
    }
    EXPECT_EQ(expectedSlot, 28);
    // s rests on the end marker here, so the + 1 counts the marker as part of textureScriptSteps.
    EXPECT_EQ(s - textureScript + 1, textureScriptSteps);
}

TEST(TextureScript, PackedFormExpandsToTheTable) {
    // The program runs the expansion, not the table: every word of every
    // step, the implied slots and the end marker must come back. The buffer
    // starts dirty so that a word the expansion fails to write shows.
    std::vector<TextureStep> expanded(textureScriptSteps);
    memset(expanded.data(), 0xA5, expanded.size() * sizeof(TextureStep));
    expandTextureScript(expanded.data());
    for (int i = 0; i < textureScriptSteps; ++i) {
        ASSERT_EQ(expanded[i].slot, textureScript[i].slot) << "step " << i;
        ASSERT_TRUE(sameStep(&expanded[i], &textureScript[i])) << "step " << i << " of slot " << textureScript[i].slot;
    }
}

TEST(TextureScript, SharedRecipes) {
    // Textures 0 and 11 differ only in the hsvAdjust of their layer 1.
    std::vector<const TextureStep*> t0 = stepsOf(0), t11 = stepsOf(11);
    ASSERT_EQ(t11.size(), t0.size() + 1);
    ASSERT_EQ(t11[3]->opcode, opHsvAdjust);
    EXPECT_EQ(t11[3]->layer, 1);
    // Arguments are stored as 32-bit words; a float argument is the same bits read back as a
    // float.
    EXPECT_EQ(std::bit_cast<float>(t11[3]->args[0]), 112.0f);
    // With the extra step gone, both lists have the same length and line up index by index.
    t11.erase(t11.begin() + 3);
    for (size_t i = 0; i < t0.size(); ++i) EXPECT_TRUE(sameStep(t0[i], t11[i])) << i;
    // Textures 2 and 13 share their first four steps.
    std::vector<const TextureStep*> t2 = stepsOf(2), t13 = stepsOf(13);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sameStep(t2[i], t13[i])) << i;
    EXPECT_FALSE(sameStep(t2[4], t13[4]));
}

// One bank generated from the built-in script, shared by the tests below.
class GeneratedBank : public ::testing::Test {
protected:
    static TestBank* bank;
    static uint32_t framesShown;
    static uint16_t wordAfterGeneration;
    static void SetUpTestSuite() {
        bank = new TestBank;
        textureJob.progressCount = 0;
#if KELVARIN_HARDWARE_EXTENDED
        // Generated at a double's precision, as Windows starts its threads:
        // the checksums below hold only when the interpreter sets the
        // extended precision itself, and it gives the caller's word back.
        uint16_t callerWord = x87ControlWord();
        setX87ControlWord(uint16_t((callerWord & ~x87PrecisionMask) | 0x0200));
        generateTextures();
        wordAfterGeneration = x87ControlWord();
        setX87ControlWord(callerWord);
#else
        generateTextures();
#endif
        framesShown = textureJob.progressCount;
    }
    static void TearDownTestSuite() {
        delete bank;
        bank = nullptr;
    }
    static const uint32_t* slot(int i) { return textureSlots[i]; }
};
TestBank* GeneratedBank::bank;
uint32_t GeneratedBank::framesShown;
uint16_t GeneratedBank::wordAfterGeneration;

#if KELVARIN_HARDWARE_EXTENDED
TEST_F(GeneratedBank, GenerationGivesTheCallersPrecisionBack) {
    EXPECT_EQ(wordAfterGeneration & x87PrecisionMask, 0x0200);
}
#endif

TEST_F(GeneratedBank, GenerationLeavesTheArenaAndFlags) {
    EXPECT_EQ(workArena.next, bank->arenaStart) << "the working set is handed back";
    // One frame for each of the 28 textures, one for the end marker and a last one: 28 + 2 = 30.
    EXPECT_EQ(framesShown, 30u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(textureToWrite[i], i < 28) << i;
    for (int i = 0; i < 32; ++i) {
        bool alphaClear = true, allZero = true;
        for (int t = 0; t < layerTexels; ++t) alphaClear &= slot(i)[t] >> 24 == 0, allZero &= slot(i)[t] == 0;
        EXPECT_TRUE(alphaClear) << i;
        // Slots 28 to 31 have no steps in the script, so they keep the zeros TestBank filled them
        // with.
        EXPECT_EQ(allZero, i >= 28) << i;
    }
}

TEST_F(GeneratedBank, SineFieldTexturesAreTheFieldItself) {
    // The layers must point at memory of their own again, since generation has given its arena
    // space back. The bank's slots are not touched by this.
    bindTestWorkingSet();
    for (int t : {4, 5}) {
        const TextureStep* field = stepsOf(t)[0];
        // Only the texture's first step is run, into layer 0. Equality with the finished slot
        // shows that the remaining steps and the compose leave the field unchanged.
        textureOperations[field->opcode].run(&textureLayers[0], field->args);
        EXPECT_EQ(memcmp(layer(0), slot(t), layerBytes), 0) << t;
    }
}

TEST_F(GeneratedBank, WhiteAndScaledTextures) {
    for (int t = 0; t < layerTexels; ++t) ASSERT_EQ(slot(20)[t], 0xFFFFFFu);
    // Texture 12's second layer is black, so the texture is its first layer
    // scaled by 230/256.
    bindTestWorkingSet();
    std::vector<const TextureStep*> steps = stepsOf(12);
    for (int i = 0; i < 2; ++i) textureOperations[steps[i]->opcode].run(&textureLayers[0], steps[i]->args);
    for (int t = 0; t < layerTexels; ++t) {
        uint32_t c = layer(0)[t];
        // The product is taken before the shift and the fraction is dropped: a channel of 255
        // gives 255 * 230 = 58650, and 58650 >> 8 = 229.
        ASSERT_EQ(slot(12)[t], packRgb(redOf(c) * 230 >> 8, greenOf(c) * 230 >> 8, blueOf(c) * 230 >> 8)) << t;
    }
}

// The CRC-32 of every generated texture, against the reviewed table in
// texture_crc32.txt ("slot crc" per line). `texdump --crc` prints the
// table of the current build; on a mismatch the actual table is written
// next to the test binary.
TEST_F(GeneratedBank, TextureChecksums) {
    std::map<int, std::string> expected = readTextureCrcTable(KLV_SOURCE_DIR "/tests/texgen/texture_crc32.txt");
    ASSERT_FALSE(expected.empty()) << "texture_crc32.txt missing";
    std::string actualTable;
    bool same = true;
    for (int i = 0; i < 28; ++i) {
        char crc[16];
        snprintf(crc, sizeof crc, "%08x", unsigned(crc32Update(0, slot(i), textureSlotBytes)));
        actualTable += std::to_string(i) + " " + crc + "\n";
        EXPECT_EQ(expected[i], crc) << "texture " << i;
        same &= expected[i] == crc;
    }
    if (!same) std::ofstream(KLV_BINARY_DIR "/texture_crc32.actual.txt") << actualTable;
}

TEST(Interpreter, RecordsEndAtTheirComposeOrAtTheNextSlot) {
    TestBank bank;
    const TextureStep script[] = {
        {3, opCheckerboard, 0, {0x111111, 0x111111, 64}},  // no compose: slot 3 keeps its texels
        {5, opCheckerboard, 1, {0x222222, 0x222222, 64}},
        {5, opCompose, 4, {0, 1, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 256, 256, 256, 256}},
        {-1, 0, 0, {}},
    };
    textureSlots[3][0] = 0xABCDEF;
    textureJob.progressCount = 0;
    runTextureScript(script);
    EXPECT_EQ(textureSlots[3][0], 0xABCDEFu);
    EXPECT_EQ(textureSlots[5][1000], 0x222222u);
    EXPECT_EQ(textureJob.progressCount, 4u);  // two records, the end marker, and the last frame
    EXPECT_EQ(workArena.next, bank.arenaStart);
}

// A texture the pool could not take (its jobs are full) is made by the script
// loop from cleared layers, also after the worker has made a pool texture in
// a job of its own: the second texture composes layer 1, which it never
// writes, so it is black only when nothing of the first is left there.
void noJob(void*) {}

TEST(Interpreter, ALoopTextureAfterAPoolTextureStartsFromClearedLayers) {
    TestBank bank;
    const TextureStep script[] = {
        {1, opCheckerboard, 1, {0x333333, 0x333333, 64}},
        {1, opCompose, 4, {0, 1, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 256, 256, 256, 256}},
        {2, opCheckerboard, 0, {0x111111, 0x111111, 64}},
        {2, opCompose, 4, {0, 1, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 256, 256, 256, 256}},
        {-1, 0, 0, {}},
    };
    static JobPool pool;  // the plan keeps a pointer to it past this test
    resetJobPool(pool);
    pool.releaseThreadMemory = releaseTextureThreadMemory;
    for (int32_t i = 0; i < maxPoolJobs - 1; ++i) ASSERT_GE(addPoolJob(pool, noJob, nullptr, 0), 0);
    addTextureJobs(script, pool, nullptr);  // slot 1 takes the last job, slot 2 finds none
    startJobPool(pool, 1);                   // the worker alone: it runs slot 1's job itself
    runTextureScript(script);
    finishJobPool(pool);
    EXPECT_EQ(textureSlots[1][1000], 0x333333u);
    EXPECT_EQ(textureSlots[2][1000], 0u);
    EXPECT_EQ(workArena.next, bank.arenaStart);
}

TEST(ProgressDisplay, ThirtyFramesWithTheirWidths) {
    bindTestWorkingSet();
    const uint32_t widths[30] = {10,  21,  32,  42,  53,  64,  74,  85,  96,  106, 117, 128, 138, 149, 160,
                                 170, 181, 192, 202, 213, 224, 234, 245, 256, 266, 277, 288, 298, 309, 320};
    textureJob.progressCount = 0;
    uint32_t* frame = textureWork.progressFrame;
    for (int step = 0; step < 31; ++step) {
        showProgress();
        ASSERT_EQ(renderTarget, frame);
        uint32_t width = step < 30 ? widths[step] : 320;  // later frames stay full
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                uint32_t expected = y < 190 || y > 194 ? 0 : x < int(width) ? 0xAAAAAA : 0x112233;
                ASSERT_EQ(frame[y * 320 + x], expected) << "frame " << step + 1 << " at " << x << "," << y;
            }
        // Nothing past the 320x200 frame is touched.
        ASSERT_EQ(frame[320 * 200], 0u);
    }
}

}  // namespace

// Registering during static initialisation puts the environment in place before the first test
// runs. GoogleTest owns the object and deletes it.
static const auto* headlessPlatform = ::testing::AddGlobalTestEnvironment(new HeadlessPlatform);
