// Names for the texture bank's slots (texgen/bank.h): what the texture
// script (content/texture_script.cpp) makes in each, so that the scenes and
// the renderer read textureSlots[slotGoldClouds] rather than a bare index.
// The order is fixed by the script and the cache files (NN.tga); slots
// 28..31 hold only hand-placed files and no scene reads them.
#pragma once

enum TextureSlot : int {
    slotWaterCells = 0,       // embossed cells over blue clouds times a sine field: the water planes
    slotSoftDots = 1,         // a soft dot tiled 8x8 times a sine field
    slotOrangeClouds = 2,     // swirled orange clouds, grey clouds, a blurred checkerboard, plasma
    slotWhiteFlare = 3,       // white flare with a faint ring and green-grey rays
    slotFineSine = 4,         // fine sine field
    slotCoarseSine = 5,       // coarse sine field
    slotLitCubes = 6,         // isometric cubes lit by a flare
    slotWarmFlare = 7,        // warm flare with a red ring
    slotCyanClouds = 8,       // warped, swirled clouds with a cyan flare
    slotBandedClouds = 9,     // banded clouds over a blue plasma, masked by a sine field
    slotTwoPlasmas = 10,      // two warped plasmas, blue and orange
    slotHueTurnedCells = 11,  // slot 0 with its clouds turned by 112 degrees of hue
    slotBrightRing = 12,      // a bright ring on black; the emblem is baked into it at start-up
    slotDisplacedClouds = 13, // slot 2's clouds with an embossed plasma, displaced
    slotGlowMask = 14,        // sine field and grey clouds under an inverted glow: the darkening bars
    slotHueClouds = 15,       // hue-turned warped clouds times embossed swirled clouds
    slotGoldClouds = 16,      // green-gold clouds times an embossed inverted plasma
    slotTextBlock0 = 17,      // text block 0: the first caption line
    slotTextBlock1 = 18,      // text block 1, dimmed: the second caption line
    slotContrastMask = 19,    // grey clouds and an inverted sine field, hard contrast
    slotWhite = 20,           // plain white
    slotTiledPlasma = 21,     // a plasma tiled 4x4 over blue-yellow clouds
    slotDimChecker = 22,      // a dim checkerboard
    slotBumpyClouds = 23,     // embossed grey clouds and plasma, clouds seen through the bumps
    slotDarkPlasma = 24,      // slot 21 untiled and darker
    slotFaintText = 25,       // text block 2, strongly blurred and faint
    slotTextBlock3 = 26,      // text block 3
    slotTextBlock4 = 27,      // text block 4
};
