// Frame completion, the full-frame operations, the set-up tables, the random
// generator and the scatterers; and the vector kernels against the plain ones.
#include "render_fixture.h"

#include <cmath>

namespace {

using render_test::RendererTest;
using render_test::randomWords;

// The frame helpers take a bare pointer and a fixed length, so the buffer must hold at least 64000
// pixels, the 320 by 200 picture.
void fillFrame(uint32_t* frame, uint32_t value) {
    for (int i = 0; i < 64000; ++i) frame[i] = value;
}

bool frameIs(const uint32_t* frame, uint32_t value) {
    for (int i = 0; i < 64000; ++i)
        if (frame[i] != value) return false;
    return true;
}

TEST_F(RendererTest, FinishFrameBlendsPresentsAndSwaps) {
    // Both pointers are saved first because finishFrame exchanges the two globals. Afterwards only
    // these copies still tell which buffer was drawn and which was on show.
    uint32_t* drawn = renderTarget;
    uint32_t* shown = previousFrame;
    fillFrame(shown, 0xFFFFFFFF);
    fillFrame(drawn, 0);
    finishFrame();
    // (0 + 3 * 255) >> 2 in every byte, alpha included
    EXPECT_TRUE(frameIs(drawn, 0xBFBFBFBF));
    // The picture just blended becomes the one the next blend reads, and the old picture's memory
    // is the next one drawn into.
    EXPECT_EQ(previousFrame, drawn);
    EXPECT_EQ(renderTarget, shown);

    // an unrefreshed picture decays by 3/4 per frame, truncated per step
    const uint32_t decay[] = {0x8F8F8F8F, 0x6B6B6B6B, 0x50505050, 0x3C3C3C3C};
    for (uint32_t expected : decay) {
        // After a swap the target still holds an older picture. Clearing it makes the new share of
        // the blend 0, so only the old share is left: 3 * 0xBF = 573, and 573 >> 2 = 143 = 0x8F;
        // the next step gives 429 >> 2 = 107 = 0x6B.
        clearRenderTarget();
        finishFrame();
        EXPECT_TRUE(frameIs(previousFrame, expected)) << std::hex << expected;
    }
}

TEST_F(RendererTest, FinishFrameDoesNothingOnTheOffscreenBuffer) {
    // Different values go into the two buffers below, so a blend or an exchange of the pointers
    // would show up in either. The second swapRenderTarget further down takes the target off the
    // offscreen buffer again.
    swapRenderTarget();
    ASSERT_EQ(renderTarget, offscreenFrameHome);
    uint32_t* before = renderTarget;
    uint32_t* shown = previousFrame;
    fillFrame(renderTarget, 0x11223344);
    fillFrame(previousFrame, 0xFFFFFFFF);
    finishFrame();
    EXPECT_EQ(renderTarget, before);
    EXPECT_EQ(previousFrame, shown);
    EXPECT_TRUE(frameIs(renderTarget, 0x11223344));
    EXPECT_TRUE(frameIs(previousFrame, 0xFFFFFFFF));
    swapRenderTarget();
    EXPECT_NE(renderTarget, offscreenFrameHome);
}

// The weight t counts 256ths of the first picture, and the expected bytes follow b + floor((a - b)
// * t / 256). For a = 0, b = 255, t = 128 that is 255 + floor(-127.5) = 127 = 0x7F. Rounding down,
// not toward zero, is what makes both half-way cases give the same byte.
TEST_F(RendererTest, CrossFadeEndsAndMiddle) {
    struct Case {
        uint32_t a, b;
        int32_t t;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x12345678, 0x9ABCDEF0, 0, 0x9ABCDEF0},
        {0x12345678, 0x9ABCDEF0, 256, 0x12345678},
        {0x00000000, 0xFFFFFFFF, 128, 0x7F7F7F7F},
        {0xFFFFFFFF, 0x00000000, 128, 0x7F7F7F7F},
        {0xFF00FF00, 0x00FF00FF, 1, 0x00FE00FE},  // floor(-0.996) = -1, floor(0.996) = 0
    };
    for (const RenderKernels* kernels : {&plainKernels, &vectorKernels}) {
        // crossFade takes no table argument, so the routines under test are chosen through this
        // global. The loop ends with the vector table selected.
        renderKernels = kernels;
        for (const Case& c : cases) {
            std::vector<uint32_t> a(64000, c.a), b(64000, c.b), dst(64000);
            crossFade(a.data(), b.data(), dst.data(), c.t);
            EXPECT_TRUE(frameIs(dst.data(), c.expected)) << std::hex << c.a << " " << c.b << " t " << std::dec << c.t;
            // This call overwrites b, so it has to come after the one that needs b unchanged.
            crossFade(a.data(), b.data(), b.data(), c.t);  // in place
            EXPECT_TRUE(frameIs(b.data(), c.expected));
        }
    }
}

