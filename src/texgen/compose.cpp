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
    for (int32_t t = 0; t < layerTexels; ++t) {
        int32_t x = t & 255, y = t >> 8;
        Scaled v[4] = {};
        for (int32_t k = 0; k < n; ++k) v[k] = scaleTexel(list[k].texels[t], list[k].weight, p);
        Scaled a = {0, 0, 0};
        for (int32_t k = 0; k < n; ++k) {
            switch (list[k].mode) {
                case composeAdd:
                    a.r += v[k].r, a.g += v[k].g, a.b += v[k].b;
                    break;
                case composeMultiply:
                    a.r = (a.r * v[k].r) >> 8, a.g = (a.g * v[k].g) >> 8, a.b = (a.b * v[k].b) >> 8;
                    break;
                case composeMask: {
                    // The next position (wrapping to 0 after 3) blended over
                    // the previous one (0 when there is none) by this mask.
                    const Scaled& next = v[k == 3 ? 0 : k + 1];
                    Scaled prev = k > 0 ? v[k - 1] : Scaled{0, 0, 0};
                    a.r = (next.r * v[k].r >> 8) + ((255 - v[k].r) * prev.r >> 8);
                    a.g = (next.g * v[k].g >> 8) + ((255 - v[k].g) * prev.g >> 8);
                    a.b = (next.b * v[k].b >> 8) + ((255 - v[k].b) * prev.b >> 8);
                    ++k;
                    break;
                }
                case composeDisplace: {
                    if (k == 0) break;  // no previous layer to look through
                    const ComposeEntry& prev = list[k - 1];
                    int32_t cur = v[k - 1].r + v[k - 1].g + v[k - 1].b;
                    Scaled below = scaleTexel(prev.texels[((y + 1) & 255) * 256 + x], prev.weight, p);
                    Scaled right = scaleTexel(prev.texels[y * 256 + ((x + 1) & 255)], prev.weight, p);
                    int32_t ny = ((cur - (below.r + below.g + below.b)) / 3 + y) & 255;
                    int32_t nx = ((cur - (right.r + right.g + right.b)) / 3 + x) & 255;
                    Scaled s = scaleTexel(list[k].texels[ny * 256 + nx], list[k].weight, p);
                    a.r += s.r - v[k - 1].r, a.g += s.g - v[k - 1].g, a.b += s.b - v[k - 1].b;
                    break;
                }
                default:
                    break;
            }
        }
        if (p.contrast != 256) {
            a.r = ((a.r - 127) * p.contrast >> 8) + 127;
            a.g = ((a.g - 127) * p.contrast >> 8) + 127;
            a.b = ((a.b - 127) * p.contrast >> 8) + 127;
        }
        out[t] = packRgb(clampChannel(a.r), clampChannel(a.g), clampChannel(a.b));
    }
}
