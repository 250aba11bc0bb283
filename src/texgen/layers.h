// The texture generator's working set and its operations.
//
// generateTextures takes the working set from the work arena (three scratch
// buffers, five layers, the progress frame) and hands it back when it ends;
// the pointers below are valid only while it runs. Every operation works on
// one 256x256 layer in place or through the scratch buffers, which no
// operation expects to find in any particular state.
#pragma once

#include <cstdint>

#include "base/job_pool.h"
#include "texgen/extended.h"

constexpr int32_t layerSize = 256;
constexpr int32_t layerTexels = layerSize * layerSize;
constexpr uint32_t layerBytes = layerTexels * 4;
constexpr uint32_t scratchBytes = 524288;  // 256x256 complex values of two floats
constexpr int32_t layerCount = 5;
constexpr int32_t scratchCount = 3;

// Names one working layer; operations that step through rows use `width` as
// the row length. Record i is bound to layer i by generateTextures; the
// scene set-up later rebinds record 0 to a bank slot to blur it.
struct TextureLayer {
    int32_t reserved;  // 0
    uint32_t* texels;
    int32_t width;  // 256
};

struct TextureWorkingSet {
    uint8_t* scratch[scratchCount];  // 524,288 bytes each
    uint32_t* layers[layerCount];    // 262,144 bytes each
    uint32_t* progressFrame;         // 320x200 FrameBuffer
};

// cloudNoise's view of one octave: its lattice (in a scratch buffer) and
// the blends it keeps while it walks the rows.
struct NoiseOctave {
    float* lattice;  // 256x256, filled at the lattice points the octave visits
    uint8_t x0[256], x1[256];
    Extended weight[256];  // cosineWeight((x - x0) / cell), by x - x0
    float top[256], bottom[256];  // the horizontal blends on lattice rows y0, y1
    int32_t blendedRow;           // the y0 that top and bottom belong to
};

constexpr int32_t flareTableSize = 32768;  // squared distances flare tables
constexpr int32_t swirlTableSize = 128 * 128;  // squared distances inside swirl's circle

// All the working memory of the texture generator in one record, so that a
// run of the generator can be given one of its own. Written by
// generateTextures (work and the layer records) and by each operation (its
// own buffers, which it prepares itself on every call: no call finds
// anything left by another); the scene set-up rebinds layer record 0 to a
// bank slot to blur it.
struct TextureJob {
    TextureWorkingSet work;
    TextureLayer layers[layerCount];
    uint32_t progressCount;                 // progress frames shown (showProgress)
    NoiseOctave octaves[4];                 // cloudNoise
    uint8_t flareKnown[flareTableSize];     // flare: which distances are tabled
    uint8_t swirlKnown[swirlTableSize];     // swirl: bit 0 the estimate, bit 1 the extended values
    // boxBlur keeps its work here rather than in the scratch buffers: it is
    // also called after generation, when the working set has been handed
    // back to the arena and belongs to the renderer.
    uint32_t boxBlurResult[layerTexels];
    int32_t boxRowSums[layerTexels];
};

// The worker's job: the serial script, the progress display, the scene
// set-ups and the tests.
extern TextureJob textureJob;
// The names the tests and the scene set-ups use for the worker's working
// set and layer records.
inline TextureWorkingSet& textureWork = textureJob.work;
inline TextureLayer (&textureLayers)[layerCount] = textureJob.layers;
// The job the operations work in: the worker's textureJob, except while
// the calling thread runs a texture for the start-up's pool, in a job of
// the thread's own (interpreter.cpp).
extern KELVARIN_JOB_LOCAL TextureJob* textureJobHere;

// ---- generators: write every texel of the target (drawText only its glyphs)
void cloudNoise(TextureLayer* target, const uint32_t colours[4], const int32_t cells[4], const float amps[4],
                int32_t shapeFlag, int32_t waveFlag, const float freqs[4]);
void cellNoise(TextureLayer* target, uint32_t colourA, uint32_t colourB, int32_t countA, int32_t countB,
               float gainA, float gainB);
void plasma(TextureLayer* target, int32_t seed, uint32_t tint);
// The plasma of `seed` into any 256x256 texel buffer.
void plasmaInto(uint32_t* texels, int32_t seed, uint32_t tint);
void sineField(TextureLayer* target, const float p[6], uint32_t tint);
struct FlareParams {
    int32_t rows, cx, cy;
    float glowFalloff, glowGain;
    uint32_t glowColour;
    float haloFalloff, haloGain;
    uint32_t haloColour;
    float ringRadius, ringWidth, ringGain;
    uint32_t ringColour;
    float rayCount, rayGain;
    uint32_t rayColour;
};
void flare(TextureLayer* target, const FlareParams& params);
void checkerboard(TextureLayer* target, uint32_t colour0, uint32_t colour1, int32_t period);
void isoCubes(TextureLayer* target, uint32_t colour0, uint32_t colour1, uint32_t colour2, int32_t stepX,
              int32_t stepY);
void drawText(TextureLayer* target, int32_t block);

// ---- filters and warps: replace the target's image
void boxBlur(TextureLayer* target, float radius);
void gaussianBlur(TextureLayer* target, float sigma);
void emboss(TextureLayer* target);
void tile2x2(TextureLayer* target);
void sineWarp(TextureLayer* target, const float p[6], float amount);
void swirl(TextureLayer* target, float twist);
void plasmaWarp(TextureLayer* target, float angleScale, float amount);
void invert(TextureLayer* target);
void greyscale(TextureLayer* target);
void contrastBrightness(TextureLayer* target, int32_t contrast, int32_t brightness);
void hsvAdjust(TextureLayer* target, float hueShift, float satScale, float valScale);

// ---- compositor: mixes layers 0-3 into the target (layer 4)
struct ComposeParams {
    int32_t enable[4], mode[4], weight[4];
    int32_t gainR, gainG, gainB, contrast;
};
void compose(TextureLayer* target, const ComposeParams& params, const uint32_t* const sources[4]);

// The sine field shared by sineField and sineWarp: t1 + t2 at (x, y), where
// s1 = sineFieldRowTerm(y, p[5]) and s2 = sineFieldRowTerm(x, p[2]).
Extended sineFieldRowTerm(int32_t coordinate, float period);
Extended sineFieldSum(int32_t x, int32_t y, const float p[6], Extended s1, Extended s2);
// The same sum in double precision for a whole layer, within 1e-12 of
// sineFieldSum for the periods the script uses (coordinates 0..255, periods
// of at least 1). Callers need whole numbers from it (a truncated channel, a
// truncated angle index) and trust the estimate only where its truncation is
// settled (texmath.h); elsewhere they fall back to sineFieldSum. Each
// sine's argument splits into a column part and a row part, so t1 and t2
// come by the angle-sum rule from sines and cosines tabled once per column
// and once per row, without a sine per texel.
struct SineFieldEstimate {
    double sinA[256], cosA[256], sinC[256], cosC[256];  // by column x
    double sinB[256], cosB[256], sinD[256], cosD[256];  // by row y
};
void prepareSineFieldEstimate(SineFieldEstimate* e, const float p[6], const Extended s1[256],
                              const Extended s2[256]);
inline double sineFieldEstimateAt(const SineFieldEstimate& e, int32_t x, int32_t y) {
    return (e.sinA[x] * e.cosB[y] + e.cosA[x] * e.sinB[y]) + (e.sinC[x] * e.cosD[y] + e.cosC[x] * e.sinD[y]);
}
