// The text blocks of the text textures: 8 lines of 16 characters, padded with
// spaces. The names are the show's own invention. 'q' draws a colon; a blank
// advances by the width of the glyph before it, so indentation depends on the
// last letter of the line above.
#include "content/text_blocks.h"

// clang-format off
const char textBlocks[textBlockCount][textBlockChars + 1] = {
    // 0: the makers, then the show (texture 17)
    "velmor          "
    "fensorq         "
    "kelvarin        "
    "tarvose         "
    "                "
    "                "
    "                "
    "                ",
    // 1: credits (texture 18)
    "code            "
    "msx             "
    "kelvarin        "
    "we are          "
    "lumivore        "
    "                "
    "                "
    "                ",
    // 2: the title alone (texture 25)
    "                "
    "                "
    "kelvarin        "
    "                "
    "                "
    "                "
    "                "
    "                ",
    // 3: greetings (texture 26)
    "nimbrel         "
    "saltcoil        "
    "  varnhollow    "
    "ostrafen        "
    "brumekin        "
    "tessaloft       "
    "  duneward      "
    "                ",
    // 4: greetings (texture 27)
    "hollowmere      "
    "lumivore        "
    " cindrake       "
    " palewick       "
    " morrowsel      "
    "skeldrift       "
    " vantorine      "
    "                ",
};
// clang-format on