// Each colour byte gets the pixel's own alpha added and stops at 255, while alpha stays: 0x80 on
// 0x10, 0x20, 0x30 gives 0x90, 0xA0, 0xB0. Pixel 7 overflows in every colour byte, and the last
// pixel has alpha 0 and must come out unchanged.
TEST_F(RendererTest, AlphaGlowAddsAlphaToColour) {
    for (const RenderKernels* kernels : {&plainKernels, &vectorKernels}) {
        renderKernels = kernels;
        fillFrame(renderTarget, 0x80102030);
        renderTarget[7] = 0xFFF0F0F0;
        renderTarget[63999] = 0x00ABCDEF;
        applyAlphaGlow();
        EXPECT_EQ(renderTarget[0], 0x8090A0B0u);
        EXPECT_EQ(renderTarget[63998], 0x8090A0B0u);
        EXPECT_EQ(renderTarget[7], 0xFFFFFFFFu);
        EXPECT_EQ(renderTarget[63999], 0x00ABCDEFu);
    }
}

// The mean of the source's three colour bytes goes into the destination's top byte, and the
// destination's own colour stays. White gives 765 / 3 = 255, hence 0xFF123456. With the same
// buffer on both sides each texel gets its own brightness as alpha.
TEST(MakeAlphaFromBrightness, OrsTheMeanIntoAlpha) {
    std::vector<uint32_t> source(65536, 0x00FFFFFF), destination(65536, 0x00123456);
    source[1] = 0x00010100;  // (1 + 1 + 0) / 3 = 0
    source[2] = 0x00030201;  // 6 / 3 = 2
    makeAlphaFromBrightness(source.data(), destination.data());
    EXPECT_EQ(destination[0], 0xFF123456u);
    EXPECT_EQ(destination[1], 0x00123456u);
    EXPECT_EQ(destination[2], 0x02123456u);
    makeAlphaFromBrightness(source.data(), source.data());  // in place
    EXPECT_EQ(source[0], 0xFFFFFFFFu);
    EXPECT_EQ(source[2], 0x02030201u);
}

// Entry i is i divided by the argument, rounded to nearest and held at 255. With 9.0, entry 4 is
// 0.44 and becomes 0, while entry 5 is 0.56 and becomes 1. With 6.7, entry 1712 is 255.5, the
// first that would round to 256, so the limit matters from there on.
TEST(RayFalloff, RoundsAndSaturates) {
    setRayFalloff(9.0f);
    EXPECT_EQ(rayFalloff[4], 0);
    EXPECT_EQ(rayFalloff[5], 1);
    EXPECT_EQ(rayFalloff[454], 50);
    EXPECT_EQ(rayFalloff[2040], 227);
    EXPECT_EQ(rayFalloff[2047], 227);
    setRayFalloff(6.7f);
    EXPECT_EQ(rayFalloff[1710], 255);  // 255.2
    EXPECT_EQ(rayFalloff[1711], 255);  // 255.4
    for (int i = 1712; i < 2048; ++i) ASSERT_EQ(rayFalloff[i], 255) << i;
    EXPECT_EQ(rayFalloff[1000], 149);
}

TEST(RandomInt, SequenceAndRange) {
    randomState = 0;
    // The state steps as state * 129 + 0x361962E9, so from 0 the first state is the added constant
    // itself, and its upper half is the number returned here.
    EXPECT_EQ(randomInt(65535), 0x3619);  // state 0x361962E9
    EXPECT_EQ(randomState, 0x361962E9u);
    uint32_t before = randomState;
    // A limit of 1 leaves 0 as the only result, yet the state still advances. Code that replays a
    // sequence must therefore count such draws too.
    EXPECT_EQ(randomInt(1), 0);
    EXPECT_EQ(randomState, before * 129u + 0x361962E9u);
    for (int i = 0; i < 1000; ++i) {
        int32_t value = randomInt(7);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 7);
    }
}

