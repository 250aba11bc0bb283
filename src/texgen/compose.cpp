// The layer compositor: up to four layers, each scaled by its weight and the
// common gains, combined in list order by its mode, then a contrast around
// mid-grey. Integer arithmetic throughout; shifts of negative values are
// arithmetic.
#include "texgen/layers.h"
#include "texgen/texmath.h"

#include <cstring>

enum ComposeMode : int32_t { composeAdd = 0, composeMultiply = 1, composeMask = 2, composeDisplace = 3 };

struct ComposeEntry {
    const uint32_t* texels;
    int32_t weight, mode;
};

struct Scaled {
    int32_t r, g, b;
};

[[gnu::always_inline]] static inline Scaled scaleTexel(uint32_t c, int32_t weight, const ComposeParams& p) {
    return {((redOf(c) * weight) >> 8) * p.gainR >> 8, ((greenOf(c) * weight) >> 8) * p.gainG >> 8,
            ((blueOf(c) * weight) >> 8) * p.gainB >> 8};
}

void compose(TextureLayer* target, const ComposeParams& p, const uint32_t* const sources[4]) {
    ComposeEntry list[4];
    int32_t n = 0;
    for (int32_t i = 0; i < 4; ++i)
        if ((p.enable[i] & 255) == 1) list[n++] = {sources[i], p.weight[i], p.mode[i]};
    uint32_t* out = target->texels;
    if (n == 0) {
        memset(out, 0, layerBytes);
        return;
    }
    // Layer by layer over the whole image, each texel's accumulator in
    // scratch memory: every texel goes through the same steps in the same
    // order as it would alone, and each pass is one mode's plain loop.
    int32_t* accR = reinterpret_cast<int32_t*>(textureJobHere->work.scratch[0]);
    int32_t* accG = accR + layerTexels;
    int32_t* accB = reinterpret_cast<int32_t*>(textureJobHere->work.scratch[1]);
    memset(accR, 0, layerBytes);
    memset(accG, 0, layerBytes);
    memset(accB, 0, layerBytes);
    auto scaledAt = [&p](const ComposeEntry& e, int32_t t) { return scaleTexel(e.texels[t], e.weight, p); };
    for (int32_t k = 0; k < n; ++k) {
        const ComposeEntry& e = list[k];
        switch (e.mode) {
            case composeAdd:
                for (int32_t t = 0; t < layerTexels; ++t) {
                    Scaled v = scaledAt(e, t);
                    accR[t] += v.r, accG[t] += v.g, accB[t] += v.b;
                }
                break;
            case composeMultiply:
                for (int32_t t = 0; t < layerTexels; ++t) {
                    Scaled v = scaledAt(e, t);
                    accR[t] = (accR[t] * v.r) >> 8, accG[t] = (accG[t] * v.g) >> 8, accB[t] = (accB[t] * v.b) >> 8;
                }
                break;
            case composeMask: {
                // The next position (wrapping to 0 after 3; 0 when it is
                // not in the list) blended over the previous one (0 when
                // there is none) by this mask; the next position is skipped.
                int32_t next = k == 3 ? 0 : k + 1;
                for (int32_t t = 0; t < layerTexels; ++t) {
                    Scaled v = scaledAt(e, t);
                    Scaled over = next < n ? scaledAt(list[next], t) : Scaled{0, 0, 0};
                    Scaled under = k > 0 ? scaledAt(list[k - 1], t) : Scaled{0, 0, 0};
                    accR[t] = (over.r * v.r >> 8) + ((255 - v.r) * under.r >> 8);
                    accG[t] = (over.g * v.g >> 8) + ((255 - v.g) * under.g >> 8);
                    accB[t] = (over.b * v.b >> 8) + ((255 - v.b) * under.b >> 8);
                }
                ++k;
                break;
            }
            case composeDisplace: {
                if (k == 0) break;  // no previous layer to look through
                const ComposeEntry& prev = list[k - 1];
                for (int32_t t = 0; t < layerTexels; ++t) {
                    int32_t x = t & 255, y = t >> 8;
                    Scaled here = scaledAt(prev, t);
                    int32_t cur = here.r + here.g + here.b;
                    Scaled below = scaledAt(prev, ((y + 1) & 255) * 256 + x);
                    Scaled right = scaledAt(prev, y * 256 + ((x + 1) & 255));
                    int32_t ny = ((cur - (below.r + below.g + below.b)) / 3 + y) & 255;
                    int32_t nx = ((cur - (right.r + right.g + right.b)) / 3 + x) & 255;
                    Scaled s = scaledAt(e, ny * 256 + nx);
                    accR[t] += s.r - here.r, accG[t] += s.g - here.g, accB[t] += s.b - here.b;
                }
                break;
            }
            default:
                break;
        }
    }
    for (int32_t t = 0; t < layerTexels; ++t) {
        int32_t r = accR[t], g = accG[t], b = accB[t];
        if (p.contrast != 256) {
            r = ((r - 127) * p.contrast >> 8) + 127;
            g = ((g - 127) * p.contrast >> 8) + 127;
            b = ((b - 127) * p.contrast >> 8) + 127;
        }
        out[t] = packRgb(clampChannel(r), clampChannel(g), clampChannel(b));
    }
}
