// The renderer operations the scenes call every frame: frame buffers and
// frame completion, full-frame pixel operations, the triangle rasteriser,
// sprites and light rays, the ray-cast plane and tunnel, and the tube.
//
// Pixels and texels are 32-bit words 0xAARRGGBB (byte 0 blue ... byte 3
// alpha); unless an operation says otherwise the four bytes are treated
// alike. Frames are 320 x 200 pixels with 1280-byte lines; textures are
// 256 x 256 texels, texel (u, v) at v * 256 + u, coordinates wrapping.
// Every drawing operation writes renderTarget unless given a target, and
// never writes outside the 320 x 200 frame.
#pragma once

#include "base/frame.h"
#include "render/mesh.h"

#include <cstdint>

// ---- frame buffers ------------------------------------------------------------
// renderTarget (frame.h) is the buffer being drawn. previousFrame is the
// frame last presented; finishFrame blends with it and then swaps the two.
// offscreenFrame is swapped in and out by swapRenderTarget; while the buffer
// allocated as offscreenFrameHome is the render target finishFrame does
// nothing.
extern uint32_t* previousFrame;
extern uint32_t* offscreenFrame;
extern uint32_t* offscreenFrameHome;

void clearRenderTarget();
void swapRenderTarget();
void finishFrame();
// dst = b + floor((a - b) * t / 256) per byte, t in 0..256; dst may be a or b.
void crossFade(const uint32_t* a, const uint32_t* b, uint32_t* dst, int32_t t);
// R, G, B of every renderTarget pixel += its alpha, saturating; alpha kept.
void applyAlphaGlow();
// Every byte of `count` pixels (of a frame or a texture) plus the colour's
// byte, held at 255; or one lower, held at 0.
void addColourToPixels(uint32_t* pixels, int32_t count, uint32_t colour);
void fadePixelsByOne(uint32_t* pixels, int32_t count);
// destination alpha |= floor((R + G + B) / 3) of source, 65,536 texels.
void makeAlphaFromBrightness(const uint32_t* source, uint32_t* destination);

// ---- renderer state -------------------------------------------------------------
// Textures read by the span fillers and the surfaces; drawFaceList sets them
// per face, the surfaces from their argument, scenes before drawTube.
extern const uint32_t* currentTexture;
extern const uint32_t* currentEnvTexture;
// Fill selection of fillTriangle (drawFaceList sets it per face; scenes set
// it before drawTube): shadeMode 0 or 2, addToTarget, envAdditive, and the
// single-environment-texel flag (non-zero = one env texel for the face).
extern int32_t fillShadeMode;
extern int32_t fillAddToTarget;
extern int32_t fillEnvAdditive;
extern int32_t fillSingleEnvTexel;
// 0: sprites add, surfaces copy. 1: sprites subtract, surfaces modulate.
extern int32_t blendMode;

extern uint32_t greyRamp[256];          // R = G = B = i, alpha 0
extern const uint32_t* lightMapTexture;  // built at set-up; scenes pass it as envTexture

// ---- triangle rasteriser ------------------------------------------------------------
// One vertex of a screen triangle: integer pixel position, texture
// coordinates in texels, environment coordinates 0..255.
struct FillVertex {
    int32_t x, y;
    int32_t u, v;
    int32_t s, t;
};

// Fills the triangle into renderTarget with the current fill selection and
// textures. Covers rows top.y .. bottom.y - 1 and in each row the columns
// floor(left x) .. floor(right x) - 1, so triangles sharing an edge neither
// overlap nor leave a gap.
void fillTriangle(const FillVertex* a, const FillVertex* b, const FillVertex* c);

// ---- sprites and light rays -------------------------------------------------------
void setBlendNormal();
void setBlendAlternate();
// Texel columns min(u0,u1)..max(u0,u1), rows min(v0,v1)..max(v0,v1)
// stretched over (width * scale) x (height * scale) pixels centred on
// (midX, midY); added (blendMode 0) or subtracted (1) per byte, saturating.
// alternate = 1 draws with blendMode 1 and leaves blendMode 0.
void drawSprite(const uint32_t* texture, uint32_t* target, int32_t midX, int32_t midY,
                int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t width, int32_t height,
                Fixed16 scale, int32_t alternate);

extern uint8_t rayFalloff[2048];
extern uint16_t* rayPathTable;  // 200 x 320 step codes, built at set-up
// rayFalloff[i] = min(255, round(i / divisor)).
void setRayFalloff(float divisor);
// Smears the alpha bytes of renderTarget outward from the ray origin, a
// pixel position clamped to 1..318, 1..198.
void applyLightRays(int32_t originX, int32_t originY);

// ---- surfaces ------------------------------------------------------------------------
extern float surfaceTime;      // 0.0
extern float surfaceTimeStep;  // 0.06
extern int32_t surfaceWaves;   // 1 = ripple the plane
// Both need updateCamera for the current camera record; they set
// currentTexture and cover the whole renderTarget (blendMode 0 copy,
// 1 modulate; alternate = 1 draws with 1 and leaves 0).
void drawPlaneSurface(const uint32_t* texture, int32_t alternate);
void drawCylinderSurface(const uint32_t* texture, int32_t alternate);
void advanceSurfaceTime();

// ---- tube ----------------------------------------------------------------------------
extern uint8_t tubeReverseRequest;  // scene sets 1 once; takes effect at the next path step
void buildTube(int32_t preset);
void advanceTube();
void drawTube();