TEST_F(RendererTest, ScatterersDrawNothingWithoutPoints) {
    static const int32_t source[] = {1, 1, 0, 0, 0, 0, 0, 0};
    // createObject reads this global, so it is set for this one object and put back at once.
    objectDefaults.skipNormals = 1;
    MeshObject* object = createObject(source, 0, sourceKindMesh);
    objectDefaults.skipNormals = 0;
    randomState = 77;
    scatterPointsInDisc(object);
    scatterPointsInCube(object);
    updateFallingParticles(object);
    // An unchanged seed proves that none of the three calls drew a number, not merely that no
    // vertex moved.
    EXPECT_EQ(randomState, 77u);
    for (int i = 0; i < object->vertexCount; ++i) EXPECT_EQ(object->vertices[i].x, 0);
}

TEST_F(RendererTest, ScatterersPlacePointsLastToFirst) {
    static const int32_t source[] = {1, 1, 0, 0, 0, 0, 0, 0};
    MeshObject* object = createObject(source, 3, sourceKindMesh);
    // One source vertex, three points and one spare vertex. The points therefore start at vertices
    // + 1, and points[2] is vertices[3].
    ASSERT_EQ(object->vertexCount, 5);
    MeshVertex* points = object->vertices + 1;

    // disc: the last point takes the first four draws
    randomState = 5;
    scatterPointsInDisc(object);
    // Setting the seed back lets the test repeat the routine's draws. They must come in the same
    // order: angle, radius, then the two numbers whose difference is the height.
    randomState = 5;
    // 1024 / 163 is about 6.28, so the draws cover one full turn in radians.
    double angle = randomInt(1024) / 163.0;
    int32_t radius = randomInt(70);
    int32_t a = randomInt(700), b = randomInt(700);
    EXPECT_EQ(points[2].x, int32_t(std::nearbyint(std::cos(angle) * radius * 65536.0)));
    EXPECT_EQ(points[2].z, int32_t(std::nearbyint(std::sin(angle) * radius * 65536.0)));
    EXPECT_EQ(points[2].y, (b - a) * 65536);
    EXPECT_EQ(object->vertices[4].x, 0);  // the spare vertex is no point

    // cube: x, y, z of the last point first, two draws each
    cubeScatterRange = 800;
    randomState = 9;
    scatterPointsInCube(object);
    randomState = 9;
    for (int32_t expected : {points[2].x, points[2].y, points[2].z}) {
        int32_t first = randomInt(800), second = randomInt(800);
        EXPECT_EQ(expected, (first - second) * 65536);
    }
    cubeScatterRange = 1;

    // falling: 6.0 down per call, respawned at -700.0 once at the floor
    points[0].y = toFixed(600.0);
    points[1].y = toFixed(694.0);
    points[2].y = toFixed(693.5);
    uint32_t before = randomState;
    updateFallingParticles(object);
    EXPECT_EQ(points[0].y, toFixed(606.0));
    // 694.0 + 6.0 reaches 700.0 and respawns, while 693.5 + 6.0 = 699.5 stays. The floor is tested
    // after the step, and reaching it exactly counts.
    EXPECT_EQ(points[1].y, toFixed(-700.0));
    EXPECT_EQ(points[2].y, toFixed(699.5));
    uint32_t after = randomState;
    randomState = before;
    randomInt(1024);  // one respawn: the angle and the radius
    randomInt(70);
    // The state's step does not depend on the limit passed, so this comparison checks the number
    // of draws: two for the one respawned point and none for the others.
    EXPECT_EQ(randomState, after);
}

