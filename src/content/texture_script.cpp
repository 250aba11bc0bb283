// The texture script: the 28 textures of bank slots 0-27. One line per step:
// slot, operation, target layer, then the arguments in the operation's order.
// Colours are 0xRRGGBB, R(x) is the float x; compose lists enable0-3, mode0-3,
// weight0-3, gainR, gainG, gainB, contrast (256 = 1.0 for weights, gains and
// contrast; values of disabled layers are carried but unused).
//
// The scenes use the textures by slot number: the order and the images are
// fixed. Texture 17, 18, 25, 26 and 27 draw text blocks 0-4.
#include "content/texture_script.h"

#include <bit>

static constexpr uint32_t R(float value) { return std::bit_cast<uint32_t>(value); }

// clang-format off
constexpr TextureStep textureScript[] = {
    // 0: embossed cells over blue clouds, multiplied by a sine field
    {0, opCellNoise, 0, {0xFFFFFF, 0x000000, 26, 10, R(3.24f), R(1.12f)}},
    {0, opEmboss, 0, {}},
    {0, opCloudNoise, 1, {0x0000FF, 0x005068, 0xFFFFFF, 0x509080, 64, 32, 16, 8, R(1), R(0.6f), R(0.4f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {0, opSineField, 2, {R(64), R(128), R(64), R(32), R(128), R(64), 0xFFFFFF}},
    {0, opCompose, 4, {1, 1, 1, 0, 0, 0, 1, 0, 256, 153, 256, 0, 256, 256, 256, 256}},

    // 1: a soft dot tiled 8x8 times a sine field
    {1, opFlare, 0, {256, 128, 128, R(0.00056f), R(1), 0xFFFFFF, R(0), R(0), 0x000000, R(0), R(0), R(0), 0x000000, R(0), R(0), 0x000000}},
    {1, opTile2x2, 0, {}},
    {1, opTile2x2, 0, {}},
    {1, opTile2x2, 0, {}},
    {1, opSineField, 1, {R(64), R(128), R(128), R(64), R(64), R(128), 0xFFFFFF}},
    {1, opCompose, 4, {1, 1, 0, 0, 0, 1, 1, 0, 256, 256, 256, 0, 256, 256, 256, 1024}},

    // 2: swirled orange clouds, grey clouds, a blurred checkerboard, embossed plasma
    {2, opCloudNoise, 0, {0xF17012, 0x005068, 0x221166, 0x509080, 64, 32, 16, 8, R(1), R(0.6f), R(0.4f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {2, opSwirl, 0, {R(3.3f)}},
    {2, opBoxBlur, 0, {R(2.3f)}},
    {2, opCloudNoise, 1, {0x808080, 0x005068, 0x221166, 0x509080, 32, 16, 128, 8, R(1), R(0.6f), R(0.4f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {2, opCheckerboard, 2, {0x284058, 0x888888, 128}},
    {2, opBoxBlur, 2, {R(2.3f)}},
    {2, opBoxBlur, 2, {R(2.7f)}},
    {2, opPlasma, 3, {123, 0xBB9944}},
    {2, opEmboss, 3, {}},
    {2, opHsvAdjust, 3, {R(0), R(1.4f), R(1)}},
    {2, opCompose, 4, {1, 1, 1, 1, 0, 0, 0, 0, 76, 102, 102, 35, 261, 261, 256, 368}},

    // 3: white flare with a faint ring and green-grey rays
    {3, opFlare, 0, {256, 128, 128, R(0.00175f), R(0.75f), 0xFFFFFF, R(0.0196f), R(0.6f), 0xFFFFFF, R(41.25f), R(4.5f), R(0.25f), 0x000000, R(15), R(0.4f), 0x7FA490}},
    {3, opCompose, 4, {1, 0, 0, 0, 0, 0, 1, 0, 256, 153, 256, 0, 204, 204, 204, 393}},

    // 4: fine sine field
    {4, opSineField, 0, {R(32), R(8), R(32), R(32), R(8), R(16), 0xFFFFFF}},
    {4, opCompose, 4, {1, 0, 0, 0, 0, 0, 1, 0, 256, 153, 256, 0, 256, 256, 256, 256}},

    // 5: coarse sine field
    {5, opSineField, 0, {R(64), R(64), R(64), R(32), R(64), R(64), 0xFFFFFF}},
    {5, opCompose, 4, {1, 0, 0, 0, 0, 0, 1, 0, 256, 153, 256, 0, 256, 256, 256, 256}},

    // 6: isometric cubes lit by a flare, over warped plasma and inverted cells
    {6, opIsoCubes, 0, {0x592642, 0xC0C0C0, 0x999999, 2, 2}},
    {6, opHsvAdjust, 0, {R(0), R(1), R(0.78f)}},
    {6, opFlare, 1, {256, 128, 128, R(0.00175f), R(0.75f), 0xFFFFAA, R(0.02f), R(0.6f), 0xFFFFFF, R(41.25f), R(4.5f), R(0), 0xFF3311, R(3), R(0.4f), 0x7FA490}},
    {6, opPlasma, 2, {2000, 0xFF8040}},
    {6, opPlasmaWarp, 2, {R(256), R(33.3f)}},
    {6, opBoxBlur, 2, {R(3.9f)}},
    {6, opHsvAdjust, 2, {R(0), R(0.68f), R(1)}},
    {6, opCellNoise, 3, {0xFFFFFF, 0x808080, 17, 7, R(1.6f), R(1.6f)}},
    {6, opInvert, 3, {}},
    {6, opCompose, 4, {1, 1, 1, 1, 0, 1, 0, 1, 256, 256, 256, 256, 261, 266, 266, 321}},

    // 7: warm flare with a red ring
    {7, opFlare, 0, {256, 128, 128, R(0.00175f), R(0.75f), 0xFFFFAA, R(0.03f), R(0.6f), 0xFFFFFF, R(41.25f), R(4.5f), R(0.25f), 0xFF3311, R(15), R(0.4f), 0x7FA490}},
    {7, opCompose, 4, {1, 0, 0, 0, 0, 0, 1, 0, 256, 222, 256, 184, 256, 256, 256, 309}},

    // 8: warped, swirled clouds with a cyan flare and a blurred checkerboard
    {8, opCloudNoise, 0, {0xB65C5B, 0x008000, 0xBDBC5E, 0x683C34, 64, 64, 16, 16, R(0.873f), R(0.36f), R(0.298f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {8, opSineWarp, 0, {R(128), R(128), R(32), R(64), R(64), R(128), R(8.81f)}},
    {8, opContrastBrightness, 0, {501, 0}},
    {8, opSwirl, 0, {R(1.3f)}},
    {8, opFlare, 1, {256, 128, 128, R(0.00273f), R(0.87f), 0x90D9DB, R(0.0208f), R(0.46f), 0xFCEB87, R(54), R(9), R(0), 0x1B4AE9, R(11.25f), R(0.15f), 0x5BA4DB}},
    {8, opCheckerboard, 2, {0x284058, 0x888888, 64}},
    {8, opBoxBlur, 2, {R(2.7f)}},
    {8, opCompose, 4, {1, 1, 1, 0, 0, 0, 0, 0, 256, 69, 102, 0, 189, 153, 153, 309}},

    // 9: banded clouds over a blue plasma, masked by a sine field
    {9, opCloudNoise, 0, {0x053F83, 0xC29E61, 0xFD75FF, 0x5C6FAE, 64, 64, 8, 8, R(0.847f), R(0.483f), R(0.279f), R(0.131f), 0, 1, R(1.22f), R(3.59f), R(4.59f), R(0)}},
    {9, opPlasma, 1, {1, 0x0000A0}},
    {9, opContrastBrightness, 1, {256, 15}},
    {9, opSineField, 2, {R(16), R(128), R(16), R(64), R(16), R(16), 0xFFFFFF}},
    {9, opCompose, 4, {1, 1, 1, 0, 0, 0, 1, 1, 128, 76, 256, 256, 204, 204, 199, 256}},

    // 10: two warped plasmas, blue and orange
    {10, opPlasma, 1, {256, 0x004080}},
    {10, opPlasmaWarp, 1, {R(192), R(51.2f)}},
    {10, opPlasma, 2, {2000, 0xFF8040}},
    {10, opPlasmaWarp, 2, {R(256), R(33.3f)}},
    {10, opBoxBlur, 2, {R(3.9f)}},
    {10, opCompose, 4, {0, 1, 1, 0, 0, 0, 0, 1, 256, 58, 51, 256, 312, 322, 312, 256}},

    // 11: texture 0 with its clouds turned by 112 degrees of hue
    {11, opCellNoise, 0, {0xFFFFFF, 0x000000, 26, 10, R(3.24f), R(1.12f)}},
    {11, opEmboss, 0, {}},
    {11, opCloudNoise, 1, {0x0000FF, 0x005068, 0xFFFFFF, 0x509080, 64, 32, 16, 8, R(1), R(0.6f), R(0.4f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {11, opHsvAdjust, 1, {R(112), R(1), R(1)}},
    {11, opSineField, 2, {R(64), R(128), R(64), R(32), R(128), R(64), 0xFFFFFF}},
    {11, opCompose, 4, {1, 1, 1, 0, 0, 0, 1, 0, 256, 153, 256, 0, 256, 256, 256, 256}},

    // 12: a bright ring on black
    {12, opFlare, 0, {256, 128, 128, R(0.007f), R(1), 0x000002, R(0), R(0), 0x000000, R(54.75f), R(5.85f), R(1), 0xFFFFFF, R(0), R(0), 0x000000}},
    {12, opContrastBrightness, 0, {1024, 256}},
    {12, opCheckerboard, 1, {0x000000, 0x000000, 64}},
    {12, opGaussianBlur, 1, {R(6.7f)}},
    {12, opCompose, 4, {1, 1, 0, 0, 0, 0, 1, 0, 230, 256, 256, 0, 256, 256, 256, 256}},

    // 13: the clouds of texture 2 with an embossed plasma, displaced by an inverted sine field
    {13, opCloudNoise, 0, {0xF17012, 0x005068, 0x221166, 0x509080, 64, 32, 16, 8, R(1), R(0.6f), R(0.4f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {13, opSwirl, 0, {R(3.3f)}},
    {13, opBoxBlur, 0, {R(2.3f)}},
    {13, opCloudNoise, 1, {0x808080, 0x005068, 0x221166, 0x509080, 32, 16, 128, 8, R(1), R(0.6f), R(0.4f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {13, opPlasma, 2, {264, 0xD2C12D}},
    {13, opEmboss, 2, {}},
    {13, opSineField, 3, {R(128), R(128), R(128), R(128), R(128), R(128), 0xFFFFFF}},
    {13, opInvert, 3, {}},
    {13, opCompose, 4, {1, 1, 1, 1, 0, 0, 0, 1, 256, 256, 256, 256, 209, 189, 179, 256}},

    // 14: sine field and warped grey clouds masked by an inverted glow
    {14, opSineField, 0, {R(128), R(128), R(64), R(64), R(32), R(128), 0xFFFFFF}},
    {14, opCloudNoise, 1, {0xA165D1, 0x102E08, 0xCB33E6, 0x8469C2, 128, 64, 32, 16, R(0.882f), R(0.434f), R(0.238f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {14, opSineWarp, 1, {R(128), R(32), R(32), R(32), R(32), R(32), R(10)}},
    {14, opGreyscale, 1, {}},
    {14, opFlare, 2, {256, 128, 128, R(0.00035f), R(1), 0xFFFFFF, R(0), R(0), 0x464660, R(0), R(15), R(0), 0x464660, R(0), R(0), 0x464660}},
    {14, opInvert, 2, {}},
    {14, opCompose, 4, {1, 1, 1, 0, 0, 0, 1, 1, 204, 204, 256, 256, 256, 256, 256, 321}},

    // 15: hue-turned warped clouds multiplied by embossed, blurred, swirled clouds
    {15, opCloudNoise, 0, {0xACE9D6, 0x800080, 0x6D55B7, 0x4DF026, 128, 64, 32, 16, R(0.881f), R(0.552f), R(0.22f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {15, opSineWarp, 0, {R(64), R(128), R(128), R(32), R(64), R(32), R(16.7f)}},
    {15, opContrastBrightness, 0, {829, 0}},
    {15, opHsvAdjust, 0, {R(115), R(1), R(1)}},
    {15, opCloudNoise, 1, {0x78A3BC, 0x3FA41F, 0x6E4837, 0x3EB79F, 64, 64, 32, 8, R(0.908f), R(0.341f), R(0.232f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {15, opPlasmaWarp, 1, {R(192), R(256)}},
    {15, opContrastBrightness, 1, {829, 102}},
    {15, opSwirl, 1, {R(2)}},
    {15, opEmboss, 1, {}},
    {15, opGaussianBlur, 1, {R(16.6f)}},
    {15, opHsvAdjust, 1, {R(68.4f), R(1), R(1)}},
    {15, opCompose, 4, {1, 1, 0, 0, 0, 1, 0, 0, 256, 256, 0, 256, 220, 256, 250, 256}},

    // 16: green-gold clouds times an embossed inverted plasma, masked by a sine field
    {16, opCloudNoise, 0, {0x008040, 0xC0C0C0, 0xE2D31D, 0x804040, 64, 32, 64, 128, R(0.6f), R(0.7f), R(0.4f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {16, opPlasma, 1, {100, 0xFFFFFF}},
    {16, opInvert, 1, {}},
    {16, opEmboss, 1, {}},
    {16, opSineField, 2, {R(128), R(128), R(128), R(128), R(128), R(128), 0xFFFFFF}},
    {16, opCompose, 4, {1, 1, 1, 0, 0, 1, 1, 0, 256, 256, 256, 256, 317, 271, 271, 256}},

    // 17: text block 0
    {17, opDrawText, 0, {0}},
    {17, opBoxBlur, 0, {R(1.75f)}},
    {17, opCompose, 4, {1, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, 256, 256, 256, 256}},

    // 18: text block 1, dimmed
    {18, opDrawText, 0, {1}},
    {18, opBoxBlur, 0, {R(1.75f)}},
    {18, opCompose, 4, {1, 0, 0, 0, 0, 0, 0, 0, 108, 0, 0, 0, 256, 256, 256, 256}},

    // 19: grey clouds and an inverted sine field, hard contrast
    {19, opCloudNoise, 0, {0xC0C0C0, 0x808080, 0x808080, 0xFFFFFF, 64, 64, 8, 8, R(0.836f), R(0.608f), R(0.275f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {19, opSineField, 1, {R(16), R(16), R(128), R(64), R(16), R(32), 0xC0C0C0}},
    {19, opInvert, 1, {}},
    {19, opCompose, 4, {1, 1, 0, 0, 0, 0, 1, 0, 153, 102, 256, 0, 256, 256, 256, 1024}},

    // 20: plain white
    {20, opCheckerboard, 0, {0xFFFFFF, 0xFFFFFF, 64}},
    {20, opCompose, 4, {1, 0, 0, 0, 0, 1, 1, 0, 256, 256, 256, 0, 256, 256, 256, 1024}},

    // 21: a plasma tiled 4x4 over blue-yellow clouds
    {21, opPlasma, 0, {0, 0xFFFFFF}},
    {21, opTile2x2, 0, {}},
    {21, opTile2x2, 0, {}},
    {21, opCloudNoise, 1, {0x0080FF, 0x8080FF, 0xFFFF00, 0xA12FD1, 64, 64, 16, 8, R(0.733f), R(0.311f), R(0.279f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {21, opCompose, 4, {1, 1, 0, 0, 0, 0, 0, 0, 158, 256, 0, 0, 256, 256, 256, 256}},

    // 22: a dim checkerboard
    {22, opCheckerboard, 0, {0x000000, 0xFFFFFF, 64}},
    {22, opCompose, 4, {1, 1, 0, 0, 0, 0, 0, 0, 161, 256, 0, 0, 255, 255, 255, 255}},

    // 23: embossed grey clouds and plasma, a sine mask, clouds seen through the bumps
    {23, opCloudNoise, 0, {0x1A8F8D, 0x113989, 0x0DCB86, 0x50C7A8, 64, 32, 32, 8, R(0.747f), R(0.596f), R(0.256f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {23, opGreyscale, 0, {}},
    {23, opEmboss, 0, {}},
    {23, opPlasma, 1, {264, 0xFFFFFF}},
    {23, opEmboss, 1, {}},
    {23, opSineField, 2, {R(128), R(128), R(64), R(128), R(64), R(128), 0x98D5CC}},
    {23, opGreyscale, 2, {}},
    {23, opContrastBrightness, 2, {49, 0}},
    {23, opCloudNoise, 3, {0x3E5D9F, 0xD6E5EB, 0x5A91AD, 0x04A582, 128, 64, 32, 8, R(0.641f), R(0.4f), R(0.207f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {23, opCompose, 4, {1, 1, 1, 1, 0, 0, 1, 3, 204, 256, 102, 256, 179, 209, 240, 419}},

    // 24: texture 21 untiled and darker
    {24, opPlasma, 0, {0, 0xFFFFFF}},
    {24, opCloudNoise, 1, {0x0080FF, 0x8080FF, 0xFFFF00, 0xA12FD1, 64, 64, 16, 8, R(0.733f), R(0.311f), R(0.279f), R(0), 0, 0, R(0), R(0), R(0), R(0)}},
    {24, opCompose, 4, {1, 1, 0, 0, 0, 0, 0, 0, 158, 256, 0, 0, 194, 194, 194, 256}},

    // 25: text block 2, strongly blurred and faint
    {25, opDrawText, 0, {2}},
    {25, opBoxBlur, 0, {R(4)}},
    {25, opCompose, 4, {1, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 256, 256, 256, 256}},

    // 26: text block 3
    {26, opDrawText, 0, {3}},
    {26, opBoxBlur, 0, {R(1.75f)}},
    {26, opCompose, 4, {1, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 256, 256, 256, 256}},

    // 27: text block 4
    {27, opDrawText, 0, {4}},
    {27, opBoxBlur, 0, {R(1.75f)}},
    {27, opCompose, 4, {1, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 256, 256, 256, 256}},

    {-1, 0, 0, {}},
};
// clang-format on

static_assert(sizeof textureScript / sizeof textureScript[0] == textureScriptSteps);

namespace {

// The words of a step's arguments that the packed form keeps.
constexpr int32_t keptArgs(const TextureStep& step) {
    int32_t count = maxStepArgs;
    while (count > 0 && step.args[count - 1] == 0) --count;
    return count;
}

// The packed form implies the slots: 0 first, the next one after each
// compose, and the end marker last; an opcode and its layer share a byte.
// A table of another shape does not compile.
constexpr bool packable() {
    int32_t slot = 0;
    for (int32_t i = 0; i + 1 < textureScriptSteps; ++i) {
        if (textureScript[i].slot != slot || textureScript[i].opcode >= 32 || textureScript[i].layer >= 8) return false;
        if (textureScript[i].opcode == opCompose) ++slot;
    }
    const TextureStep& end = textureScript[textureScriptSteps - 1];
    return end.slot == -1 && end.opcode == 0 && end.layer == 0 && keptArgs(end) == 0;
}
static_assert(packable());

constexpr int32_t packedWordCount() {
    int32_t words = 0;
    for (int32_t i = 0; i + 1 < textureScriptSteps; ++i) words += keptArgs(textureScript[i]);
    return words;
}

struct PackedScript {
    uint8_t operations[textureScriptSteps - 1];  // opcode | layer << 5
    uint8_t counts[textureScriptSteps - 1];
    uint32_t words[packedWordCount()];
};

constexpr PackedScript packScript() {
    PackedScript packed{};
    uint32_t* word = packed.words;
    for (int32_t i = 0; i + 1 < textureScriptSteps; ++i) {
        const TextureStep& step = textureScript[i];
        int32_t count = keptArgs(step);
        packed.operations[i] = uint8_t(step.opcode | step.layer << 5);
        packed.counts[i] = uint8_t(count);
        for (int32_t k = 0; k < count; ++k) *word++ = step.args[k];
    }
    return packed;
}

// Only this packed form is in the program; the table above is for the
// compiler and the tests.
constexpr PackedScript packedScript = packScript();

}  // namespace

void expandTextureScript(TextureStep* steps) {
    const uint32_t* word = packedScript.words;
    int32_t slot = 0;
    for (int32_t i = 0; i + 1 < textureScriptSteps; ++i) {
        TextureStep& step = steps[i];
        step = TextureStep{};
        step.slot = slot;
        step.opcode = packedScript.operations[i] & 31;
        step.layer = packedScript.operations[i] >> 5;
        for (int32_t k = 0; k < packedScript.counts[i]; ++k) step.args[k] = *word++;
        if (step.opcode == opCompose) ++slot;
    }
    steps[textureScriptSteps - 1] = TextureStep{-1, 0, 0, {}};
}