TEST_F(RendererTest, SineTableQuartersAndGuard) {
    EXPECT_EQ(sineTable[0], 0);
    EXPECT_EQ(sineTable[8], 1608);
    EXPECT_EQ(sineTable[256], 46341);
    EXPECT_EQ(sineTable[511], 65536);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(sineTable[i], int32_t(std::nearbyint(std::sin(i * M_PI / 1024) * 65536.0)));
        // The second quarter mirrors the first from entry 511, so entries 511 and 512 are equal,
        // and so are 1023 and 1024, both 0. The fifth quarter repeats the first, which lets an
        // index up to 2047 plus a quarter turn of 512 be read without wrapping.
        ASSERT_EQ(sineTable[512 + i], sineTable[511 - i]);
        ASSERT_EQ(sineTable[1024 + i], -sineTable[i]);
        ASSERT_EQ(sineTable[1536 + i], -sineTable[511 - i]);
        ASSERT_EQ(sineTable[2048 + i], sineTable[i]);
    }
}

TEST_F(RendererTest, LightMapIsAGreyHighlight) {
    // Texels are indexed as row * 256 + column. The corners sit at the floor of 16 and the centre
    // at 255; multiplying a grey level by 0x010101 copies it into the three colour bytes and
    // leaves alpha 0.
    EXPECT_EQ(lightMapTexture[0], 0x00101010u);
    EXPECT_EQ(lightMapTexture[255 * 256 + 255], 0x00101010u);
    EXPECT_EQ(lightMapTexture[128 * 256 + 128], 0x00FFFFFFu);
    // Worked texels of the cubed product: 45.80 and 19.43 round to 46 and 19.
    EXPECT_EQ(lightMapTexture[64 * 256 + 64], 46 * 0x010101u);
    EXPECT_EQ(lightMapTexture[200 * 256 + 32], 19 * 0x010101u);
    for (int i = 0; i < 65536; ++i) {
        uint32_t g = lightMapTexture[i] & 255;
        ASSERT_EQ(lightMapTexture[i], g * 0x010101u);
        ASSERT_GE(g, 16u);
    }
    EXPECT_EQ(greyRamp[0x80], 0x00808080u);
}

TEST_F(RendererTest, RingCylinderSource) {
    const MeshSource* source = ringCylinderSource;
    ASSERT_EQ(source->vertexCount, 256);
    ASSERT_EQ(source->faceCount, 240);
    const int32_t* v = meshSourceVertices(source);
    // ring 1, j = 3: angle pi/2
    EXPECT_EQ(v[3 * 15 + 0], 0);
    // Twelve vertices make a ring, 30 degrees apart, so vertex 15 is number 3 of ring 1.
    EXPECT_EQ(v[3 * 15 + 1], -525 * 65536);
    EXPECT_EQ(v[3 * 15 + 2], 500 * 65536);
    EXPECT_EQ(v[3 * 1 + 0], int32_t(std::nearbyint(std::cos(M_PI / 6) * 500 * 65536)));
    EXPECT_EQ(v[3 * 200 + 1], 0);
    const int32_t* f = meshSourceFaces(source);
    // ring 1, step 5: k = 11
    const int32_t* face = f + 3 * (2 * (6 * 1 + 5));
    // Two faces fill the gap between vertex k of this ring and the next ring. Vertex k + 1 would
    // be 12 here and wraps to 0 of the same ring, which closes the cylinder.
    EXPECT_EQ(face[0], 12 + 11);
    EXPECT_EQ(face[1], 24 + 0);
    EXPECT_EQ(face[2], 24 + 1);
    EXPECT_EQ(face[3], 12 + 11);
    EXPECT_EQ(face[4], 12 + 0);
    EXPECT_EQ(face[5], 24 + 1);
    // The face count of 240 includes these last 60, whose corners are all vertex 0, so they have
    // no area.
    for (int i = 3 * 180; i < 3 * 240; ++i) ASSERT_EQ(f[i], 0);
}

TEST_F(RendererTest, ScratchObjectAndDefaultsAfterSetUp) {
    ASSERT_NE(scratchObject, nullptr);
    EXPECT_EQ(scratchObject->vertexCount, 5001);
    EXPECT_EQ(scratchObject->faceCount, 5000);
    EXPECT_EQ(scratchObject->faces[4999].v2, scratchObject->vertices);
    EXPECT_EQ(scratchObject->faces[0].texture, textureSlots[8]);
    EXPECT_EQ(objectDefaults.skipNormals, 0);
    EXPECT_EQ(objectDefaults.shadeMode, shadeTextureAndEnv);
    EXPECT_EQ(objectDefaults.envTexture, lightMapTexture);
    EXPECT_EQ(objectDefaults.scaleY, 4 * 65536);
    EXPECT_EQ(objectDefaults.uvMapping, uvCylindrical);
}

// ---- the vector kernels against the plain ones ------------------------------------

// The vector table (the one the show starts with) is the machine's own, and
// it is not the plain one where a vector unit exists: the comparisons below
// then compare two different sets of routines.
TEST(Kernels, TheShowUsesTheVectorTableOfItsMachine) {
#if defined(__x86_64__)
    EXPECT_STREQ(vectorIsaName, "sse2");
#elif defined(__aarch64__)
    EXPECT_STREQ(vectorIsaName, "neon");
#endif
    // One routine shared by both tables is enough to make this false, so where a vector unit is in
    // use all five samples must differ.
    const bool distinct = vectorKernels.motionBlend != plainKernels.motionBlend &&
                          vectorKernels.spans[spanEnvAddToFrame] != plainKernels.spans[spanEnvAddToFrame] &&
                          vectorKernels.blockRow[1] != plainKernels.blockRow[1] &&
                          vectorKernels.addColour != plainKernels.addColour &&
                          vectorKernels.fadeByOne != plainKernels.fadeByOne;
    EXPECT_EQ(distinct, KELVARIN_VECTOR != 0) << vectorIsaName;
}

TEST(Kernels, FullFrameOperationsMatchThePlainVersions) {
    std::vector<uint32_t> a = randomWords(64003, 1), b = randomWords(64003, 2);
    // A vector holds four pixels, so 64003 leaves a tail of three, 5 leaves one, and 1 never fills
    // a vector. The blend and glow buffers keep their full length whatever the count, so a write
    // past the count also shows as a difference.
    for (int count : {64000, 64003, 5, 1}) {
        std::vector<uint32_t> plain = a, simd = a;
        plainKernels.motionBlend(plain.data(), b.data(), count);
        vectorKernels.motionBlend(simd.data(), b.data(), count);
        EXPECT_EQ(plain, simd) << "blend " << count;
        plain = a, simd = a;
        plainKernels.alphaGlow(plain.data(), count);
        vectorKernels.alphaGlow(simd.data(), count);
        EXPECT_EQ(plain, simd) << "glow " << count;
        for (int t : {0, 1, 77, 128, 255, 256}) {
            std::vector<uint32_t> p(count), s(count);
            plainKernels.crossFade(a.data(), b.data(), p.data(), count, t);
            vectorKernels.crossFade(a.data(), b.data(), s.data(), count, t);
            EXPECT_EQ(p, s) << "fade " << t;
        }
    }
}

// Random pixels and the edge bytes 0, 1, 254 and 255 against colours that
// saturate every byte, none, or only some; counts with and without a tail
// after the last whole vector.
TEST(Kernels, ColourAddAndFadeByOneMatchThePlainVersions) {
    std::vector<uint32_t> pixels = randomWords(323, 8);
    const uint32_t edges[] = {0x00000000u, 0x01010101u, 0xFEFEFEFEu, 0xFFFFFFFFu, 0x00FF01FEu, 0xFF0001FEu};
    // The edge values go to both ends, so that with 323 pixels they meet the whole-vector loop at
    // the front and the tail at the back.
    for (size_t i = 0; i < std::size(edges); ++i) pixels[i] = pixels[pixels.size() - 1 - i] = edges[i];
    for (int count : {320, 323, 7, 4, 1, 0})
        for (uint32_t colour : {0x00000000u, 0x01010101u, 0xFFFFFFFFu, 0x80FF0001u, 0x3C5A7E91u}) {
            std::vector<uint32_t> plain = pixels, simd = pixels;
            plainKernels.addColour(plain.data(), count, colour);
            vectorKernels.addColour(simd.data(), count, colour);
            EXPECT_EQ(plain, simd) << "add " << std::hex << colour << " to " << std::dec << count;
        }
    for (int count : {320, 323, 7, 4, 1, 0}) {
        std::vector<uint32_t> plain = pixels, simd = pixels;
        plainKernels.fadeByOne(plain.data(), count);
        vectorKernels.fadeByOne(simd.data(), count);
        EXPECT_EQ(plain, simd) << "fade " << count;
    }
    // the plain forms themselves on the edge bytes
    uint32_t added = 0xFE01FF00u, faded = 0x0100FF02u;
    // Byte by byte: FE + 01 = FF, 01 + FF and FF + 01 stop at FF, and 00 + 80 = 80. The fade
    // likewise stops at 0, and both treat alpha like any other byte.
    plainKernels.addColour(&added, 1, 0x01FF0180u);
    plainKernels.fadeByOne(&faded, 1);
    EXPECT_EQ(added, 0xFFFFFF80u);
    EXPECT_EQ(faded, 0x0000FE01u);
}

TEST(Kernels, SpansSpriteLinesAndBlocksMatchThePlainVersions) {
    std::vector<uint32_t> texture = randomWords(65536, 3), env = randomWords(65536, 4);
    std::vector<uint32_t> frame = randomWords(320, 5), blockFrame = randomWords(8 * 320, 7);
    // One generator with a fixed seed feeds all trials, so a failing trial can be repeated. Adding
    // or moving a draw changes every case after it.
    render_test::TestRandom r{6};
    for (int trial = 0; trial < 200; ++trial) {
        SpanCoords c;
        c.u = r.next() & 0xFFFF, c.v = r.next() & 0xFFFF, c.s = r.next() & 0xFFFF, c.t = r.next() & 0xFFFF;
        c.du = r.next() & 0xFFFF, c.dv = r.next() & 0xFFFF, c.ds = r.next() & 0xFFFF, c.dt = r.next() & 0xFFFF;
        int32_t count = r.range(1, 320);
        for (int rule = 0; rule < spanRuleCount; ++rule) {
            std::vector<uint32_t> plain = frame, simd = frame;
            plainKernels.spans[rule](plain.data(), count, c, texture.data(), env.data());
            vectorKernels.spans[rule](simd.data(), count, c, texture.data(), env.data());
            ASSERT_EQ(plain, simd) << "rule " << rule << " count " << count;
        }
        uint32_t u = r.next(), du = r.next() >> 8;
        for (int op = 0; op < 2; ++op) {
            std::vector<uint32_t> plain = frame, simd = frame;
            // The line starts at a row of the 256-wide texture; the mask keeps the row within its
            // 256 rows.
            plainKernels.spriteLine[op](plain.data(), count, texture.data() + 256 * (trial & 255), u, du);
            vectorKernels.spriteLine[op](simd.data(), count, texture.data() + 256 * (trial & 255), u, du);
            ASSERT_EQ(plain, simd) << "sprite " << op;
        }
        // grid rows: any top corners; bottom corners anywhere (wrapping
        // steps) or within 2^25 of the top, as a real grid has them
        int32_t top[2][41], bottom[2][41];
        int shift = trial % 2 ? 0 : 6;
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 41; ++c) {
                // Forty blocks of 8 pixels span the 320-pixel row and need 41 corners, since
                // neighbouring blocks share one.
                top[k][c] = int32_t(r.next());
                // The sum is done unsigned because it may wrap, which signed arithmetic does not
                // allow. The shift is done signed, so that a step of 6 bits leaves offsets in both
                // directions.
                bottom[k][c] = int32_t(uint32_t(top[k][c]) + uint32_t(int32_t(r.next()) >> shift));
            }
        BlockGridRows grid = {top[0], top[1], bottom[0], bottom[1]};
        int32_t blocks = trial % 3 ? 40 : r.range(1, 40);
        for (int op = 0; op < 2; ++op) {
            // All eight pixel rows are compared, so with fewer than 40 blocks the pixels to their
            // right must stay equal as well.
            std::vector<uint32_t> plain = blockFrame, simd = blockFrame;
            plainKernels.blockRow[op](plain.data(), grid, blocks, texture.data());
            vectorKernels.blockRow[op](simd.data(), grid, blocks, texture.data());
            ASSERT_EQ(plain, simd) << "block row " << op << " of " << blocks;
        }
    }
}

}  // namespace
